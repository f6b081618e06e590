// Start-up to the first painted window, on Qt's offscreen platform, in one run:
// - a bare Qt window with three empty table views;
// - the same bare window that first scans three folders of 10,000 layouts each with
//   readFolder() and sets up the watches on the application's three folders: the least that
//   Quillfold with full folders can cost;
// - Quillfold with empty folders, and with 10,000 layouts in each folder.
// Each start-up runs in a fresh child process, all of them in the same temporary home, from
// before the QApplication is made until every list has painted once; the child reports
// that time and its peak resident memory. The four start-ups take turns, twenty rounds of
// them; the figures are the medians, and the Quillfold ones also as ratios to the bare
// window and to the bare window with the scans and watches.
//
// The all-users folder is a fixed system path that a benchmark may not fill: its 10,000
// layouts are scanned from a temporary folder into the storage's all-users list, inside
// the timed start-up, which is the same work the storage does for that folder.
//
// The start-ups run on one processor (the one the benchmark starts on, unless the caller
// chose a set). `startup_bench --once=bare|reference|empty|full` runs one start-up in this
// process, for a profiler.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "keyboard_storage.h"
#include "platform/bundle.h"
#include "platform/event_stream.h"
#include "platform/image.h"
#include "platform/process_info.h"
#include "qt_application.h"
#include "run_loop_host.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLayouts = 10000;

struct Result {
  double seconds = 0;
  long peakKilobytes = 0;
};

// When the start-up began and when every list had painted, in the child.
Clock::time_point started;
Clock::time_point painted;

// Counts the first paint of each watched widget; once all have painted, notes the time and
// stops the event loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(int widgets) : remaining_(widgets) {}
  void watch(QWidget* widget) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      object->removeEventFilter(this);
      // After the paint itself and the flush of the window: the event is handled once this
      // filter returns.
      if (--remaining_ == 0) {
        QMetaObject::invokeMethod(
            qApp,
            [] {
              painted = Clock::now();
              QCoreApplication::quit();
            },
            Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  int remaining_;
};

void makeLayouts(const std::string& folder, int count) {
  testing_support::makeFolders(folder);
  for (int i = 0; i < count; ++i) {
    std::string name = "Layout " + std::to_string(i) + (i % 10 == 0 ? ".bundle" : ".keylayout");
    testing_support::writeFile(folder + "/" + name);
  }
}

struct Folders {
  explicit Folders(int count) {
    makeLayouts(uninstalled(), count);
    makeLayouts(currentUser(), count);
    makeLayouts(allUsers(), count);
    testing_support::makeFolders(root.path() + "/config");
  }
  std::string uninstalled() const { return root.path() + "/home/Documents"; }
  std::string currentUser() const { return root.path() + "/home/Library/Keyboard Layouts"; }
  std::string allUsers() const { return root.path() + "/all users"; }
  testing_support::TempDir root;
};

// The folders and the home of the next start-up.
const Folders* folders = nullptr;

void useTemporaryHome() {
  const std::string& root = folders->root.path();
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
}

int bareWindow(int argc, char** argv, bool scansAndWatches) {
  useTemporaryHome();
  QApplication application(argc, argv);
  std::vector<std::unique_ptr<QFKeyboardCollection>> scanned;
  std::shared_ptr<platform::EventStream> stream;
  if (scansAndWatches) {
    for (const std::string& folder :
         {folders->uninstalled(), folders->allUsers(), folders->currentUser()}) {
      scanned.push_back(
          std::make_unique<QFKeyboardCollection>(platform::Url::fileURLWithPath(folder, true)));
    }
    platform::qt::hostMainRunLoop();
    platform::EventStreamContext context{0, nullptr};
    stream = platform::EventStream::create(
        [](const platform::EventStream&, void*, std::size_t, const void*,
           const platform::EventStreamEventFlags[], const platform::EventStreamEventId[]) {},
        &context, {folders->uninstalled(), systemLayoutsPath, folders->currentUser()},
        platform::kEventStreamEventIdSinceNow, 2.0,
        platform::kEventStreamCreateFlagUsePlainTypes | platform::kEventStreamCreateFlagIgnoreSelf);
    stream->scheduleWithRunLoop(platform::RunLoop::main(), platform::RunLoop::kDefaultMode);
    if (!stream->start()) return 2;
  }
  QMainWindow window;
  auto* content = new QWidget(&window);
  auto* row = new QHBoxLayout(content);
  FirstPaint firstPaint(3);
  for (int i = 0; i < 3; ++i) {
    auto* table = new QTableView(content);
    table->setModel(new QStandardItemModel(0, 2, table));
    row->addWidget(table);
    firstPaint.watch(table->viewport());
  }
  window.setCentralWidget(content);
  window.resize(960, 560);
  window.show();
  return QApplication::exec();
}

int bare(int argc, char** argv) { return bareWindow(argc, argv, false); }
int reference(int argc, char** argv) { return bareWindow(argc, argv, true); }

int quillfold(int argc, char** argv) {
  useTemporaryHome();
  platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::qt::hostMainRunLoop();
  platform::Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  platform::Image::setBundleForTesting(&bundle);

  auto storage = QFKeyboardStorage::keyboardStorage();
  QFKeyboardCollection allUsers(platform::Url::fileURLWithPath(folders->allUsers(), true));
  storage->systemKeyboards->collection = std::move(allUsers.collection);

  platform::qt::QtApplication host;
  std::string error;
  if (!host.launch(bundle, &error)) return 2;
  FirstPaint firstPaint(3);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QTableView* table : top->findChildren<QTableView*>()) firstPaint.watch(table->viewport());
  }
  return QApplication::exec();
}

