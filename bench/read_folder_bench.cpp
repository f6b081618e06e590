// The folder scan against a bare readdir of the same folder, at 1,000, 10,000 and 100,000
// entries. The ratio of the two at the same size is the figure that matters.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <map>
#include <memory>

#include "keyboard_storage.h"
#include "testing/temp_dir.h"

namespace {

// One folder per size, made once: names of mixed case and kind, some ignored, some not ASCII.
const std::string& folderWith(int64_t count) {
  static std::map<int64_t, std::unique_ptr<testing_support::TempDir>> folders;
  auto& dir = folders[count];
  if (!dir) {
    dir = std::make_unique<testing_support::TempDir>();
    const char* kinds[] = {".keylayout", ".bundle", ".txt", ".keylayout"};
    const char* stems[] = {"German", "swiss", "Caf\xC3\xA9", "GREEK", "Layout"};
    for (int64_t i = 0; i < count; ++i) {
      std::string name =
          std::string(stems[i % 5]) + " " + std::to_string(i * 7919 % count) + kinds[i % 4];
      testing_support::writeFile(*dir / name);
    }
  }
  return dir->path();
}

void BM_BareReaddir(benchmark::State& state) {
  const std::string& folder = folderWith(state.range(0));
  for (auto _ : state) {
    DIR* dir = opendir(folder.c_str());
    size_t count = 0;
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadFolder(benchmark::State& state) {
  QFKeyboardCollection collection(platform::Url::fileURLWithPath(folderWith(state.range(0)), true));
  for (auto _ : state) {
    collection.collection.clear();
    collection.readFolder();
    benchmark::DoNotOptimize(collection.collection.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_BareReaddir)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
