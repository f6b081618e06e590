// Qt menus that mirror the appkit menus: built from a Menu, validated right before they
// show, and sending an item's action when it is chosen.
#pragma once

#include <memory>

class QMenu;
class QMenuBar;
class QWidget;

namespace platform {
class Menu;
}

namespace platform::qt {

// A QMenu for `menu`, owned by `parent`. Its items (and submenus) are validated each time
// it is about to show; while it shows, the run loop is in its event-tracking mode. Key
// equivalents work while `parent`'s window is active; they validate their item first.
QMenu* buildMenu(const std::shared_ptr<Menu>& menu, QWidget* parent);

// Fills `bar` with one menu for each item of `mainMenu` that has a submenu.
void fillMenuBar(QMenuBar* bar, const std::shared_ptr<Menu>& mainMenu, QWidget* parent);

}  // namespace platform::qt
