// The application object; see application.h.
#include "platform/application.h"

#include "platform/menu.h"
#include "platform/window.h"

namespace platform {

// Runs the application's single shared object: it finds the receiver of an action, shows errors,
// and passes launch and quit on to the delegate. sendAction() asks targetForAction() for the
// receiver, which looks along the key window's responders first, then at the application, then at
// the delegate. Registering "terminate:" here lets an action reach terminate() by that same path.
Application::Application() {
  registerMethod("terminate:", [this](const Arguments&) { terminate(); });
}

std::shared_ptr<Application> Application::sharedPointer() {
  static std::shared_ptr<Application> application(new Application());
  return application;
}

Application& Application::shared() { return *sharedPointer(); }

void Application::addWindow(std::shared_ptr<Window> window) {
  if (window) windows_.push_back(std::move(window));
}

// Falls back to the first window added, so null means that there are no windows at all.
Window* Application::keyWindow() const {
  if (keyWindow_ != nullptr) return keyWindow_;
  return windows_.empty() ? nullptr : windows_.front().get();
}

Object* Application::targetForAction(std::string_view selector,
                                     const std::shared_ptr<Object>& target) {
  // A given target is final: when it does not respond, the action has no receiver and the
  // responders are not tried.
  if (target) return target->respondsToSelector(selector) ? target.get() : nullptr;
  if (Window* window = keyWindow()) {
    if (Responder* responder = window->firstResponder()->responderForSelector(selector)) {
      return responder;
    }
  }
  if (respondsToSelector(selector)) return this;
  auto appDelegate = delegate();
  if (appDelegate && appDelegate->respondsToSelector(selector)) return appDelegate.get();
  return nullptr;
}

bool Application::sendAction(std::string_view selector, const std::shared_ptr<Object>& target,
                             std::shared_ptr<Object> sender) {
  Object* receiver = targetForAction(selector, target);
  if (receiver == nullptr) return false;
  return receiver->perform(selector, {std::move(sender)});
}

bool Application::presentError(const ErrorPtr& error) {
  if (!error) return false;
  if (presenter_) {
    // A presenter takes the place of the host's alert; with neither, nothing is shown.
    presenter_(error);
  } else if (host_) {
    host_->runErrorAlert(*error, keyWindow());
  }
  return false;  // no recovery was attempted
}

void Application::setErrorPresenterForTesting(std::function<void(const ErrorPtr&)> presenter) {
  presenter_ = std::move(presenter);
}

void Application::finishLaunching() {
  auto object = delegate();
  if (auto* appDelegate = dynamic_cast<ApplicationDelegate*>(object.get())) {
    appDelegate->applicationDidFinishLaunching({kApplicationDidFinishLaunchingNotification, this});
  }
}

void Application::terminate() {
  auto object = delegate();
  // The delegate hears of the end before the host is stopped. A null delegate, or one of another
  // type, gives null here and is skipped.
  if (auto* appDelegate = dynamic_cast<ApplicationDelegate*>(object.get())) {
    appDelegate->applicationWillTerminate({kApplicationWillTerminateNotification, this});
  }
  if (host_) host_->stop();
}

void Application::eventPassDidEnd() {
  for (auto& window : windows_) window->undoManager().endEventGroup();
}

bool Application::shouldTerminateAfterLastWindowClosed() {
  auto object = delegate();
  auto* appDelegate = dynamic_cast<ApplicationDelegate*>(object.get());
  return appDelegate != nullptr && appDelegate->applicationShouldTerminateAfterLastWindowClosed();
}

void Application::resetForTesting() {
  // Only the state goes; the shared object and its "terminate:" method stay for the next test.
  delegate_.reset();
  mainMenu_.reset();
  windows_.clear();
  keyWindow_ = nullptr;
  host_ = nullptr;
  presenter_ = nullptr;
}

}  // namespace platform
