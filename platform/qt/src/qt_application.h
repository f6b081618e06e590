// The backend's application: loads the package's main interface, makes a widget for each
// of its windows, shows the windows meant to be visible, shows error alerts and open
// panels, and closes each undo group when the pass of the event loop that handles one
// user event ends, in the default mode only. Requires a QApplication.
#pragma once

#include <QMetaObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "open_panel_dialog.h"
#include "platform/application.h"
#include "platform/interface_file.h"

namespace platform {
class Bundle;
}

namespace platform::qt {

class WindowWidget;

class QtApplication : public ApplicationHost {
 public:
  QtApplication();
  ~QtApplication() override;

  // Loads the main interface file that `bundle`'s Info file names, connects the delegate
  // and main menu to the application, makes the windows' widgets, shows the windows that
  // are visible at launch and tells the delegate that launching has finished. False, with
  // *error set, when the Info or interface file cannot be read; nothing is shown then.
  bool launch(const Bundle& bundle, std::string* error);

  // The widget of `window`, or null.
  WindowWidget* widgetFor(const Window* window) const;

  // The standard error alert: a warning with the error's description and its recovery
  // suggestion, and one OK, modal on the window's widget; the run loop is in its modal
  // mode until the user dismisses it.
  void runErrorAlert(const Error& error, Window* window) override;
  void stop() override;

 private:
  std::optional<LoadedInterface> interface_;
  std::vector<std::unique_ptr<WindowWidget>> widgets_;
  class EventPassWatch;
  std::unique_ptr<EventPassWatch> passWatch_;
  QMetaObject::Connection passEnded_;
  OpenPanelDialogs openPanels_;
};

}  // namespace platform::qt
