# A move across file systems under an inherited file-size limit (as after "ulimit -f 50"
# in the shell that started the application): the copy fails with an alert and is taken
# back, the layout stays whole where it was, and the application goes on.
import os
import resource
import shutil
import tempfile

from desktop import *


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (50 * 1024, resource.RLIM_INFINITY))


def scenario(app):
    # The uninstalled folder on another file system than the home, so that the move copies.
    shm = tempfile.mkdtemp(dir="/dev/shm")
    try:
        check(os.stat(shm).st_dev != os.stat(HOME).st_dev, "the two folders share a file system")
        big = os.urandom(200 * 1024)
        touch(os.path.join(shm, "Big.bundle", "Contents", "Resources", "data"), big)
        with open(SETTINGS, "w") as f:
            f.write("UninstalledKeyboardLayoutsFolder=%s\n" % shm)
        app.start(before=limit_file_size)
        app.wait_rows(UNINSTALLED, ["Big"])

        app.click_row(UNINSTALLED, 0, button=3)
        wait_until(app.shown_menu_items, 5, "the context menu")
        app.choose("Install for Current User")
        alert = wait_until(app.alert, 10, "an alert for the copy that cannot be written")
        app.dismiss_alert()
        check(app.running(), "the application ended")
        with open(os.path.join(shm, "Big.bundle", "Contents", "Resources", "data"), "rb") as f:
            check(f.read() == big, "the layout changed where it was")
        check(names(USER_LAYOUTS) == [], "left in the current user's folder: %r" % names(USER_LAYOUTS))
        app.wait_rows(UNINSTALLED, ["Big"])
        app.wait_rows(CURRENT_USER, [])
    finally:
        shutil.rmtree(shm, ignore_errors=True)


run(scenario)
