# A refresh leaves a scrolled list where the user left it: with the first of 200 layouts
# selected and the list scrolled to its bottom, another program adds a layout; once the
# list shows it, about two seconds later, the list has not moved and the selected layout
# is still the selected one.
import os
import subprocess
import time

from desktop import *

COUNT = 200


def scenario(app):
    for i in range(COUNT):
        touch(os.path.join(DOCUMENTS, "L%03d.keylayout" % i))
    app.start()
    wait_until(lambda: len(app.rows(UNINSTALLED)) == COUNT, 20, "the 200 layouts")
    app.click_row(UNINSTALLED, 0)
    wait_until(lambda: app.selected_rows(UNINSTALLED) == [0], 5, "the first row to be selected")
    app.scroll(UNINSTALLED, COUNT)
    wait_until(lambda: app.row_showing(UNINSTALLED, COUNT - 1), 5, "the list to reach its bottom")
    check(not app.row_showing(UNINSTALLED, 0), "the first row is still in sight")
    top = app.row_top(UNINSTALLED, 0)

    # Sorts first, so the selected layout moves down a row.
    subprocess.run(["touch", os.path.join(DOCUMENTS, "A.keylayout")], check=True)
    wait_until(lambda: app.rows(UNINSTALLED)[:2] == ["A", "L000"], 8, "the added layout")
    time.sleep(0.5)  # for a scroll that would follow the refresh
    check(app.selected_rows(UNINSTALLED) == [1],
          "selected: %r, not L000 at row 1" % app.selected_rows(UNINSTALLED))
    check(app.row_top(UNINSTALLED, 0) == top,
          "the list moved: its top row is at %d, was at %d" % (app.row_top(UNINSTALLED, 0), top))
    check(app.row_showing(UNINSTALLED, COUNT - 1), "the last layouts went out of sight")
    check(not app.row_showing(UNINSTALLED, 1), "the list scrolled back to the selected layout")


run(scenario)
