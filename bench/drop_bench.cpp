// One drop of 1,000 layouts from the uninstalled list onto the current user's list, while
// both folders hold 10,000 more: from the drop to the reloaded lists (each item its own
// undoable move, one reload when the drop returns), against 1,000 bare renames of the same
// items followed by one reloadTableData(). The all-users folder is the fixed system path,
// which a benchmark may not fill, so it is scanned as this machine has it (on both sides).
// Between iterations the items are put back with the timer stopped.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>

#include "keyboard_storage.h"
#include "platform/dragging.h"
#include "platform/process_info.h"
#include "platform/table_view.h"
#include "platform/window.h"
#include "testing/temp_dir.h"
#include "view_controller.h"

namespace {

constexpr int kLayouts = 10000;
constexpr int kDropped = 1000;

struct Setup {
  Setup() {
    platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    const char* kinds[] = {".keylayout", ".bundle", ".keylayout"};
    for (const std::string& folder : {documents(), userLayouts()}) {
      for (int i = 0; i < kLayouts; ++i) {
        testing_support::writeFile(folder + "/Layout " + std::to_string(i * 7919 % 99991) +
                                   kinds[i % 3]);
      }
    }
    for (int i = 0; i < kDropped; ++i) {
      names.push_back("Dropped " + std::to_string(i) + kinds[i % 3]);
      testing_support::writeFile(documents() + "/" + names.back());
    }
    QFKeyboardStorage::resetSharedForTesting();
    controller = QFViewController::initWithNibName(std::nullopt, nullptr);
    for (auto* table : {&controller->uninstalledTable, &controller->allUsersTable,
                        &controller->currentUserTable}) {
      *table = std::make_shared<platform::TableView>();
      (*table)->setDataSource(controller);
    }
    window.setContentViewController(controller);  // the window's undo manager records the moves
    controller->reloadTableData();
  }

  std::string documents() const { return home.home() + "/Documents"; }
  std::string userLayouts() const { return home.home() + "/Library/Keyboard Layouts"; }

  // The drag of the dropped items' rows out of the uninstalled list.
  platform::DraggingInfo drag() {
    const auto& list = QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->collection;
    platform::IndexSet rows;
    for (size_t row = 0; row < list.size(); ++row) {
      if (list[row].fileName.starts_with("Dropped ")) rows.insert(static_cast<long>(row));
    }
    auto pasteboard = std::make_shared<platform::Pasteboard>();
    controller->writeRowsWithIndexes(*controller->uninstalledTable, rows, *pasteboard);
    return platform::DraggingInfo(pasteboard, controller->uninstalledTable,
                                  platform::kDragOperationEvery);
  }

  // Puts the dropped items back and forgets their undo entries.
  bool putBack() {
    bool whole = true;
    for (const std::string& name : names) {
      whole =
          rename((userLayouts() + "/" + name).c_str(), (documents() + "/" + name).c_str()) == 0 &&
          whole;
    }
    window.undoManager().removeAllActions();
    controller->reloadTableData();
    return whole;
  }

  testing_support::TemporaryHome home;
  std::vector<std::string> names;
  platform::Window window;
  std::shared_ptr<QFViewController> controller;
};

Setup& setup() {
  static Setup* shared = new Setup;  // kept for the whole run: the folders take a while
  return *shared;
}

void BM_DropOf1000Layouts(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    platform::DraggingInfo info = s.drag();
    state.ResumeTiming();
    bool taken = s.controller->acceptDrop(*s.controller->currentUserTable, info, 0,
                                          platform::kTableViewDropAbove);
    state.PauseTiming();
    if (!taken || s.controller->currentUserTable->numberOfRows() != kLayouts + kDropped) {
      state.SkipWithError("the drop did not move every layout");
    }
    if (!s.putBack()) state.SkipWithError("could not put the layouts back");
    state.ResumeTiming();
  }
}

void BM_1000RenamesAndOneReload(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    for (const std::string& name : s.names) {
      rename((s.documents() + "/" + name).c_str(), (s.userLayouts() + "/" + name).c_str());
    }
    s.controller->reloadTableData();
    state.PauseTiming();
    if (s.controller->currentUserTable->numberOfRows() != kLayouts + kDropped) {
      state.SkipWithError("the renames did not move every layout");
    }
    if (!s.putBack()) state.SkipWithError("could not put the layouts back");
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_DropOf1000Layouts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_1000RenamesAndOneReload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
