# The lists follow the folders: layouts that another program adds to or removes from the
# uninstalled folder and the current user's folder (made only after the start) show
# without any action of the user, about two seconds later.
import os
import shutil

from desktop import *


def scenario(app):
    touch(os.path.join(DOCUMENTS, "German.keylayout"))
    app.start()
    app.wait_rows(UNINSTALLED, ["German"])
    app.wait_rows(CURRENT_USER, [])

    touch(os.path.join(DOCUMENTS, "Arabic.keylayout"))
    os.makedirs(os.path.join(USER_LAYOUTS, "Extras.bundle"))
    app.wait_rows(UNINSTALLED, ["Arabic", "German"], timeout=8)
    app.wait_rows(CURRENT_USER, ["Extras"], timeout=8)

    shutil.rmtree(os.path.join(HOME, "Library"))
    os.remove(os.path.join(DOCUMENTS, "German.keylayout"))
    app.wait_rows(UNINSTALLED, ["Arabic"], timeout=8)
    app.wait_rows(CURRENT_USER, [], timeout=8)
    check(app.running(), "the application ended")


run(scenario)
