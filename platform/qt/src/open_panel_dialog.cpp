// The open panel's dialog; see open_panel_dialog.h.
#include "open_panel_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_manager.h"
#include "platform/path.h"
#include "window_widget.h"

namespace platform::qt {
namespace {

std::string bytesOf(const QString& text) {
  QByteArray encoded = QFile::encodeName(text);
  return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder itself when Qt can name it, else its nearest ancestor that Qt can name.
std::string nearestNameableFolder(std::string path) {
  while (bytesOf(qtPath(path)) != path && path != "/" && !path.empty()) {
    path = path::deletingLastPathComponent(path);
  }
  return path;
}

QWidget* widgetOf(const Window& window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* windowWidget = dynamic_cast<WindowWidget*>(widget);
    if (windowWidget && &windowWidget->window() == &window) return windowWidget;
  }
  return nullptr;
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
      setDirectory(qtPath(nearestNameableFolder(shown.directoryURL()->path())));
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

  // Qt's own dialog refuses a folder whose name is not UTF-8: the text it has names no
  // folder. The folder that the text stands for is taken instead.
  void accept() override {
    QStringList files = selectedFiles();
    if (fileMode() == QFileDialog::Directory && files.size() == 1 &&
        !QFileInfo::exists(files.front())) {
      std::string bytes = pathBytes(files.front());
      if (bytes != bytesOf(files.front()) && isFolder(bytes)) {
        chosen_ = bytes;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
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
    if (result == QDialog::Accepted) {
      std::string path = chosen_ ? *chosen_ : std::string();
      if (!chosen_ && !selectedFiles().isEmpty()) path = pathBytes(selectedFiles().front());
      if (!path.empty()) url = Url::fileURLWithPath(path, fileMode() == QFileDialog::Directory);
    }
    auto panel = std::exchange(panel_, nullptr);
    long response = result == QDialog::Accepted ? kModalResponseOK : kModalResponseCancel;
    if (panel) panel->endSheet(response, std::move(url));
    deleteLater();
  }

  std::shared_ptr<OpenPanel> panel_;
  QLabel* message_ = nullptr;
  std::optional<std::string> chosen_;
};

}  // namespace

void OpenPanelDialogs::beginSheet(const std::shared_ptr<OpenPanel>& panel, Window& window) {
  QWidget* parent = widgetOf(window);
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

std::string pathBytes(const QString& path) {
  std::string bytes = bytesOf(path);
  if (!path.contains(QChar::ReplacementCharacter) || exists(bytes)) return bytes;
  std::string found = path.startsWith('/') ? "/" : "";
  for (const QString& component : path.split('/', Qt::SkipEmptyParts)) {
    std::string name = bytesOf(component);
    if (component.contains(QChar::ReplacementCharacter)) {
      std::vector<std::string> matches;
      FileManager::defaultManager().visitContentsOfDirectory(Url::fileURLWithPath(found),
                                                             kDirectoryEnumerationNone, nullptr,
                                                             [&](std::string_view entry) {
                                                               if (qtPath(entry) == component)
                                                                 matches.emplace_back(entry);
                                                             });
      if (matches.size() == 1) name = matches.front();
    }
    found = path::appendingPathComponent(found, name);
  }
  return found;
}

}  // namespace platform::qt
