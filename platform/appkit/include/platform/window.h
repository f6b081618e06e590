// Windows: a title, a content view managed by a view controller, the first responder
// (the view with the keyboard focus), an undo manager, and being on screen or not.
#pragma once

#include <memory>
#include <string>

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/responder.h"
#include "platform/undo_manager.h"

namespace platform {

class View;
class ViewController;
class Window;

// The backend's side of a window: told when the window goes on or off screen or its
// focus moves, so that the widgets follow. Not owned by the window.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void windowDidOrderFront(Window& window) = 0;
  virtual void windowDidClose(Window& window) = 0;
  virtual void windowFirstResponderDidChange(Window& window) = 0;
};

class Window : public Responder, public MenuItemValidation {
 public:
  Window();
  ~Window() override;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const Size& contentSize() const { return contentSize_; }
  void setContentSize(Size size) { contentSize_ = size; }

  // Makes the controller's view the window's content, loading the view (and so calling
  // the controller's viewDidLoad()) if it has not loaded yet. The window keeps both.
  void setContentViewController(std::shared_ptr<ViewController> controller);
  const std::shared_ptr<ViewController>& contentViewController() const { return controller_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }

  // The object that gets keys and actions first: the window itself until a view takes the
  // focus. Not owned.
  Responder* firstResponder() const { return firstResponder_; }
  // Gives the focus to `responder` (null: the window itself). False, and no change, when
  // the responder does not take the focus or is a view of another window.
  bool makeFirstResponder(Responder* responder);

  UndoManager& undoManager() { return undoManager_; }

  bool isVisible() const { return visible_; }
  // Puts the window on screen: the content controller's viewWillAppear() runs first.
  // Nothing when it is already there.
  void makeKeyAndOrderFront();
  // Takes the window off screen, then calls the content controller's viewDidDisappear().
  // The window and its objects stay, so it can come back. Nothing when it is not shown.
  void close();

  void setHost(WindowHost* host) { host_ = host; }

  // Answers undo:, redo: and performClose:; the first two are enabled when there is
  // something to undo or redo, and take the titles "Undo <name>" and "Redo <name>".
  bool validateMenuItem(MenuItem& item) override;

  // The application.
  Responder* nextResponder() const override;

 private:
  std::string title_;
  Size contentSize_{800, 500};
  std::shared_ptr<ViewController> controller_;
  std::shared_ptr<View> contentView_;
  Responder* firstResponder_ = this;
  UndoManager undoManager_;
  bool visible_ = false;
  WindowHost* host_ = nullptr;
};

}  // namespace platform
