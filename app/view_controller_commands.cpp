// The three layout commands (uninstall, install for all users, install for the current
// user) and the menu validation that enables them only where they have a layout to act
// on. Both read the command template's rows in menu_items.h. A command checks its own
// inputs: it never relies on validation having disabled an item.
#include <memory>
#include <optional>
#include <string>

#include "menu_items.h"
#include "platform/window.h"
#include "view_controller.h"

namespace {

std::shared_ptr<QFKeyboardCollection> folderOf(LayoutList list) {
  auto storage = QFKeyboardStorage::keyboardStorage();
  switch (list) {
    case LayoutList::Uninstalled:
      return storage->uninstalledKeyboards;
    case LayoutList::AllUsers:
      return storage->systemKeyboards;
    case LayoutList::CurrentUser:
      return storage->userKeyboards;
  }
  return nullptr;
}

// The first responder of the window that holds the controller's view; null when the view
// is in no window.
const platform::Responder* focusOf(QFViewController& controller) {
  if (!controller.isViewLoaded()) return nullptr;
  platform::Window* window = controller.view()->window();
  return window ? window->firstResponder() : nullptr;
}

const platform::TableView* tableOf(const QFViewController& controller, LayoutList list) {
  switch (list) {
    case LayoutList::Uninstalled:
      return controller.uninstalledTable.get();
    case LayoutList::AllUsers:
      return controller.allUsersTable.get();
    case LayoutList::CurrentUser:
      return controller.currentUserTable.get();
  }
  return nullptr;
}

// The table and row that a command from `menu` acts on, or none.
struct Choice {
  const platform::TableView* table = nullptr;
  LayoutList list = LayoutList::Uninstalled;
  long row = -1;
};

std::optional<Choice> chooseSource(QFViewController& controller, const LayoutCommand& command,
                                   const platform::Menu& menu) {
  for (const CommandSource& source : {command.firstSource, command.secondSource}) {
    // An absent identifier is the empty text, which neither source identifier is.
    if (menu.identifier() == source.menuIdentifier) {
      const platform::TableView* table = tableOf(controller, source.list);
      return Choice{table, source.list, table ? table->clickedRow() : -1};
    }
  }
  if (menu.title() != fileMenuTitle) return std::nullopt;
  const platform::Responder* focus = focusOf(controller);
  for (const CommandSource& source : {command.firstSource, command.secondSource}) {
    const platform::TableView* table = tableOf(controller, source.list);
    if (table != nullptr && focus == table) return Choice{table, source.list, table->selectedRow()};
  }
  return std::nullopt;
}

void runCommand(QFViewController& controller, const LayoutCommand& command,
                const std::shared_ptr<platform::Object>& sender) {
  auto item = std::dynamic_pointer_cast<platform::MenuItem>(sender);
  if (!item || item->menu() == nullptr) return;
  std::optional<Choice> choice = chooseSource(controller, command, *item->menu());
  if (!choice || choice->table == nullptr || choice->row < 0) return;
  std::shared_ptr<QFKeyboardCollection> source = folderOf(choice->list);
  if (static_cast<size_t>(choice->row) >= source->collection.size()) return;
  const std::string fileName = source->collection[static_cast<size_t>(choice->row)].fileName;
  platform::Url from = source->folderURL.appendingPathComponent(fileName);
  platform::Url to = folderOf(command.destination)->folderURL.appendingPathComponent(fileName);
  controller.moveFileFrom(from, to, command.undoName, controller.finishMoveCompletion());
}

}  // namespace

void QFViewController::registerCommandMethods() {
  for (const LayoutCommand& command : layoutCommands) {
    registerMethod(command.selector, [this, &command](const platform::Arguments& arguments) {
      runCommand(*this, command, platform::senderArgument(arguments));
    });
  }
}

void QFViewController::uninstallKeyboardLayoutWithSender(
    const std::shared_ptr<platform::Object>& sender) {
  runCommand(*this, *layoutCommand(MenuItems::Uninstall), sender);
}

void QFViewController::installForAllUsersWithSender(
    const std::shared_ptr<platform::Object>& sender) {
  runCommand(*this, *layoutCommand(MenuItems::InstallForAllUsers), sender);
}

void QFViewController::installForCurrentUserWithSender(
    const std::shared_ptr<platform::Object>& sender) {
  runCommand(*this, *layoutCommand(MenuItems::InstallForCurrentUser), sender);
}

bool QFViewController::validateMenuItem(platform::MenuItem& item) {
  std::optional<MenuItems> kind = makeMenuItems(item.tag());
  if (!kind) return false;
  const LayoutCommand* command = layoutCommand(*kind);
  if (command == nullptr) return true;  // the choice of the uninstalled folder
  auto isSource = [&](LayoutList list) {
    return list == command->firstSource.list || list == command->secondSource.list;
  };
  for (LayoutList source : {command->firstSource.list, command->secondSource.list}) {
    const platform::TableView* table = tableOf(*this, source);
    if (table != nullptr && table->clickedRow() != -1) return true;
  }
  const platform::Responder* focus = focusOf(*this);
  for (LayoutList list : {LayoutList::Uninstalled, LayoutList::AllUsers, LayoutList::CurrentUser}) {
    const platform::TableView* table = tableOf(*this, list);
    if (!sameResponder(focus, table)) continue;
    // An absent table that matched an absent focus has nothing selected.
    return isSource(list) && table != nullptr && table->selectedRow() != -1;
  }
  return false;
}
