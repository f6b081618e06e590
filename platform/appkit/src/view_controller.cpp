// View controllers and their coder; see view_controller.h.
#include "platform/view_controller.h"

#include "platform/view.h"
#include "platform/window.h"

namespace platform {

// Stores named strings and objects in a coder, and gives a controller its view on first use.
// initWithCoder keeps the object under "view" aside; the first call to view() runs loadView, which
// passes that view or an empty one to setView, and then viewDidLoad. setView keeps the links
// between view and controller in step.
std::optional<std::string> Coder::decodeString(std::string_view key) const {
  auto found = strings_.find(key);
  if (found == strings_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<Object> Coder::decodeObject(std::string_view key) const {
  auto found = objects_.find(key);
  return found == objects_.end() ? nullptr : found->second;
}

void Coder::encodeString(std::string key, std::string value) {
  strings_[std::move(key)] = std::move(value);
}

void Coder::encodeObject(std::string key, std::shared_ptr<Object> object) {
  objects_[std::move(key)] = std::move(object);
}

ViewController::~ViewController() {
  // The view may outlive this controller, or may by now belong to another one whose link must
  // stay.
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
}

bool ViewController::initWithCoder(const Coder& coder) {
  if (coder.hasFailed()) return false;
  // A missing object, or one that is not a view, leaves this null, and loadView then makes an
  // empty view.
  decodedView_ = std::dynamic_pointer_cast<View>(coder.decodeObject("view"));
  title_ = coder.decodeString("title").value_or("");
  return true;
}

bool ViewController::initWithNibName(std::optional<std::string> nibName, const Bundle*) {
  nibName_ = std::move(nibName);
  return true;
}

void ViewController::loadView() {
  setView(decodedView_ ? std::move(decodedView_) : std::make_shared<View>());
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    // An overriding loadView may set no view; this keeps the result of view() from being null.
    if (!view_) setView(std::make_shared<View>());
    // Runs after view_ is set, so a viewDidLoad that calls view() does not start loading again.
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->viewController_ = this;
}

UndoManager* ViewController::undoManager() const {
  Window* window = view_ ? view_->window() : nullptr;
  return window ? &window->undoManager() : nullptr;
}

Responder* ViewController::nextResponder() const {
  if (!view_) return nullptr;
  // The controller comes right after its own view in the chain, so it goes on to what lies above
  // that view: the superview, or the window for a root view.
  if (view_->superview_ != nullptr) return view_->superview_;
  return view_->window_;
}

}  // namespace platform
