# Drag and drop with the real pointer: a row dragged onto another list moves there and
# Edit offers to undo it; one whose name is taken there shows an alert that the pointer
# dismisses; a row dragged onto its own list moves nothing; a layout dragged from another
# application's window moves into the list's folder.
import os
import subprocess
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

    # From another application.
    source = subprocess.Popen([SOURCE, str(SOURCE_CORNER[0]), str(SOURCE_CORNER[1]),
                               os.path.join(OUTSIDE, DROPPED)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(source.stdout.readline().strip() == "ready", "the other application did not start")
        time.sleep(0.5)  # mapped on the screen
        drag((SOURCE_CORNER[0] + 100, SOURCE_CORNER[1] + 60), app.below_rows(CURRENT_USER))
        app.wait_rows(CURRENT_USER, ["Clash", "Dropped 'one'", "German"])
        check(names(USER_LAYOUTS) == ["Clash.keylayout", DROPPED, "German.keylayout"],
              "the dropped layout is not in the folder: %r" % names(USER_LAYOUTS))
        check(names(OUTSIDE) == [], "the dropped layout stayed where it was: %r" % names(OUTSIDE))
        ended = source.stdout.readline().strip()
        check(ended == "move", "the other application's drag ended with %r" % ended)
    finally:
        source.terminate()
        source.wait(10)
    check(app.running(), "the application ended")


run(scenario)
