// The widget of a window; see window_widget.h.
#include "window_widget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>

#include "images.h"
#include "menus.h"
#include "platform/application.h"
#include "platform/image.h"
#include "platform/view.h"
#include "table_widget.h"

namespace platform::qt {

// Builds the content and the menu bar first and becomes the window's host last, so the window's
// callbacks find the table map and child widgets complete.
WindowWidget::WindowWidget(std::shared_ptr<Window> window, const std::shared_ptr<Menu>& mainMenu)
    : window_(std::move(window)) {
  setWindowTitle(QString::fromStdString(window_->title()));
  resize(static_cast<int>(window_->contentSize().width),
         static_cast<int>(window_->contentSize().height));
  if (window_->contentView()) {
    QWidget* content = build(window_->contentView(), this);
    // Only the outermost layout gets a margin: build() gives each layout it makes zero margins, so
    // nested rows and columns add no padding of their own.
    if (content->layout()) content->layout()->setContentsMargins(12, 12, 12, 12);
    setCentralWidget(content);
  }
  fillMenuBar(menuBar(), mainMenu, this);
  // The signal covers the whole application, so focusMovedTo() has to drop changes that belong to
  // other windows.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { focusMovedTo(now); });
  window_->setHost(this);
}

WindowWidget::~WindowWidget() {
  disconnect(focusWatch_);  // the children's focus moves while they are destroyed
  // The window is shared and may outlive this widget, so it must not keep a pointer to it.
  window_->setHost(nullptr);
}

// Null is a valid argument and finds nothing, since build() enters only real tables;
// windowFirstResponderDidChange() relies on this.
TableWidget* WindowWidget::widgetForTable(const TableView* table) const {
  auto found = tables_.find(table);
  return found == tables_.end() ? nullptr : found->second;
}

// Recurses through the view hierarchy, parents each widget to the one around it, which then owns
// it, and records tables on the way for widgetForTable().
QWidget* WindowWidget::build(const std::shared_ptr<View>& view, QWidget* parent) {
  QWidget* widget = nullptr;
  if (auto table = std::dynamic_pointer_cast<TableView>(view)) {
    auto* tableWidget = new TableWidget(table, parent);
    tables_[table.get()] = tableWidget;
    widget = tableWidget;
  } else if (auto field = std::dynamic_pointer_cast<TextField>(view)) {
    auto* label = new QLabel(QString::fromUtf8(field->stringValue()), parent);
    if (field->isHeading()) {
      QFont font = label->font();
      font.setBold(true);
      label->setFont(font);
    }
    widget = label;
  } else if (auto imageView = std::dynamic_pointer_cast<ImageView>(view)) {
    auto* label = new QLabel(parent);
    label->setPixmap(iconForImage(imageView->image().get()).pixmap(20, 20));
    widget = label;
  } else {
    widget = new QWidget(parent);
    QBoxLayout* layout = nullptr;
    if (view->layout() == View::Layout::Row) layout = new QHBoxLayout(widget);
    if (view->layout() == View::Layout::Column) layout = new QVBoxLayout(widget);
    if (layout) {
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(static_cast<int>(view->spacing()));
    }
    for (const auto& subview : view->subviews()) {
      QWidget* child = build(subview, widget);
      if (layout) {
        // A table that is a direct child takes the spare room, and two in one column share it
        // equally; a table inside a nested container gives that container no stretch.
        layout->addWidget(child, dynamic_cast<TableView*>(subview.get()) ? 1 : 0);
      } else {
        // With no layout the view's frame places the child within its parent; fractions are cut,
        // so 10.7 becomes 10.
        const Rect& frame = subview->frame();
        child->setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                           static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
      }
    }
  }
  if (!view->accessibilityLabel().empty()) {
    widget->setAccessibleName(QString::fromStdString(view->accessibilityLabel()));
  }
  return widget;
}

void WindowWidget::focusMovedTo(QWidget* widget) {
  if (widget == nullptr || widget->window() != this) return;  // left the window: kept
  // The menu bar takes the keys while the user walks the menus (Alt alone gives it them):
  // the commands act on the view that had the focus, as with a menu opened by the mouse.
  if (qobject_cast<QMenuBar*>(widget)) return;
  Responder* responder = nullptr;
  // The focus may sit on a child inside a table, so the walk goes up to the nearest one. With none
  // found, the responder stays null and the window's first responder is cleared.
  for (QWidget* each = widget; each != nullptr && each != this; each = each->parentWidget()) {
    if (auto* table = dynamic_cast<TableWidget*>(each)) {
      responder = &table->table();
      break;
    }
  }
  // Keeps windowFirstResponderDidChange() from answering this very change; with a null responder
  // it would take the focus from the widget that just got it.
  reporting_ = true;
  window_->makeFirstResponder(responder);
  reporting_ = false;
}

void WindowWidget::windowDidOrderFront(Window&) {
  show();
  raise();
  activateWindow();
}

void WindowWidget::windowDidClose(Window&) {
  // During closeEvent() the accepted event hides the widget, so only a close that began elsewhere
  // hides it here.
  if (!reporting_) hide();
}

void WindowWidget::windowFirstResponderDidChange(Window& window) {
  if (reporting_) return;
  auto* view = dynamic_cast<TableView*>(window.firstResponder());
  if (TableWidget* widget = widgetForTable(view)) {
    // Setting the focus comes back through focusMovedTo(), which reports the same table again.
    widget->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* focused = focusWidget()) {
    focused->clearFocus();
  }
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  reporting_ = true;
  window_->close();
  reporting_ = false;
  event->accept();
  // Checked after window_->close(), so that this window's own state is already up to date when the
  // visible ones are looked for.
  if (Application::shared().shouldTerminateAfterLastWindowClosed()) {
    bool anyVisible = false;
    for (const auto& each : Application::shared().windows())
      anyVisible = anyVisible || each->isVisible();
    if (!anyVisible) Application::shared().terminate();
  }
}

void WindowWidget::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event comes for gaining and for losing activation; only a gain changes the key window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    Application::shared().setKeyWindow(window_.get());
  }
}

}  // namespace platform::qt
