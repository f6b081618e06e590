// The application's accessible object with its open context menus; see accessibility.h.
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>

namespace platform::qt {
namespace {

// The menus that show on their own: menus of a menu bar or of another menu have a parent
// widget and are found through it.
QList<QMenu*> openContextMenus() {
  QList<QMenu*> menus;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(widget);
    if (menu && menu->parentWidget() == nullptr && menu->isVisible()) menus << menu;
  }
  return menus;
}

class ApplicationAccessible : public QAccessibleApplication {
 public:
  int childCount() const override {
    return QAccessibleApplication::childCount() + static_cast<int>(openContextMenus().size());
  }
  QAccessibleInterface* child(int index) const override {
    int windows = QAccessibleApplication::childCount();
    if (index < windows) return QAccessibleApplication::child(index);
    QList<QMenu*> menus = openContextMenus();
    index -= windows;
    return index < menus.size() ? QAccessible::queryAccessibleInterface(menus[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    int index = QAccessibleApplication::indexOfChild(child);
    if (index >= 0 || child == nullptr) return index;
    index = static_cast<int>(openContextMenus().indexOf(qobject_cast<QMenu*>(child->object())));
    return index < 0 ? -1 : QAccessibleApplication::childCount() + index;
  }
};

QAccessibleInterface* applicationFactory(const QString&, QObject* object) {
  if (object == nullptr || object != QCoreApplication::instance()) return nullptr;
  return new ApplicationAccessible;
}

}  // namespace

void installAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(applicationFactory);
}

void announceContextMenu(QMenu* menu, bool shown) {
  QAccessibleEvent event(menu, shown ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace platform::qt
