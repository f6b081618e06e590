# Choosing the uninstalled folder from the File menu: the chooser opens in the folder in
# use and says what it is for (from the menu and by Ctrl+O); Escape changes nothing; a folder typed into it is listed at
# once and watched from then on; and the next start uses it.
import os

from desktop import *

MESSAGE = "Select the folder where uninstalled keyboard layouts are kept"
CHOSEN = os.path.join(HOME, "Layouts")


def stored_settings():
    if not os.path.exists(SETTINGS):
        return ""
    with open(SETTINGS, encoding="utf-8", errors="replace") as f:
        return f.read()


def open_chooser(app, by_key=False):
    if by_key:
        key("ctrl+o")
    else:
        app.choose_from_menu("File", "Choose Uninstalled Folder…")
    chooser = wait_until(app.dialog, 5, "the folder chooser")
    labels = [label.name for label in find_all(chooser, has_role(pyatspi.ROLE_LABEL))
              if is_showing(label)]
    check(MESSAGE in labels, "the chooser does not say %r (it shows %r)" % (MESSAGE, labels))
    check(find_all(chooser, has_role(pyatspi.ROLE_PUSH_BUTTON, "Create New Folder")),
          "the chooser offers no new folder")
    return chooser


def looks_in(chooser):
    """The folder the chooser shows, as its "Look in" box reads it."""
    boxes = [box.name for box in find_all(chooser, has_role(pyatspi.ROLE_COMBO_BOX))]
    return boxes[0] if boxes else None


def scenario(app):
    touch(os.path.join(DOCUMENTS, "German.keylayout"))
    touch(os.path.join(CHOSEN, "Arabic.keylayout"))
    os.makedirs(os.path.join(CHOSEN, "Extras.bundle"))
    app.start()
    app.wait_rows(UNINSTALLED, ["German"])

    chooser = open_chooser(app)
    check(looks_in(chooser) == DOCUMENTS, "the chooser opens in %r" % looks_in(chooser))
    key("Escape")
    wait_until(lambda: app.dialog() is None, 5, "the chooser to close")
    app.wait_rows(UNINSTALLED, ["German"])
    check("UninstalledKeyboardLayoutsFolder" not in stored_settings(), "Escape stored a folder")

    open_chooser(app)
    xdotool("type", "--delay", "20", CHOSEN)
    key("Return")
    wait_until(lambda: app.dialog() is None, 5, "the chooser to close")
    # Nothing changes in the chosen folder, so no folder event can list it: only the choice.
    app.wait_rows(UNINSTALLED, ["Arabic", "Extras"])
    check(CHOSEN in stored_settings(), "the choice is not stored: %r" % stored_settings())

    # Watched from now on.
    touch(os.path.join(CHOSEN, "Zulu.keylayout"))
    app.wait_rows(UNINSTALLED, ["Arabic", "Extras", "Zulu"], timeout=8)

    app.stop()
    app.start()
    app.wait_rows(UNINSTALLED, ["Arabic", "Extras", "Zulu"])
    chooser = open_chooser(app, by_key=True)
    check(looks_in(chooser) == CHOSEN, "after the restart it opens in %r" % looks_in(chooser))
    key("Escape")
    check(app.running(), "the application ended")


run(scenario)
