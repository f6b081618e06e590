# Moving layouts with the commands, as a user does: select a layout, File ▸ Install for
# Current User moves it; the Edit menu names the move; Undo and Redo from the menu and by
# Ctrl+Z and Ctrl+Shift+Z; the File menu opened from the keyboard (Alt) acts on the
# selected layout; a right-click ▸ Uninstall on a current-user row moves that row; a
# move onto a name already taken shows an alert and overwrites nothing.
import os

from desktop import *

AZERTY = os.path.join(DOCUMENTS, "Azerty.keylayout")
AZERTY_INSTALLED = os.path.join(USER_LAYOUTS, "Azerty.keylayout")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expect_edit(app, expected):
    """Opens the Edit menu, checks its items (title, enabled) and closes it."""
    items = app.open_menu("Edit")
    key("Escape")
    wait_until(lambda: not app.shown_menu_items(), 5, "the Edit menu to close")
    check(items == expected, "the Edit menu reads %r, not %r" % (items, expected))


def wait_installed(app, installed):
    wait_until(lambda: os.path.exists(AZERTY_INSTALLED) == installed and
               os.path.exists(AZERTY) != installed, 5, "Azerty to move")
    if installed:
        app.wait_rows(CURRENT_USER, ["Azerty", "Colemak"])
        app.wait_rows(UNINSTALLED, ["Dvorak"])
    else:
        app.wait_rows(CURRENT_USER, ["Colemak"])
        app.wait_rows(UNINSTALLED, ["Azerty", "Dvorak"])


def scenario(app):
    touch(AZERTY, b"azerty")
    touch(os.path.join(DOCUMENTS, "Dvorak.keylayout"), b"dvorak")
    touch(os.path.join(USER_LAYOUTS, "Colemak.keylayout"), b"colemak")
    app.start()
    app.wait_rows(UNINSTALLED, ["Azerty", "Dvorak"])

    expect_edit(app, [("Undo", False), ("Redo", False)])
    app.click_row(UNINSTALLED, 0)
    items = dict(app.open_menu("File"))
    check(items.get("Install for Current User") and items.get("Install for All Users")
          and items.get("Uninstall") is False, "File menu for an uninstalled layout: %r" % items)
    app.choose("Install for Current User")
    wait_installed(app, True)
    check(read(AZERTY_INSTALLED) == b"azerty", "the layout changed on the way")

    expect_edit(app, [("Undo Install for Current User", True), ("Redo", False)])
    app.choose_from_menu("Edit", "Undo Install for Current User")
    wait_installed(app, False)
    expect_edit(app, [("Undo", False), ("Redo Install for Current User", True)])
    app.choose_from_menu("Edit", "Redo Install for Current User")
    wait_installed(app, True)
    key("ctrl+z")
    wait_installed(app, False)
    key("ctrl+shift+z")
    wait_installed(app, True)
    key("ctrl+z")
    wait_installed(app, False)

    # The File menu from the keyboard: Alt gives the menu bar the keys, and the commands
    # still act on the selected layout of the list that had the focus.
    app.click_row(UNINSTALLED, 0)
    key("alt", "Right", "Down")
    items = dict(wait_until(app.shown_menu_items, 5, "the File menu by keyboard"))
    check(items.get("Install for Current User") and items.get("Choose Uninstalled Folder…"),
          "File menu opened by keyboard: %r" % items)
    app.choose("Install for Current User")
    wait_installed(app, True)

    # A right-click on a current-user row: its context menu moves that row.
    app.click_row(CURRENT_USER, 1, button=3)
    items = dict(wait_until(app.shown_menu_items, 5, "the context menu"))
    check(items == {"Uninstall": True, "Install for All Users": True},
          "the context menu reads %r" % items)
    app.choose("Uninstall")
    app.wait_rows(CURRENT_USER, ["Azerty"])
    app.wait_rows(UNINSTALLED, ["Colemak", "Dvorak"])
    check(read(os.path.join(DOCUMENTS, "Colemak.keylayout")) == b"colemak", "Colemak changed")
    expect_edit(app, [("Undo Uninstall", True), ("Redo", False)])

    # A name already taken at the destination: an alert, and both layouts stay as they were.
    touch(os.path.join(USER_LAYOUTS, "Dvorak.keylayout"), b"the user's own")
    app.click_row(UNINSTALLED, 1, button=3)
    app.choose("Install for Current User")
    alert = wait_until(app.alert, 5, "an alert for the refused move")
    check("Dvorak.keylayout" in app.alert_text(alert), "the alert reads %r" % app.alert_text(alert))
    app.dismiss_alert()
    check(read(os.path.join(DOCUMENTS, "Dvorak.keylayout")) == b"dvorak", "the source changed")
    check(read(os.path.join(USER_LAYOUTS, "Dvorak.keylayout")) == b"the user's own",
          "the layout in the way was overwritten")


run(scenario)
