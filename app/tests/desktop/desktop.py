"""Drives the packaged Quillfold application in a virtual X display as a user would: the
pointer and the keys through xdotool, the window read back through the accessibility bus
(AT-SPI) as a screen reader reads it. The end-to-end scenarios that run.sh runs use it.

run.sh sets HOME and XDG_CONFIG_HOME to fresh folders and QUILLFOLD_APP to the packaged
executable; nothing here touches the home of whoever runs the tests.
"""

import os
import subprocess
import time

import pyatspi

APP = os.environ["QUILLFOLD_APP"]
WORK = os.environ["QUILLFOLD_WORK"]
HOME = os.environ["HOME"]
DOCUMENTS = os.path.join(HOME, "Documents")
USER_LAYOUTS = os.path.join(HOME, "Library", "Keyboard Layouts")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], "org.tolvane.Quillfold.conf")

# The lists by the names a screen reader gives them.
UNINSTALLED = "Uninstalled layouts"
ALL_USERS = "Layouts installed for all users"
CURRENT_USER = "Layouts installed for the current user"

KINDS = ("Keyboard layout", "Collection")


class Failure(Exception):
    pass


def wait_until(predicate, timeout=10.0, what="the condition"):
    """Polls `predicate` until it gives a true value, which it returns; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the accessibility tree changes under the reader
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def check(condition, message):
    if not condition:
        raise Failure(message)


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def touch(path, contents=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(contents)


def names(folder):
    """The names in `folder`, sorted; none when it does not exist."""
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def find_all(node, predicate, found=None):
    """Every accessible below `node` (and `node` itself) for which `predicate` holds."""
    found = [] if found is None else found
    try:
        if predicate(node):
            found.append(node)
    except Exception:
        return found
    for child in children(node):
        if child is not None:
            find_all(child, predicate, found)
    return found


def has_role(role, name=None):
    return lambda node: node.getRole() == role and (name is None or node.name == name)


def is_enabled(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) or states.contains(pyatspi.STATE_SENSITIVE)


def is_showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def center(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(box.width > 0 and box.height > 0, "%r has no area on screen" % node.name)
    return box.x + box.width // 2, box.y + box.height // 2


def pointer():
    """Where the pointer is, as (x, y)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                         capture_output=True, text=True).stdout
    place = dict(line.split("=", 1) for line in out.split())
    return int(place["X"]), int(place["Y"])


def click_at(x, y, button=1):
    # A synchronous move to where the pointer already is waits for a motion that never
    # comes (until xdotool gives up, seconds later).
    if pointer() != (x, y):
        xdotool("mousemove", "--sync", x, y)
    time.sleep(0.05)
    xdotool("click", button)


def key(*keys):
    """Presses each key or chord ("ctrl+z", "Escape") in turn."""
    for each in keys:
        xdotool("key", "--clearmodifiers", each)
        time.sleep(0.05)


def drag(start, end, steps=12, button=1, before_release=None):
    """A real pointer drag: press at `start`, move in steps (one jump starts no drag), release.
    `before_release`, if given, runs with the pointer at `end` and the button still down, in
    place of the short pause there."""
    xdotool("mousemove", "--sync", *start)
    xdotool("mousedown", button)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdotool("mousemove", "--sync", x, y)
        time.sleep(0.03)
    if before_release:
        before_release()
    else:
        time.sleep(0.2)
    xdotool("mouseup", button)


