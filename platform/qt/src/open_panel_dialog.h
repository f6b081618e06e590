// The open panel on Qt: each panel becomes a QFileDialog that is modal for its window only
// (opened with open(), so no nested event loop runs and the run loop stays in its mode),
// with the panel's message shown in it. Where the desktop provides a chooser of its own
// (a portal or a platform theme), Qt shows that one; otherwise Qt's own dialog, which also
// gets the message as a label. Qt's own dialog does not list names that are not UTF-8;
// a desktop's chooser may, and its answer keeps their bytes (see chosenFileURL()).
#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/open_panel.h"

namespace platform::qt {

class QtApplication;

class OpenPanelDialogs : public OpenPanelHost {
 public:
  // Opens panels on the widgets of `application`'s windows, which outlives this.
  explicit OpenPanelDialogs(const QtApplication& application) : application_(application) {}

  // Opens a dialog for `panel` on the widget of `window` and returns at once; the panel
  // ends when the dialog is finished (OK when accepted) or destroyed unanswered (Cancel).
  // A window without a widget gets Cancel from the event loop.
  void beginSheet(const std::shared_ptr<OpenPanel>& panel, Window& window) override;

 private:
  const QtApplication& application_;
};

// A path as Qt shows it. Qt decodes file names as UTF-8, so bytes that are not UTF-8
// become U+FFFD and the text no longer names the item.
QString qtPath(std::string_view path);

// The folder a chooser gave as `url`, as a file URL with the path's exact bytes, also
// those that are not UTF-8 (which a desktop's chooser passes percent-encoded); none for a
// URL that is not a local file.
std::optional<Url> chosenFileURL(const QUrl& url);

}  // namespace platform::qt
