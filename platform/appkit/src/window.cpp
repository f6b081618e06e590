// Windows; see window.h.
#include "platform/window.h"

#include "platform/application.h"
#include "platform/view.h"
#include "platform/view_controller.h"

namespace platform {

// Joins a content view, a first responder and an undo manager in one window, and answers undo,
// redo and close actions that reach it along the responder chain. Showing and closing are guarded
// by visible_, so a repeated call runs no controller hook and tells the host nothing. The next
// responder is the application.
Window::Window() {
  registerMethod("undo:", [this](const Arguments&) { undoManager_.undo(); });
  registerMethod("redo:", [this](const Arguments&) { undoManager_.redo(); });
  registerMethod("performClose:", [this](const Arguments&) { close(); });
}

Window::~Window() {
  if (contentView_) contentView_->window_ = nullptr;
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
  if (contentView_) contentView_->window_ = nullptr;
  controller_ = std::move(controller);
  // This may load the view, so viewDidLoad can run before the view knows its window.
  contentView_ = controller_ ? controller_->view() : nullptr;
  if (contentView_) {
    // View::window() reads the topmost view, so the content view must have no superview.
    contentView_->removeFromSuperview();
    contentView_->window_ = this;
  }
  // The old first responder may belong to the content just replaced.
  firstResponder_ = this;
}

bool Window::makeFirstResponder(Responder* responder) {
  if (responder == nullptr) responder = this;
  if (responder == firstResponder_) return true;
  if (responder != this) {
    // A view must be in this window; a responder of another kind just has to accept the role.
    auto* view = dynamic_cast<View*>(responder);
    if (!responder->acceptsFirstResponder() || (view && view->window() != this)) return false;
  }
  firstResponder_ = responder;
  if (host_) host_->windowFirstResponderDidChange(*this);
  return true;
}

void Window::makeKeyAndOrderFront() {
  if (visible_) return;
  if (controller_) controller_->viewWillAppear();
  visible_ = true;
  if (host_) host_->windowDidOrderFront(*this);
}

void Window::close() {
  if (!visible_) return;
  visible_ = false;
  if (host_) host_->windowDidClose(*this);
  if (controller_) controller_->viewDidDisappear();
}

bool Window::validateMenuItem(MenuItem& item) {
  if (item.action() == "undo:") {
    // The title is set even when the item ends up disabled, so that no old action name stays on
    // it.
    item.setTitle(undoManager_.undoMenuItemTitle());
    return undoManager_.canUndo();
  }
  if (item.action() == "redo:") {
    item.setTitle(undoManager_.redoMenuItemTitle());
    return undoManager_.canRedo();
  }
  return true;
}

Responder* Window::nextResponder() const { return &Application::shared(); }

}  // namespace platform