class Quillfold:
    """One run of the packaged application."""

    def __init__(self):
        self.process = None
        self.app = None

    def start(self, before=None):
        """Starts the application; `before`, if given, runs in the child first (to set a
        limit, for instance)."""
        log = open(os.path.join(WORK, "app.log"), "ab")
        self.process = subprocess.Popen([APP], stdout=log, stderr=log, preexec_fn=before)
        self.app = wait_until(self._find_app, 20, "Quillfold on the accessibility bus")
        wait_until(lambda: len(self.tables()) == 3, 20, "the three lists")
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process = None
        self.app = None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and app.name == "Quillfold" and app.get_process_id() == self.process.pid:
                return app
        return None

    # --- The lists ---
    def tables(self):
        return {t.name: t for t in find_all(self.app, has_role(pyatspi.ROLE_TABLE))}

    def table(self, name):
        return self.tables()[name]

    def rows_with_kinds(self, name):
        """(name, kind) of each row that the list shows, top to bottom, as a screen reader
        reads its cells."""
        cells = self.table(name).queryTable()
        shown = []
        for row in range(cells.nRows):
            texts = [cells.getAccessibleAt(row, c).name for c in range(cells.nColumns)]
            shown.append(("".join(t for t in texts if t not in KINDS),
                          "".join(t for t in texts if t in KINDS)))
        return shown

    def rows(self, name):
        """The names that the list shows, top to bottom."""
        return [shown for shown, _ in self.rows_with_kinds(name)]

    def wait_rows(self, name, expected, timeout=10.0):
        wait_until(lambda: self.rows(name) == expected, timeout,
                   "%s to read %r (it reads %r)" % (name, expected, self._rows_or_none(name)))

    def _rows_or_none(self, name):
        try:
            return self.rows(name)
        except Exception:
            return None

    def selected_rows(self, name):
        cells = self.table(name).queryTable()
        return [row for row in range(cells.nRows) if cells.isRowSelected(row)]

    def cell(self, name, row, column=1):
        return self.table(name).queryTable().getAccessibleAt(row, column)

    def row_center(self, name, row):
        return center(self.cell(name, row))

    def click_row(self, name, row, button=1):
        click_at(*self.row_center(name, row), button=button)

    def row_top(self, name, row):
        """Where the top of `row` lies on screen, also when it is scrolled out of sight."""
        return self.cell(name, row).queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y

    def row_showing(self, name, row):
        return is_showing(self.cell(name, row))

    def scroll(self, name, notches):
        """Turns the mouse wheel over the list: down for positive `notches`, up for negative."""
        xdotool("mousemove", "--sync", *center(self.table(name)))
        xdotool("click", "--repeat", abs(notches), "--delay", 10, 5 if notches > 0 else 4)

    def below_rows(self, name):
        """A point in the list below its last row (or near its top when it is empty)."""
        box = self.table(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height - 10

    # --- Menus ---
    def menu_bar_item(self, title):
        bars = find_all(self.app, has_role(pyatspi.ROLE_MENU_BAR))
        check(bars, "no menu bar")
        items = find_all(bars[0], lambda n: n.name == title and n.getRole() in (
            pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM))
        check(items, "no menu %r in the menu bar" % title)
        return items[0]

    def open_menu(self, title):
        """Opens the menu bar's menu `title` with a click and gives its items once shown."""
        click_at(*center(self.menu_bar_item(title)))
        return wait_until(lambda: self.shown_menu_items(), 5, "the %s menu to show" % title)

    def shown_menu_items(self):
        """The items of the menu on screen, as (title, enabled) pairs; [] when none shows."""
        items = find_all(self.app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM
                         and is_showing(n) and n.parent.getRole() != pyatspi.ROLE_MENU_BAR)
        return [(item.name, is_enabled(item)) for item in items if item.name]

    def choose(self, title):
        """Clicks the item `title` of the menu on screen."""
        items = find_all(self.app, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM
                         and n.name == title and is_showing(n))
        check(items, "no item %r on screen" % title)
        click_at(*center(items[0]))

    def choose_from_menu(self, menu, title):
        self.open_menu(menu)
        self.choose(title)

    # --- Dialogs ---
    def dialog(self):
        """The dialog on screen (a file chooser, for one), or None."""
        dialogs = find_all(self.app, lambda n: n.getRole() in (
            pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) and is_showing(n))
        return dialogs[0] if dialogs else None

    # --- Alerts ---
    def alert(self):
        """The alert on screen, or None."""
        alerts = find_all(self.app, has_role(pyatspi.ROLE_ALERT))
        return alerts[0] if alerts else None

    def alert_text(self, alert):
        labels = find_all(alert, has_role(pyatspi.ROLE_LABEL))
        return "\n".join(label.name for label in labels if label.name)

    def dismiss_alert(self):
        alert = wait_until(self.alert, 5, "an alert")
        buttons = find_all(alert, has_role(pyatspi.ROLE_PUSH_BUTTON, "OK"))
        check(buttons, "the alert has no OK button")
        click_at(*center(buttons[0]))
        wait_until(lambda: self.alert() is None, 5, "the alert to close")


def run(scenario):
    """Runs `scenario(app)` against a started application and stops it afterwards; a
    failure prints what went wrong and the application's output, and exits 1."""
    app = Quillfold()
    try:
        scenario(app)
    except Exception as error:
        print("FAILED:", error)
        try:
            with open(os.path.join(WORK, "app.log")) as log:
                print(log.read())
        except OSError:
            pass
        raise SystemExit(1)
    finally:
        app.stop()
    print("passed")
