// Qt menus that mirror the appkit menus: built from a Menu, validated right before they
// show, and sending an item's action when it is chosen.
#pragma once

#include <memory>

class QMenu;
class QMenuBar;
class QPoint;
class QWidget;

namespace platform {
class Menu;
}

namespace platform::qt {

// A QMenu for `menu`, owned by `parent` (the caller, without one). Its items (and
// submenus) are validated each time it is about to show; while it shows, the run loop is
// in its event-tracking mode. Key equivalents work while `parent`'s window is active (not
// at all without a parent); they validate their item first.
QMenu* buildMenu(const std::shared_ptr<Menu>& menu, QWidget* parent);

// Shows `menu` as a context menu at `globalPosition` and returns once it has closed and the
// chosen item's action, if any, has run. While it shows, assistive technologies find it
// among the application's children and can choose its items.
void runContextMenu(const std::shared_ptr<Menu>& menu, const QPoint& globalPosition);

// Fills `bar` with one menu for each item of `mainMenu` that has a submenu.
void fillMenuBar(QMenuBar* bar, const std::shared_ptr<Menu>& mainMenu, QWidget* parent);

}  // namespace platform::qt
