// View controllers: the object that manages one view and hears when it has loaded, is
// about to appear and has disappeared. Subclasses are made by class name from the main
// interface file, through their coder initialiser.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/responder.h"

namespace platform {

class Bundle;
class UndoManager;
class View;
class Window;

// One object's entry in the main interface file, as its initialiser reads it: the entry's
// text attributes, the objects built from its children (its view under "view"), and
// whether the entry could be read at all.
class Coder {
 public:
  std::optional<std::string> decodeString(std::string_view key) const;
  std::shared_ptr<Object> decodeObject(std::string_view key) const;
  bool hasFailed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

  void encodeString(std::string key, std::string value);
  void encodeObject(std::string key, std::shared_ptr<Object> object);
  void failWithError(std::string reason) { failure_ = std::move(reason); }

 private:
  std::map<std::string, std::string, std::less<>> strings_;
  std::map<std::string, std::shared_ptr<Object>, std::less<>> objects_;
  std::string failure_;
};

class ViewController : public Responder {
 public:
  ~ViewController() override;

  // The view, loaded (and viewDidLoad() called) on first use.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Makes `view` the controller's view without loading; viewDidLoad() is not called.
  void setView(std::shared_ptr<View> view);

  const std::optional<std::string>& nibName() const { return nibName_; }
  const std::string& title() const { return title_; }

  // Hooks: after the view has loaded, before it comes on screen, after it has left it.
  // The base versions do nothing; overrides call them first.
  virtual void viewDidLoad() {}
  virtual void viewWillAppear() {}
  virtual void viewDidDisappear() {}

  // The undo manager of the view's window, or null when the view is in no window.
  UndoManager* undoManager() const;

  // The view's superview; for a window's content view, the window.
  Responder* nextResponder() const override;

 protected:
  ViewController() = default;

  // The base initialisers. initWithCoder() takes the entry's view and title, and fails
  // (false) when the coder could not read the entry, where the platform's initialiser
  // gives nil. initWithNibName() keeps the name; it does not fail.
  bool initWithCoder(const Coder& coder);
  bool initWithNibName(std::optional<std::string> nibName, const Bundle* bundle);

  // Makes the view: the one from the coder, else an empty view (where the platform would
  // look for a nib file of the controller's nib name).
  virtual void loadView();

 private:
  std::shared_ptr<View> view_;
  std::shared_ptr<View> decodedView_;
  std::optional<std::string> nibName_;
  std::string title_;
};

}  // namespace platform
