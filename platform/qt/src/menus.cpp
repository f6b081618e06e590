// Qt menus for the appkit menus; see menus.h.
#include "menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "accessibility.h"
#include "platform/menu.h"
#include "platform/run_loop.h"

namespace platform::qt {
namespace {

// Builds a tree of QMenus from a tree of Menus and links the two by weak references, so a widget
// keeps neither its menu nor its items alive. Right before a menu shows, the Menu updates its
// items, and their titles and enabled states are copied to the actions; a triggered action goes
// back through Menu to its item. Showing pushes a run loop mode and hiding pops it, so the two
// signals have to stay paired.
struct Mirror {
  QAction* action;
  std::weak_ptr<MenuItem> item;
};

}  // namespace

QMenu* buildMenu(const std::shared_ptr<Menu>& menu, QWidget* parent) {
  auto* widget = new QMenu(QString::fromStdString(menu->title()), parent);
  auto mirrors = std::make_shared<std::vector<Mirror>>();
  for (const auto& item : menu->items()) {
    if (item->isSeparatorItem()) {
      widget->addSeparator();
      continue;
    }
    QAction* action;
    if (item->submenu()) {
      action = widget->addMenu(buildMenu(item->submenu(), parent ? parent : widget));
      action->setText(QString::fromStdString(item->title()));
    } else {
      action = widget->addAction(QString::fromStdString(item->title()));
      if (!item->keyEquivalent().empty() && parent != nullptr) {
        action->setShortcut(QKeySequence(QString::fromStdString(item->keyEquivalent())));
        parent->addAction(action);  // the key works while the menu is closed
      }
      std::weak_ptr<MenuItem> weak = item;
      QObject::connect(action, &QAction::triggered, widget, [weak, widget] {
        // Chosen by an assistive technology the menu would stay open; a click has closed it.
        widget->hide();
        if (auto chosen = weak.lock()) Menu::performActionForItem(chosen);
      });
    }
    mirrors->push_back({action, item});
  }
  std::weak_ptr<Menu> weakMenu = menu;
  QObject::connect(widget, &QMenu::aboutToShow, widget, [weakMenu, mirrors] {
    RunLoop::main().pushMode(RunLoop::kEventTrackingMode);
    auto shown = weakMenu.lock();
    if (!shown) return;
    shown->update();
    for (const Mirror& mirror : *mirrors) {
      if (auto item = mirror.item.lock()) {
        mirror.action->setText(QString::fromStdString(item->title()));
        mirror.action->setEnabled(item->isEnabled());
      }
    }
  });
  QObject::connect(widget, &QMenu::aboutToHide, widget, [mirrors] {
    RunLoop::main().popMode();
    // Closed, the actions stay enabled so that their keys reach the validation of the moment.
    for (const Mirror& mirror : *mirrors) mirror.action->setEnabled(true);
  });
  return widget;
}

void runContextMenu(const std::shared_ptr<Menu>& menu, const QPoint& globalPosition) {
  // Without a parent widget, assistive technologies find it as a child of the application.
  QMenu* shown = buildMenu(menu, nullptr);
  QObject::connect(shown, &QMenu::aboutToHide, shown,
                   [shown] { announceContextMenu(shown, false); });
  QMetaObject::invokeMethod(
      shown, [shown] { announceContextMenu(shown, true); }, Qt::QueuedConnection);
  shown->exec(globalPosition);
  delete shown;
}

void fillMenuBar(QMenuBar* bar, const std::shared_ptr<Menu>& mainMenu, QWidget* parent) {
  if (!mainMenu) return;
  for (const auto& item : mainMenu->items()) {
    // An item without a submenu gets no place in the bar.
    if (!item->submenu()) continue;
    QMenu* menu = buildMenu(item->submenu(), parent);
    menu->setTitle(QString::fromStdString(item->title()));
    bar->addMenu(menu);
  }
}

}  // namespace platform::qt
