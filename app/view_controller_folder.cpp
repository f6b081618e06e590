// Choosing the uninstalled folder: an open panel as a sheet on the window, and, once the
// user confirms a folder, the change of folder, a new stream over the new set of folders
// and a refresh of the lists.
#include <functional>
#include <memory>

#include "platform/open_panel.h"
#include "platform/view.h"
#include "view_controller.h"

namespace {

constexpr const char* kFolderPanelMessage =
    "Select the folder where uninstalled keyboard layouts are kept";

// The panel's completion. It holds the panel and the controller, so that both live while
// the sheet shows; the panel lets it go once it has run.
std::function<void(long)> folderPanelCompletion(std::shared_ptr<platform::OpenPanel> panel,
                                                std::shared_ptr<QFViewController> controller) {
  return [panel = std::move(panel), controller = std::move(controller)](long response) {
    if (response != platform::kModalResponseOK) return;
    const std::optional<platform::Url>& chosen = panel->URL();
    if (!chosen) return;
    QFKeyboardStorage::keyboardStorage()->changeUninstalledFolder(*chosen);
    controller->setupMonitor();
    controller->startMonitor();
    controller->reloadTableData();
  };
}

}  // namespace

void QFViewController::registerFolderActions() {
  registerMethod("selectFolderWithSender:", [this](const platform::Arguments& arguments) {
    selectFolderWithSender(platform::senderArgument(arguments));
  });
}

void QFViewController::selectFolderWithSender(const std::shared_ptr<platform::Object>&) {
  selectUninstalledFolder();
}

void QFViewController::selectUninstalledFolder() {
  // A view in no window has nowhere to show the sheet: nothing is shown, nothing changes.
  platform::Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (window == nullptr) return;
  auto panel = platform::OpenPanel::openPanel();
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(false);
  panel->setMessage(kFolderPanelMessage);
  panel->setCanCreateDirectories(true);
  panel->setDirectoryURL(QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->folderURL);
  auto self = std::static_pointer_cast<QFViewController>(shared_from_this());
  panel->beginSheetModalForWindow(*window, folderPanelCompletion(panel, self));
}
