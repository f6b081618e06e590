# Drag and drop with the real pointer: a row dragged onto another list moves there and
# Edit offers to undo it; one whose name is taken there shows an alert that the pointer
# dismisses; a row dragged onto its own list moves nothing; a layout dragged from another
# application's window moves into the list's folder.
import os
import queue
import subprocess
import threading
import time

from desktop import *

SOURCE = os.environ["QUILLFOLD_DRAG_SOURCE"]
OUTSIDE = os.path.join(WORK, "outside")
DROPPED = "Dropped 'one'.keylayout"
# Where the other application's window stands: beside Quillfold's, which starts at the top
# left of the virtual screen.
SOURCE_CORNER = (1040, 620)


def edit_menu_items(app):
    items = app.open_menu("Edit")
    key("Escape")
    return items


class OtherApplication:
    """The drag source, and the lines it prints as they come (see drag_source.cpp)."""

    def __init__(self, corner, path):
        self.process = subprocess.Popen([SOURCE, str(corner[0]), str(corner[1]), path],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def next_line(self, timeout):
        """The next line; "" when none came within `timeout` s; None once it has ended."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return ""

    def wait_line(self, wanted, timeout=10):
        """The first of the lines in `wanted` to come; others are passed over."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.next_line(0.1)
            check(line is not None, "the other application ended")
            if line in wanted:
                return line
        raise Failure("timed out waiting for the other application to print one of %r" % (wanted,))

    def wait_accepted_at(self, end, timeout=10):
        """Holds the pointer at `end`, moving it by a pixel now and then as a hand does, until
        the window under it has accepted the drop at `end` itself. The drag tells the target
        of a move only once the target has answered the move told before, so an answer
        counts only for a move told after an earlier answer."""
        told = None  # where the move awaiting an answer was, once the drag's state is known
        waiting = True
        deadline = time.monotonic() + timeout
        nudge = 0
        while True:
            line = self.next_line(0.2)
            check(line is not None, "the other application ended during the drag")
            if line.startswith("answered"):
                if told and abs(told[0] - end[0]) <= 1 and abs(told[1] - end[1]) <= 1:
                    check(line == "answered accepted", "the list refused the drop at %r" % (end,))
                    return
                waiting = False
                told = ()
            elif line.startswith("moved"):
                if told is not None and not waiting:
                    told = tuple(int(n) for n in line.split()[1:])
                    waiting = True
            else:
                check(time.monotonic() < deadline, "no answer of the list for the drop at %r" % (end,))
                nudge ^= 1
                xdotool("mousemove", "--sync", end[0], end[1] + nudge)


def scenario(app):
    for name in ("Clash.keylayout", "French.keylayout", "German.keylayout"):
        touch(os.path.join(DOCUMENTS, name))
    touch(os.path.join(USER_LAYOUTS, "Clash.keylayout"), b"mine")
    touch(os.path.join(OUTSIDE, DROPPED))
    app.start()
    app.wait_rows(UNINSTALLED, ["Clash", "French", "German"])
    app.wait_rows(CURRENT_USER, ["Clash"])

    # Onto another list.
    drag(app.row_center(UNINSTALLED, 2), app.below_rows(CURRENT_USER))
    app.wait_rows(CURRENT_USER, ["Clash", "German"])
    app.wait_rows(UNINSTALLED, ["Clash", "French"])
    check(names(USER_LAYOUTS) == ["Clash.keylayout", "German.keylayout"],
          "German did not move: %r" % names(USER_LAYOUTS))
    items = edit_menu_items(app)
    check(("Undo Drag and Drop", True) in items, "the Edit menu offers %r" % items)

    # Onto a list that has a layout of that name: the alert says so, and is dismissed with
    # the pointer, though the drop happened inside the drag.
    drag(app.row_center(UNINSTALLED, 0), app.below_rows(CURRENT_USER))
    alert = wait_until(app.alert, 5, "the alert of the move that cannot be")
    check("Clash.keylayout" in app.alert_text(alert), "the alert says %r" % app.alert_text(alert))
    app.dismiss_alert()
    with open(os.path.join(USER_LAYOUTS, "Clash.keylayout"), "rb") as f:
        check(f.read() == b"mine", "the layout in the way was replaced")
    check(names(DOCUMENTS) == ["Clash.keylayout", "French.keylayout"], "%r" % names(DOCUMENTS))

    # Onto its own list: refused, nothing moves.
    drag(app.row_center(UNINSTALLED, 1), app.below_rows(UNINSTALLED))
    time.sleep(1)
    check(app.alert() is None, "a drop onto its own list was taken: " + app.alert_text(app.alert())
          if app.alert() else "")
    check(names(DOCUMENTS) == ["Clash.keylayout", "French.keylayout"],
          "a drop onto its own list moved %r" % names(DOCUMENTS))
    app.wait_rows(UNINSTALLED, ["Clash", "French"])
    app.wait_rows(CURRENT_USER, ["Clash", "German"])

    # From another application, released once the list has accepted the drop there, as the
    # pointer shows a user.
    source = OtherApplication(SOURCE_CORNER, os.path.join(OUTSIDE, DROPPED))
    try:
        source.wait_line({"ready"}, 20)
        end = app.below_rows(CURRENT_USER)
        drag((SOURCE_CORNER[0] + 100, SOURCE_CORNER[1] + 60), end,
             before_release=lambda: source.wait_accepted_at(end))
        app.wait_rows(CURRENT_USER, ["Clash", "Dropped 'one'", "German"])
        check(names(USER_LAYOUTS) == ["Clash.keylayout", DROPPED, "German.keylayout"],
              "the dropped layout is not in the folder: %r" % names(USER_LAYOUTS))
        check(names(OUTSIDE) == [], "the dropped layout stayed where it was: %r" % names(OUTSIDE))
        ended = source.wait_line({"move", "copy", "none"})
        check(ended == "move", "the other application's drag ended with %r" % ended)
    finally:
        source.process.terminate()
        source.process.wait(10)
    check(app.running(), "the application ended")


run(scenario)
