// The window controller's set-up and its table-to-folder mapping; see view_controller.h.
#include "view_controller.h"

#include "platform/class_registry.h"

namespace {

// Runs during static initialisation, so the class registry can make the controller by name from a
// coder. Creation runs the constructor, which registers the outlets, and then the base
// initialiser; viewDidLoad() and keyboardFolder() rely on the table pointers those outlets fill.
const bool registered =
    platform::registerClass("QFViewController", [](const platform::Coder& coder) {
      return std::static_pointer_cast<platform::Object>(QFViewController::initWithCoder(coder));
    });

}  // namespace

QFViewController::QFViewController() {
  registerOutlet("uninstalledTable", [this](std::shared_ptr<platform::Object> table) {
    uninstalledTable = std::dynamic_pointer_cast<platform::TableView>(table);
  });
  registerOutlet("allUsersTable", [this](std::shared_ptr<platform::Object> table) {
    allUsersTable = std::dynamic_pointer_cast<platform::TableView>(table);
  });
  registerOutlet("currentUserTable", [this](std::shared_ptr<platform::Object> table) {
    currentUserTable = std::dynamic_pointer_cast<platform::TableView>(table);
  });
  registerMoveMethods();
  registerCommandMethods();
  registerFolderActions();
}

std::shared_ptr<QFViewController> QFViewController::initWithCoder(const platform::Coder& coder) {
  // Plain new, because std::make_shared cannot reach the private constructor.
  std::shared_ptr<QFViewController> controller(new QFViewController());
  // The qualified name picks the base member, which the static function of the same name hides; on
  // failure the new controller is released on return.
  if (!controller->ViewController::initWithCoder(coder)) return nullptr;
  return controller;
}

std::shared_ptr<QFViewController> QFViewController::initWithNibName(
    std::optional<std::string> nibName, const platform::Bundle* bundle) {
  std::shared_ptr<QFViewController> controller(new QFViewController());
  if (!controller->ViewController::initWithNibName(std::move(nibName), bundle)) return nullptr;
  return controller;
}

void QFViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  const std::shared_ptr<platform::TableView>* tables[] = {&uninstalledTable, &allUsersTable,
                                                          &currentUserTable};
  for (auto* table : tables) {
    // An unconnected table is null and is skipped.
    if (*table) (*table)->registerForDraggedTypes({platform::kTypeURL});
  }
  for (auto* table : tables) {
    if (*table) (*table)->setDraggingSourceOperationMask(platform::kDragOperationMove, false);
  }
  // Only creates the stream; viewWillAppear() starts it.
  setupMonitor();
}

std::shared_ptr<QFKeyboardCollection> QFViewController::keyboardFolder(
    const platform::TableView* tableView) const {
  // Must come first: an unconnected outlet's get() is null too, so a null tableView would match it
  // and be given a folder.
  if (tableView == nullptr) return nullptr;
  if (tableView == uninstalledTable.get()) {
    return QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards;
  }
  if (tableView == allUsersTable.get())
    return QFKeyboardStorage::keyboardStorage()->systemKeyboards;
  if (tableView == currentUserTable.get())
    return QFKeyboardStorage::keyboardStorage()->userKeyboards;
  // The data source methods answer this null with zero rows, no value or no view.
  return nullptr;
}
