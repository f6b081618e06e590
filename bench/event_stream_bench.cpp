// Many files made in a watched folder within the latency: the stream must cost exactly one
// refresh, whatever the batch holds, and the list must be exact afterwards. 10,000 files
// stay within the kernel's queue when the loop reads as they come; made all at once, and
// at 100,000, the queue overflows and the batch asks for a rescan. Timed: the stream's
// reading and batching plus the one refresh (a scan of the folder); the file creation is
// not timed. The latency runs on a ManualClock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "keyboard_storage.h"
#include "platform/event_stream.h"
#include "testing/temp_dir.h"

using namespace platform;

namespace {

struct Refresh {
  QFKeyboardCollection* folder;
  int count = 0;
  std::chrono::steady_clock::duration spent{};
};

void refresh(const EventStream&, void* info, std::size_t, const void*,
             const EventStreamEventFlags[], const EventStreamEventId[]) {
  auto* target = static_cast<Refresh*>(info);
  auto start = std::chrono::steady_clock::now();
  ++target->count;
  target->folder->collection.clear();
  target->folder->readFolder();
  target->spent += std::chrono::steady_clock::now() - start;
}

void createFiles(const std::string& folder, int from, int to) {
  for (int i = from; i < to; ++i) {
    std::string path = folder + "/Layout " + std::to_string(i) + ".keylayout";
    close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

// range(0): files; range(1): files made between two reads of the loop (0: all at once).
void BM_FilesMadeWithinTheLatency(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const int step = state.range(1) ? static_cast<int>(state.range(1)) : files;
  int64_t refreshes = 0;
  std::chrono::duration<double, std::milli> refreshTime{};
  for (auto _ : state) {
    state.PauseTiming();
    auto clock = std::make_shared<ManualClock>();
    auto loop = std::make_unique<RunLoop>();
    loop->setClock(clock);
    auto dir = std::make_unique<testing_support::TempDir>();
    QFKeyboardCollection folder(Url::fileURLWithPath(dir->path(), true));
    Refresh target{&folder};
    EventStreamContext context{0, &target};
    auto stream =
        EventStream::create(refresh, &context, {dir->path()}, kEventStreamEventIdSinceNow, 2.0,
                            kEventStreamCreateFlagUsePlainTypes | kEventStreamCreateFlagIgnoreSelf);
    stream->scheduleWithRunLoop(*loop, RunLoop::kDefaultMode);
    stream->start();
    for (int made = 0; made < files; made += step) {
      createFiles(dir->path(), made, std::min(files, made + step));
      state.ResumeTiming();
      loop->performPending();
      state.PauseTiming();
    }
    state.ResumeTiming();
    loop->performPending();
    clock->advance(std::chrono::seconds(2));
    loop->performPending();
    state.PauseTiming();
    if (target.count != 1) state.SkipWithError("not exactly one refresh");
    if (folder.collection.size() != static_cast<std::size_t>(files)) {
      state.SkipWithError("the list is not exact");
    }
    refreshes += target.count;
    refreshTime += target.spent;
    stream.reset();
    loop.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.counters["refreshes"] =
      benchmark::Counter(static_cast<double>(refreshes), benchmark::Counter::kAvgIterations);
  // The part of the time that the refresh itself took; the rest is the stream's.
  state.counters["refresh_ms"] =
      benchmark::Counter(refreshTime.count(), benchmark::Counter::kAvgIterations);
}

// What the main thread spends taking down a running stream over three folders, as a
// change of the uninstalled folder and the window's closing do. Only stop() is timed.
void BM_StopARunningStream(benchmark::State& state) {
  RunLoop loop;
  testing_support::TempDir dir;
  std::vector<std::string> folders = {dir / "Documents", dir / "System", dir / "User"};
  for (const auto& folder : folders) testing_support::makeFolders(folder);
  Refresh target{nullptr};
  EventStreamContext context{0, &target};
  for (auto _ : state) {
    state.PauseTiming();
    auto stream =
        EventStream::create(refresh, &context, folders, kEventStreamEventIdSinceNow, 2.0,
                            kEventStreamCreateFlagUsePlainTypes | kEventStreamCreateFlagIgnoreSelf);
    stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
    if (!stream->start()) state.SkipWithError("the stream did not start");
    state.ResumeTiming();
    stream->stop();
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_StopARunningStream)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesMadeWithinTheLatency)
    ->Args({10000, 1000})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
