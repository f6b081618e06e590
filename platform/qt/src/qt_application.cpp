// The backend's application; see qt_application.h.
#include "qt_application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include "accessibility.h"
#include "platform/bundle.h"
#include "platform/menu.h"
#include "platform/path.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "standard_icons.h"
#include "window_widget.h"

namespace platform::qt {
namespace {

// A pass of the run loop ends, for the undo groups, only in the default mode: a nested
// loop (an alert's, a menu's, a drag's) runs inside the pass of the event that opened it.
void endPassInDefaultMode() {
  if (RunLoop::main().currentMode() == RunLoop::kDefaultMode) {
    Application::shared().eventPassDidEnd();
  }
}

bool startsUserEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Qt handles every event that is waiting before it blocks, so several user events can
// come in one of its passes; each of them begins a pass of its own.
class QtApplication::EventPassWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (startsUserEvent(event->type())) endPassInDefaultMode();
    return false;
  }
};

QtApplication::QtApplication()
    : passWatch_(std::make_unique<EventPassWatch>()), openPanels_(*this) {
  deferStandardIcons();
  Application::shared().setHost(this);
  OpenPanel::setHost(&openPanels_);
  installAccessibility();
  passEnded_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                &QAbstractEventDispatcher::aboutToBlock, endPassInDefaultMode);
  qApp->installEventFilter(passWatch_.get());
}

QtApplication::~QtApplication() {
  qApp->removeEventFilter(passWatch_.get());
  QObject::disconnect(passEnded_);
  OpenPanel::setHost(nullptr);
  widgets_.clear();
  Application::shared().resetForTesting();
  interface_.reset();
}

bool QtApplication::launch(const Bundle& bundle, std::string* error) {
  std::string info = path::appendingPathComponent(bundle.bundlePath(), "Contents/Info");
  auto fileName = infoValue(info, "MainInterfaceFile");
  if (!fileName) {
    if (error) *error = info + ": names no main interface file";
    return false;
  }
  interface_ =
      loadInterfaceFile(path::appendingPathComponent(bundle.resourcesPath(), *fileName), error);
  if (!interface_) return false;
  // Both failure exits lie above, so a failed launch leaves the shared application as it was.
  Application& application = Application::shared();
  application.setDelegate(interface_->delegate);
  application.setMainMenu(interface_->mainMenu);
  for (const auto& window : interface_->windows) {
    application.addWindow(window);
    widgets_.push_back(std::make_unique<WindowWidget>(window, interface_->mainMenu));
  }
  // The widgets must exist by now, because each one shows itself when its window reports being
  // ordered front.
  for (const auto& window : interface_->visibleAtLaunch) window->makeKeyAndOrderFront();
  application.finishLaunching();
  return true;
}

WindowWidget* QtApplication::widgetFor(const Window* window) const {
  for (const auto& widget : widgets_) {
    if (&widget->window() == window) return widget.get();
  }
  return nullptr;
}

void QtApplication::runErrorAlert(const Error& error, Window* window) {
  QWidget* parent = widgetFor(window);
  QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromUtf8(error.localizedDescription()), QMessageBox::Ok, parent);
  alert.setInformativeText(QString::fromUtf8(error.localizedRecoverySuggestion()));
  alert.setWindowModality(Qt::WindowModal);
  RunLoop::main().pushMode(RunLoop::kModalPanelMode);
  alert.exec();
  RunLoop::main().popMode();
}

void QtApplication::stop() { QCoreApplication::exit(0); }

}  // namespace platform::qt
