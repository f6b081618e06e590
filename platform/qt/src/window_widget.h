// The widget of a window: a main window whose content is built from the window's view
// hierarchy (rows and columns of views, labels, images and tables), with the main menu as
// its menu bar. It reports closing, activation and focus to the window and follows the
// window when the application shows, closes or focuses it.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "platform/window.h"

namespace platform {
class Menu;
class TableView;
class View;
}  // namespace platform

namespace platform::qt {

class TableWidget;

class WindowWidget : public QMainWindow, public WindowHost {
 public:
  WindowWidget(std::shared_ptr<Window> window, const std::shared_ptr<Menu>& mainMenu);
  ~WindowWidget() override;

  Window& window() const { return *window_; }
  // The widget that shows `table`, or null.
  TableWidget* widgetForTable(const TableView* table) const;

  void windowDidOrderFront(Window& window) override;
  void windowDidClose(Window& window) override;
  void windowFirstResponderDidChange(Window& window) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* build(const std::shared_ptr<View>& view, QWidget* parent);
  void focusMovedTo(QWidget* widget);

  std::shared_ptr<Window> window_;
  std::map<const TableView*, TableWidget*> tables_;
  QMetaObject::Connection focusWatch_;
  bool reporting_ = false;  // true while the widget tells the window what the user did
};

}  // namespace platform::qt
