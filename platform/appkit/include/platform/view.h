// Views: a rectangle in a window that holds subviews, and the two simple views that table
// cells are made of, the text field and the image view.
//
// A view owns its subviews; the links up (superview, window, view controller) do not own.
// How a view is drawn is the backend's business: a view only says how its subviews are
// laid out (in a row, in a column, or by their frames).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/responder.h"

namespace platform {

class Image;
class Menu;
class ViewController;
class Window;

class View : public Responder {
 public:
  enum class Layout { Frames, Row, Column };

  View() = default;
  explicit View(Rect frame) : frame_(frame) {}
  ~View() override;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  const Rect& frame() const { return frame_; }
  void setFrame(Rect frame) { frame_ = frame; }

  // Adds `view` as the last subview, taking it from its old superview first.
  void addSubview(std::shared_ptr<View> view);
  // Takes this view out of its superview; the superview's reference goes, so the caller
  // keeps the view alive if it needs it.
  void removeFromSuperview();
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }

  // The window of the view hierarchy this view is in, or null.
  Window* window() const;

  // The context menu, or null.
  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

  // What assistive technologies call the view; empty when it has no name of its own.
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

  Layout layout() const { return layout_; }
  void setLayout(Layout layout) { layout_ = layout; }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing; }

  // The superview; for a view controller's view, the controller.
  Responder* nextResponder() const override;

 private:
  friend class ViewController;
  friend class Window;

  std::string identifier_;
  Rect frame_;
  std::vector<std::shared_ptr<View>> subviews_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;                  // set on a window's content view only
  ViewController* viewController_ = nullptr;  // set on a view controller's view only
  std::shared_ptr<Menu> menu_;
  std::string accessibilityLabel_;
  Layout layout_ = Layout::Frames;
  double spacing_ = 0;
};

// A line of text; the tables' name cells and the lists' headings.
class TextField : public View {
 public:
  using View::View;
  const std::string& stringValue() const { return stringValue_; }
  void setStringValue(std::string value) { stringValue_ = std::move(value); }
  bool isHeading() const { return heading_; }
  void setHeading(bool heading) { heading_ = heading; }

 private:
  std::string stringValue_;
  bool heading_ = false;
};

// Shows one image, or nothing when its image is null.
class ImageView : public View {
 public:
  using View::View;
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

 private:
  std::shared_ptr<Image> image_;
};

}  // namespace platform
