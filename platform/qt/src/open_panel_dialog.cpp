// The open panel's dialog; see open_panel_dialog.h.
#include "open_panel_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <optional>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "qt_application.h"
#include "window_widget.h"

namespace platform::qt {
namespace {

std::string bytesOf(const QString& text) {
  QByteArray encoded = QFile::encodeName(text);
  return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

// The folder itself when it is one and Qt can name it, else its nearest ancestor that is.
// Told to open in a folder that is gone, Qt's dialog opens in the one it showed last, or
// in the process's current folder, where a Return would then choose that folder.
std::string nearestShowableFolder(std::string path) {
  auto showable = [](const std::string& folder) {
    struct stat info {};
    return bytesOf(qtPath(folder)) == folder && stat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
  };
  while (!showable(path) && path != "/" && !path.empty()) {
    path = path::deletingLastPathComponent(path);
  }
  return path;
}

class PanelDialog : public QFileDialog {
 public:
  PanelDialog(std::shared_ptr<OpenPanel> panel, QWidget* parent)
      : QFileDialog(parent), panel_(std::move(panel)) {
    const OpenPanel& shown = *panel_;
    if (shown.canChooseDirectories()) {
      setFileMode(QFileDialog::Directory);
      setOption(QFileDialog::ShowDirsOnly, !shown.canChooseFiles());
    } else {
      setFileMode(shown.allowsMultipleSelection() ? QFileDialog::ExistingFiles
                                                  : QFileDialog::ExistingFile);
    }
    setOption(QFileDialog::ReadOnly, !shown.canCreateDirectories());
    // The title carries the message too: a desktop's own chooser shows no label of ours.
    if (!shown.message().empty()) setWindowTitle(QString::fromStdString(shown.message()));
    if (shown.directoryURL()) {
      setDirectory(qtPath(nearestShowableFolder(shown.directoryURL()->path())));
    }
    connect(this, &QDialog::finished, this, [this](int result) { finish(result); });
  }

  ~PanelDialog() override {
    if (panel_) std::exchange(panel_, nullptr)->endSheet(kModalResponseCancel, std::nullopt);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    addMessageLabel();
    QFileDialog::showEvent(event);
  }

 private:
  // Puts the panel's message above everything else in Qt's own dialog. A desktop's chooser
  // has no layout of Qt's, and gets the message in its title only.
  void addMessageLabel() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr || message_ != nullptr || !panel_ || panel_->message().empty()) return;
    struct Placed {
      QLayoutItem* item;
      int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
      Placed each{};
      grid->getItemPosition(0, &each.row, &each.column, &each.rowSpan, &each.columnSpan);
      each.item = grid->takeAt(0);
      placed.push_back(each);
    }
    for (const Placed& each : placed) {
      grid->addItem(each.item, each.row + 1, each.column, each.rowSpan, each.columnSpan);
    }
    message_ = new QLabel(QString::fromStdString(panel_->message()), this);
    message_->setObjectName("panelMessage");
    message_->setWordWrap(true);
    grid->addWidget(message_, 0, 0, 1, grid->columnCount());
  }

  void finish(int result) {
    std::optional<Url> url;
    if (result == QDialog::Accepted && !selectedUrls().isEmpty()) {
      url = chosenFileURL(selectedUrls().front());
    }
    long response = result == QDialog::Accepted ? kModalResponseOK : kModalResponseCancel;
    if (auto panel = std::exchange(panel_, nullptr)) panel->endSheet(response, std::move(url));
    deleteLater();
  }

  std::shared_ptr<OpenPanel> panel_;
  QLabel* message_ = nullptr;
};

}  // namespace

void OpenPanelDialogs::beginSheet(const std::shared_ptr<OpenPanel>& panel, Window& window) {
  QWidget* parent = application_.widgetFor(&window);
  if (parent == nullptr) {
    QMetaObject::invokeMethod(
        qApp, [panel] { panel->endSheet(kModalResponseCancel, std::nullopt); },
        Qt::QueuedConnection);
    return;
  }
  auto* dialog = new PanelDialog(panel, parent);
  dialog->open();
}

QString qtPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::optional<Url> chosenFileURL(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  // The encoded form keeps the escapes of bytes that are not UTF-8; toLocalFile() would
  // turn them into U+FFFD.
  QByteArray encoded = url.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
  std::optional<Url> parsed =
      Url::fromString(std::string_view(encoded.constData(), encoded.size()));
  if (!parsed || !parsed->isFileURL()) return std::nullopt;
  return Url::fileURLWithPath(parsed->path(), true);
}

}  // namespace platform::qt
