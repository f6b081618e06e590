// The cost of a move: one rename within a file system, and the copy and removal of a whole
// collection across two (the memory file system and the temporary folder), against the
// same work done by hand with cp and rm for scale.
#include <benchmark/benchmark.h>

#include "platform/safe_move.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/tree.h"

namespace {

using testing_support::TempDir;

// A collection of `files` layouts of 4 KB each, in 10 subfolders.
void makeCollection(const std::string& at, int files) {
  for (int i = 0; i < files; ++i) {
    testing_support::writeFile(at + "/Contents/Resources/" + std::to_string(i % 10) + "/L" +
                                   std::to_string(i) + ".keylayout",
                               std::string(4096, 'k'));
  }
}

void BM_MoveWithinFileSystem(benchmark::State& state) {
  TempDir dir;
  makeCollection(dir / "A.bundle", static_cast<int>(state.range(0)));
  bool there = false;
  for (auto _ : state) {
    auto result = platform::safeMove(dir / (there ? "B.bundle" : "A.bundle"),
                                     dir / (there ? "A.bundle" : "B.bundle"));
    if (!result) state.SkipWithError("move failed");
    there = !there;
  }
}
BENCHMARK(BM_MoveWithinFileSystem)->Arg(100);

// Moves a collection of state.range(0) files back and forth between a temporary folder and
// one on another file system, each time with `move`.
template <typename Move>
void moveBackAndForthAcrossFileSystems(benchmark::State& state, Move move) {
  TempDir here;
  auto other = testing_support::otherDeviceThan(here.path());
  if (!other) {
    state.SkipWithError("needs /dev/shm on another device");
    return;
  }
  TempDir there(*other);
  makeCollection(here / "Set.bundle", static_cast<int>(state.range(0)));
  bool away = false;
  for (auto _ : state) {
    if (!move(away ? there / "Set.bundle" : here / "Set.bundle",
              away ? here / "Set.bundle" : there / "Set.bundle")) {
      state.SkipWithError("move failed");
    }
    away = !away;
  }
}

void BM_MoveAcrossFileSystems(benchmark::State& state) {
  moveBackAndForthAcrossFileSystems(state, [](const std::string& from, const std::string& to) {
    return static_cast<bool>(platform::safeMove(from, to));
  });
}
BENCHMARK(BM_MoveAcrossFileSystems)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// For scale: the same move by "cp -a" and "rm -r" (two processes, no safety).
void BM_CopyAndRemoveByHand(benchmark::State& state) {
  moveBackAndForthAcrossFileSystems(state, [](const std::string& from, const std::string& to) {
    return testing_support::runProgram({"cp", "-a", from, to}).status == 0 &&
           testing_support::runProgram({"rm", "-r", from}).status == 0;
  });
}
BENCHMARK(BM_CopyAndRemoveByHand)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
