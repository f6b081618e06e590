// The refresh of the lists against the scans it is made of: reloadTableData() over the
// three folders, with a layout selected in each list, against three bare scans
// (readFolder()) of the same folders, and against three plain readdir() passes. The
// uninstalled and current-user folders hold 10,000 layouts each in a temporary home; the
// all-users folder is the fixed system path, which a benchmark may not fill, so it is
// scanned as this machine has it (on both sides).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <memory>

#include "keyboard_storage.h"
#include "platform/process_info.h"
#include "platform/table_view.h"
#include "testing/temp_dir.h"
#include "view_controller.h"

namespace {

constexpr int kLayouts = 10000;

struct Setup {
  Setup() {
    platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    const char* kinds[] = {".keylayout", ".bundle", ".txt", ".keylayout"};
    const char* stems[] = {"German", "swiss", "Caf\xC3\xA9", "GREEK", "Layout"};
    for (const std::string& folder :
         {home.home() + "/Documents", home.home() + "/Library/Keyboard Layouts"}) {
      for (int i = 0, made = 0; made < kLayouts; ++i) {
        const char* kind = kinds[i % 4];
        std::string name =
            std::string(stems[i % 5]) + " " + std::to_string(i * 7919 % 99991) + kind;
        testing_support::writeFile(folder + "/" + name);
        made += kind[1] != 't';
      }
    }
    QFKeyboardStorage::resetSharedForTesting();
    controller = QFViewController::initWithNibName(std::nullopt, nullptr);
    for (auto* table : {&controller->uninstalledTable, &controller->allUsersTable,
                        &controller->currentUserTable}) {
      *table = std::make_shared<platform::TableView>();
      (*table)->setDataSource(controller);
    }
    controller->reloadTableData();
  }
  void selectMiddleRows() {
    for (auto* table : {controller->uninstalledTable.get(), controller->currentUserTable.get()}) {
      table->selectRowIndexes({table->numberOfRows() / 2 + 2}, false);  // a non-ASCII name
    }
  }
  std::vector<std::string> folders() const {
    auto storage = QFKeyboardStorage::keyboardStorage();
    return {storage->uninstalledKeyboards->folderURL.path(),
            storage->systemKeyboards->folderURL.path(), storage->userKeyboards->folderURL.path()};
  }

  testing_support::TemporaryHome home;
  std::shared_ptr<QFViewController> controller;
};

Setup& setup() {
  static Setup* shared = new Setup;  // kept for the whole run: the folders take a while
  return *shared;
}

void BM_ReloadTableData(benchmark::State& state) {
  Setup& s = setup();
  s.selectMiddleRows();
  for (auto _ : state) {
    s.controller->reloadTableData();
  }
  if (s.controller->uninstalledTable->selectedRow() < 0) state.SkipWithError("selection lost");
}

void BM_ThreeScans(benchmark::State& state) {
  setup();
  auto storage = QFKeyboardStorage::keyboardStorage();
  for (auto _ : state) {
    for (const auto& folder :
         {storage->uninstalledKeyboards, storage->systemKeyboards, storage->userKeyboards}) {
      folder->collection.clear();
      folder->readFolder();
    }
  }
}

void BM_ThreeBareReaddirs(benchmark::State& state) {
  Setup& s = setup();
  const auto folders = s.folders();
  for (auto _ : state) {
    size_t count = 0;
    for (const auto& folder : folders) {
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
      }
    }
    benchmark::DoNotOptimize(count);
  }
}

}  // namespace

BENCHMARK(BM_ReloadTableData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeScans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeBareReaddirs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
