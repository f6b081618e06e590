// A layout command from the click to the reloaded lists, against what it cannot do
// without: one bare rename of the item plus one reloadTableData() of the same folders.
// Each of the three folders holds 10,000 layouts (the all-users one in a temporary folder
// in place of the system path). Both sides move the same layout back and forth between
// the uninstalled and the current user's folder; the command's side goes through the
// context menu's item, its validation, the undo registration and the move operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "keyboard_storage.h"
#include "menu_items.h"
#include "platform/application.h"
#include "platform/menu.h"
#include "platform/process_info.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "platform/window.h"
#include "testing/temp_dir.h"
#include "view_controller.h"

namespace {

constexpr int kLayouts = 10000;
const char* const kMoved = "Layout 5001.keylayout";

struct Setup {
  Setup() {
    platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    for (const std::string& folder : {documents(), userLayouts(), allUsers()}) {
      for (int i = 0; i < kLayouts; ++i) {
        std::string name = "Layout " + std::to_string(i) + (i % 10 == 0 ? ".bundle" : ".keylayout");
        if (folder != documents() && name == kMoved) name = "Other 5001.keylayout";
        testing_support::writeFile(folder + "/" + name);
      }
    }
    QFKeyboardStorage::setSystemFolderForTesting(allUsers());
    QFKeyboardStorage::resetSharedForTesting();
    controller = QFViewController::initWithNibName(std::nullopt, nullptr);
    const char* identifiers[] = {uninstalledMenuID, allUsersMenuID, currentUserMenuID};
    std::shared_ptr<platform::TableView>* tables[] = {
        &controller->uninstalledTable, &controller->allUsersTable, &controller->currentUserTable};
    for (int i = 0; i < 3; ++i) {
      *tables[i] = std::make_shared<platform::TableView>();
      (*tables[i])->setDataSource(controller);
      auto menu = std::make_shared<platform::Menu>();
      menu->setIdentifier(identifiers[i]);
      for (const LayoutCommand& command : layoutCommands) {
        auto item =
            std::make_shared<platform::MenuItem>("", command.selector, rawValue(command.item));
        item->setTarget(controller);
        menu->addItem(item);
      }
      (*tables[i])->setMenu(menu);
      controller->view()->addSubview(*tables[i]);
    }
    window->setContentViewController(controller);
    platform::Application::shared().addWindow(window);
    controller->reloadTableData();
  }

  std::string documents() const { return home.home() + "/Documents"; }
  std::string userLayouts() const { return home.home() + "/Library/Keyboard Layouts"; }
  std::string allUsers() const { return home.root() / "all users"; }

  // The row of the moved layout in `table`'s list, -1 when it is not there.
  long rowOfMoved(const platform::TableView& table) const {
    auto folder = controller->keyboardFolder(&table);
    auto& list = folder->collection;
    auto found = std::find_if(list.begin(), list.end(),
                              [](const auto& entry) { return entry.fileName == kMoved; });
    return found == list.end() ? -1 : static_cast<long>(found - list.begin());
  }

  testing_support::TemporaryHome home;
  std::shared_ptr<QFViewController> controller;
  std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
};

Setup& setup() {
  static Setup* shared = new Setup;  // kept for the whole run: the folders take a while
  return *shared;
}

// Right-click on the moved layout's row, then the command of `item` from that table's
// context menu.
bool clickCommand(Setup& s, platform::TableView& table, MenuItems item) {
  long row = s.rowOfMoved(table);
  if (row < 0) return false;
  table.setClickedRow(row);
  bool sent = platform::Menu::performActionForItem(table.menu()->itemWithTag(rawValue(item)));
  table.setClickedRow(-1);
  platform::Application::shared().eventPassDidEnd();
  return sent;
}

void BM_CommandToReloadedLists(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    bool forth = clickCommand(s, *s.controller->uninstalledTable, MenuItems::InstallForCurrentUser);
    bool back = clickCommand(s, *s.controller->currentUserTable, MenuItems::Uninstall);
    if (!forth || !back) state.SkipWithError("the layout did not move");
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_RenameAndReloadTableData(benchmark::State& state) {
  Setup& s = setup();
  const std::string uninstalled = s.documents() + "/" + kMoved;
  const std::string installed = s.userLayouts() + "/" + kMoved;
  for (auto _ : state) {
    bool forth = std::rename(uninstalled.c_str(), installed.c_str()) == 0;
    s.controller->reloadTableData();
    bool back = std::rename(installed.c_str(), uninstalled.c_str()) == 0;
    s.controller->reloadTableData();
    if (!forth || !back) state.SkipWithError("the layout did not move");
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_RenameAndReloadTableData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandToReloadedLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameAndReloadTableData)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
