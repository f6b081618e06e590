// The open panel: the chooser in which the user picks a file or a folder, shown as a sheet
// on a window. The panel holds what the chooser offers (files, folders, a button for a new
// folder, a message, the folder it opens in) and, once the user has confirmed, the chosen
// item. The backend shows it; a test answers it in advance instead, so that nothing waits
// for a person.
//
// Unlike the platform's panel, it is never run on its own (only as a sheet), it knows one
// chosen item (no list of them) and it has no file-type filters or accessory views.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/url.h"

namespace platform {

class OpenPanel;
class Window;

// The user's answer to a panel.
inline constexpr long kModalResponseCancel = 0;
inline constexpr long kModalResponseOK = 1;

// The backend's side of the open panel. Not owned by the panels.
class OpenPanelHost {
 public:
  virtual ~OpenPanelHost() = default;
  // Shows `panel` as a chooser that is modal for `window` only and returns at once; the
  // application's other events, and the run loop in its current mode, go on meanwhile.
  // Later, exactly once, the host calls panel->endSheet() with the user's answer (Cancel
  // when the chooser goes away unanswered). It keeps the panel until then.
  virtual void beginSheet(const std::shared_ptr<OpenPanel>& panel, Window& window) = 0;
};

// How a test answers a panel instead of the user.
struct OpenPanelAnswer {
  long response = kModalResponseCancel;
  std::optional<Url> url;  // the chosen item
};

class OpenPanel : public Object {
 public:
  using CompletionHandler = std::function<void(long response)>;

  // A fresh panel with the platform's defaults: files may be chosen and folders not, no
  // message, no button for new folders, no folder to open in (the chooser then picks one),
  // one item at a time.
  static std::shared_ptr<OpenPanel> openPanel();

  bool canChooseFiles() const { return canChooseFiles_; }
  void setCanChooseFiles(bool on) { canChooseFiles_ = on; }
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool on) { canChooseDirectories_ = on; }
  // Whether the chooser offers to make a new folder.
  bool canCreateDirectories() const { return canCreateDirectories_; }
  void setCanCreateDirectories(bool on) { canCreateDirectories_ = on; }
  // Always off here: the chooser gives one item.
  bool allowsMultipleSelection() const { return false; }
  // The text shown in the chooser above its list; empty for none.
  const std::string& message() const { return message_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  // The folder the chooser opens in; none leaves the choice to the chooser.
  const std::optional<Url>& directoryURL() const { return directoryURL_; }
  void setDirectoryURL(std::optional<Url> url) { directoryURL_ = std::move(url); }

  // The item the user chose, once the panel has ended with OK; none before that, after
  // Cancel, and when the chooser gave no item.
  const std::optional<Url>& URL() const { return url_; }

  // Shows the panel as a sheet on `window` and returns at once. `completionHandler` runs
  // later on the main thread, never inside this call, with kModalResponseOK or
  // kModalResponseCancel; the panel keeps it until it has run and then lets it go. With
  // neither a backend nor a test's answer nothing is shown and the answer is Cancel, at
  // the next pass of the main run loop. A panel already showing ignores the call.
  void beginSheetModalForWindow(Window& window, CompletionHandler completionHandler);
  // True from beginSheetModalForWindow() until the answer has come.
  bool isShowing() const { return showing_; }

  // For the backend (and the test answer): ends the sheet with `response` and the chosen
  // item, then calls the completion handler once and releases it. The item is kept only
  // with OK. Does nothing when the panel is not showing.
  void endSheet(long response, std::optional<Url> url);

  // The backend that shows panels; null for none.
  static void setHost(OpenPanelHost* host);

  // Tests only: every panel shown from now on is not shown but gets the answer that
  // `answerer` gives for it, at the next pass of the main run loop in any mode. An empty
  // function undoes it.
  static void setAnswererForTesting(std::function<OpenPanelAnswer(const OpenPanel&)> answerer);

 private:
  OpenPanel() = default;

  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
  bool canCreateDirectories_ = false;
  std::string message_;
  std::optional<Url> directoryURL_;
  std::optional<Url> url_;
  bool showing_ = false;
  CompletionHandler completion_;
};

}  // namespace platform
