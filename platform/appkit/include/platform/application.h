// The application object: its delegate, main menu and windows, the sending of actions
// along the responder chain, the standard error alert, and the application main function
// that starts it all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/responder.h"

namespace platform {

class Menu;
class Window;

// What the application tells its delegate.
struct Notification {
  std::string name;
  Object* object = nullptr;  // the application; not owned
};

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";

// The methods an application delegate may implement; the defaults are the platform's.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching(const Notification&) {}
  virtual void applicationWillTerminate(const Notification&) {}
  // Closing the last window ends the application when this says so. By default it does:
  // on these desktops the menu bar lives in the window, so once the last window is closed
  // nothing could reach the application any more (the platform it stands in for keeps it
  // running, reachable from its dock and menu bar).
  virtual bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
};

// The backend's side of the application. Not owned.
class ApplicationHost {
 public:
  virtual ~ApplicationHost() = default;
  // Shows `error` in a modal alert over `window` (or on its own) until the user closes it.
  virtual void runErrorAlert(const Error& error, Window* window) = 0;
  // Ends the event loop; the application main function then returns.
  virtual void stop() = 0;
};

class Application : public Responder {
 public:
  // The one application object of the process.
  static Application& shared();
  static std::shared_ptr<Application> sharedPointer();

  // The delegate; not owned (the main interface file's objects keep it).
  void setDelegate(const std::shared_ptr<Object>& delegate) { delegate_ = delegate; }
  std::shared_ptr<Object> delegate() const { return delegate_.lock(); }

  void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }
  const std::shared_ptr<Menu>& mainMenu() const { return mainMenu_; }

  // The windows, which the application keeps. The key window gets keys and actions first;
  // the backend reports which it is (the first window until then).
  void addWindow(std::shared_ptr<Window> window);
  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
  Window* keyWindow() const;
  void setKeyWindow(Window* window) { keyWindow_ = window; }

  // The object that gets `selector`: `target` when it answers it (null when it does not);
  // without a target, the first along the key window's responder chain from its first
  // responder, then the application, then its delegate; null when none answers.
  Object* targetForAction(std::string_view selector, const std::shared_ptr<Object>& target);
  // Sends `selector` with `sender` to the object targetForAction() finds. False when
  // there is none: nothing is sent.
  bool sendAction(std::string_view selector, const std::shared_ptr<Object>& target,
                  std::shared_ptr<Object> sender);

  // The standard error alert: shows the error's description modally over the key window,
  // and returns once the user has dismissed it. False (nothing shown) for a null error.
  // Without a backend or a test's presenter nothing is shown either.
  bool presentError(const ErrorPtr& error);
  // Makes presentError() hand its errors to `presenter` instead of showing them (tests
  // only); an empty function undoes it.
  void setErrorPresenterForTesting(std::function<void(const ErrorPtr&)> presenter);

  // Tells the delegate that the application has finished launching.
  void finishLaunching();
  // Tells the delegate that the application will terminate, then ends the event loop.
  // Also the action "terminate:".
  void terminate();
  // What the platform does at the end of each pass of the event loop: closes the undo
  // groups of the current event.
  void eventPassDidEnd();
  // Whether closing the last window ends the application (the delegate decides).
  bool shouldTerminateAfterLastWindowClosed();

  void setHost(ApplicationHost* host) { host_ = host; }

  // Forgets the delegate, menu, windows, host and presenter (tests only).
  void resetForTesting();

 private:
  Application();

  std::weak_ptr<Object> delegate_;
  std::shared_ptr<Menu> mainMenu_;
  std::vector<std::shared_ptr<Window>> windows_;
  Window* keyWindow_ = nullptr;
  ApplicationHost* host_ = nullptr;
  std::function<void(const ErrorPtr&)> presenter_;
};

// The application main function: loads the main interface file named by the package's
// Info file, connects its objects, shows its windows and runs the event loop until the
// application terminates. It does not return: it ends the process with status 0 after
// the application has terminated, and with status 1, after one line on standard error,
// when the application cannot start (no display, no readable interface file). Defined by
// the backend.
int ApplicationMain(int argc, char** argv);

}  // namespace platform