// Runs `body` in a child process and gives its time to the first paint and its peak memory.
Result inChild(int (*body)(int, char**)) {
  int pipe_[2];
  if (pipe(pipe_) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(pipe_[0]);
    started = Clock::now();
    static char name[] = "startup_bench";
    static char* argv[] = {name, nullptr};
    int status = body(1, argv);
    Result result;
    result.seconds = std::chrono::duration<double>(painted - started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakKilobytes = usage.ru_maxrss;
    if (write(pipe_[1], &result, sizeof result) != sizeof result) status = 3;
    _exit(status);
  }
  close(pipe_[1]);
  Result result;
  ssize_t got = read(pipe_[0], &result, sizeof result);
  close(pipe_[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) result.seconds = -1;
  return result;
}

// The start-ups that the benchmarks report, in the order of a round.
enum Variant { kBare, kReference, kEmpty, kFull, kVariants };

struct Samples {
  std::vector<double> seconds;
  long peakKilobytes = 0;
  bool failed = false;
  double median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    if (n == 0) return 0;
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double peakMegabytes() const { return static_cast<double>(peakKilobytes) / 1024.0; }
};

constexpr int kRounds = 20;

const Folders& emptyFolders() {
  static const Folders empty(0);
  return empty;
}
const Folders& fullFolders() {
  static const Folders full(kLayouts);
  return full;
}

// Every start-up, measured once on the first call: the variants take turns, round after
// round, so that whatever else the machine does falls on all of them alike and the ratios
// hold within the run.
const std::vector<Samples>& samples() {
  static const std::vector<Samples> all = [] {
    struct {
      int (*body)(int, char**);
      const Folders& (*layouts)();
    } variants[kVariants] = {{bare, emptyFolders},
                             {reference, fullFolders},
                             {quillfold, emptyFolders},
                             {quillfold, fullFolders}};
    std::vector<Samples> measured(kVariants);
    for (int round = 0; round < kRounds; ++round) {
      for (int variant = 0; variant < kVariants; ++variant) {
        folders = &variants[variant].layouts();
        Result result = inChild(variants[variant].body);
        Samples& into = measured[variant];
        into.failed = into.failed || result.seconds <= 0;
        into.seconds.push_back(result.seconds);
        into.peakKilobytes = std::max(into.peakKilobytes, result.peakKilobytes);
      }
    }
    return measured;
  }();
  return all;
}

// Reports `variant`'s start-ups, and with a base its ratio `ratioName` to that base and its
// peak memory above the bare window.
void report(benchmark::State& state, Variant variant, Variant base = kVariants,
            const char* ratioName = nullptr) {
  const Samples& own = samples()[variant];
  if (own.failed) {
    state.SkipWithError("the start-up failed");
    return;
  }
  size_t next = 0;
  for (auto _ : state) state.SetIterationTime(own.seconds[next++ % own.seconds.size()]);
  state.counters["median_ms"] = own.median() * 1e3;
  state.counters["peak_MB"] = own.peakMegabytes();
  if (base == kVariants || samples()[base].failed) return;
  state.counters[ratioName] = own.median() / samples()[base].median();
  state.counters["MB_over_bare"] = own.peakMegabytes() - samples()[kBare].peakMegabytes();
}

void BM_BareQtWindowThreeEmptyTables(benchmark::State& state) { report(state, kBare); }
void BM_BareWindowThreeScansAndWatches(benchmark::State& state) { report(state, kReference); }
void BM_QuillfoldEmptyFolders(benchmark::State& state) { report(state, kEmpty, kBare, "x_bare"); }
void BM_QuillfoldTenThousandLayoutsPerFolder(benchmark::State& state) {
  report(state, kFull, kReference, "x_reference");
}

BENCHMARK(BM_BareQtWindowThreeEmptyTables)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);
BENCHMARK(BM_BareWindowThreeScansAndWatches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);
BENCHMARK(BM_QuillfoldEmptyFolders)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);
BENCHMARK(BM_QuillfoldTenThousandLayoutsPerFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);

// One start-up in this process, without the child, for a profiler.
int once(const std::string& which) {
  static char name[] = "startup_bench";
  static char* argv[] = {name, nullptr};
  int (*body)(int, char**) = which == "bare" ? bare : which == "reference" ? reference : quillfold;
  folders = which == "reference" || which == "full" ? &fullFolders() : &emptyFolders();
  started = Clock::now();
  int status = body(1, argv);
  std::printf("%s: %.2f ms to the first paint\n", which.c_str(),
              std::chrono::duration<double, std::milli>(painted - started).count());
  return status;
}

}  // namespace

// Keeps this process and its children on the processor it runs on: a start-up moved to
// another processor half-way is slower by more than the differences measured here, and
// where that happens would decide the ratios. A set of processors chosen by the caller is
// kept.
void stayOnOneProcessor() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 1) return;
  int current = sched_getcpu();
  if (current < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(current, &one);
  sched_setaffinity(0, sizeof one, &one);
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  stayOnOneProcessor();
  const std::string onceFlag = "--once=";
  if (argc == 2 && std::string(argv[1]).rfind(onceFlag, 0) == 0)
    return once(argv[1] + onceFlag.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
