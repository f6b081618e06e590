// Views; see view.h.
#include "platform/view.h"

#include <algorithm>

#include "platform/view_controller.h"

namespace platform {

// Keeps the tree of views. A parent owns its subviews, and each points back with a raw pointer
// that is cleared when the parent dies or the view is removed. The window and the next responder
// are found by going up; a view's controller comes before its superview in the responder chain.
View::~View() {
  for (auto& subview : subviews_) subview->superview_ = nullptr;
}

void View::addSubview(std::shared_ptr<View> view) {
  if (!view || view.get() == this) return;
  // Leaves the old parent first, so that a view is never listed under two parents.
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(std::move(view));
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (parent == nullptr) return;
  superview_ = nullptr;
  auto& siblings = parent->subviews_;
  auto found =
      std::find_if(siblings.begin(), siblings.end(),
                   [this](const std::shared_ptr<View>& view) { return view.get() == this; });
  if (found != siblings.end()) siblings.erase(found);  // may destroy this view
}

Window* View::window() const {
  const View* view = this;
  while (view->superview_ != nullptr) view = view->superview_;
  // The window is read from the topmost view alone, so moving a subtree needs no update below its
  // root.
  return view->window_;
}

Responder* View::nextResponder() const {
  if (viewController_ != nullptr) return viewController_;
  return superview_;
}

}  // namespace platform
