# Drag and drop with the real pointer: a row dragged onto another list moves there and
# Edit offers to undo it; a row dragged onto its own list moves nothing; a layout dragged
# from another application's window moves into the list's folder.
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
    for name in ("French.keylayout", "German.keylayout"):
        touch(os.path.join(DOCUMENTS, name))
    touch(os.path.join(OUTSIDE, DROPPED))
    app.start()
    app.wait_rows(UNINSTALLED, ["French", "German"])
    app.wait_rows(CURRENT_USER, [])

    # Onto another list.
    drag(app.row_center(UNINSTALLED, 1), app.below_rows(CURRENT_USER))
    app.wait_rows(CURRENT_USER, ["German"])
    app.wait_rows(UNINSTALLED, ["French"])
    check(names(USER_LAYOUTS) == ["German.keylayout"], "German did not move: %r" % names(USER_LAYOUTS))
    items = edit_menu_items(app)
    check(("Undo Drag and Drop", True) in items, "the Edit menu offers %r" % items)

    # Onto its own list: refused, nothing moves.
    drag(app.row_center(UNINSTALLED, 0), app.below_rows(UNINSTALLED))
    time.sleep(1)
    check(app.alert() is None, "a drop onto its own list was taken: " + app.alert_text(app.alert())
          if app.alert() else "")
    check(names(DOCUMENTS) == ["French.keylayout"], "a drop onto its own list moved %r" % names(DOCUMENTS))
    app.wait_rows(UNINSTALLED, ["French"])
    app.wait_rows(CURRENT_USER, ["German"])

    # From another application.
    source = subprocess.Popen([SOURCE, str(SOURCE_CORNER[0]), str(SOURCE_CORNER[1]),
                               os.path.join(OUTSIDE, DROPPED)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(source.stdout.readline().strip() == "ready", "the other application did not start")
        time.sleep(0.5)  # mapped on the screen
        drag((SOURCE_CORNER[0] + 100, SOURCE_CORNER[1] + 60), app.below_rows(CURRENT_USER))
        app.wait_rows(CURRENT_USER, ["Dropped 'one'", "German"])
        check(names(USER_LAYOUTS) == [DROPPED, "German.keylayout"],
              "the dropped layout is not in the folder: %r" % names(USER_LAYOUTS))
        check(names(OUTSIDE) == [], "the dropped layout stayed where it was: %r" % names(OUTSIDE))
        ended = source.stdout.readline().strip()
        check(ended == "move", "the other application's drag ended with %r" % ended)
    finally:
        source.terminate()
        source.wait(10)
    check(app.running(), "the application ended")


run(scenario)
