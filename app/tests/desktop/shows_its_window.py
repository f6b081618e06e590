# The packaged application as a user first meets it: without a display it says so in one
# line and fails; with one, its window shows the three lists, and a screen reader reads
# each row's name and kind.
import os
import subprocess

from desktop import *


def scenario(app):
    bare = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    result = subprocess.run([APP], env=bare, capture_output=True, timeout=30)
    said = result.stderr.decode(errors="replace").splitlines()
    check(result.returncode != 0 and len(said) == 1 and "display" in said[0],
          "without a display: status %d, said %r" % (result.returncode, said))

    for name in ("German.keylayout", "a.b.keylayout", "notes.txt"):
        touch(os.path.join(DOCUMENTS, name))
    os.makedirs(os.path.join(DOCUMENTS, "Extras.bundle"))
    touch(os.path.join(USER_LAYOUTS, "Mine.keylayout"))
    app.start()
    # The all-users folder is the machine's own: whatever it holds is not checked.
    expected = {
        UNINSTALLED: [("a.b", "Keyboard layout"), ("Extras", "Collection"),
                      ("German", "Keyboard layout")],
        CURRENT_USER: [("Mine", "Keyboard layout")],
    }
    for name, rows in expected.items():
        wait_until(lambda: app.rows_with_kinds(name) == rows, 10, "%s to read %r" % (name, rows))
    check(ALL_USERS in app.tables(), "no list of the layouts installed for all users")


run(scenario)
