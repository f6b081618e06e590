// Start-up to the first painted window: Quillfold with 10,000 layouts in each of its three
// folders against a bare Qt window with three empty table views, in the same run, on Qt's
// offscreen platform. Each start-up runs in a fresh child process, from before the
// QApplication is made until every list has painted once; the child reports its time and
// its peak resident memory.
//
// The all-users folder is a fixed system path that a benchmark may not fill: its 10,000
// layouts are scanned from a temporary folder into the storage's all-users list, inside
// the timed start-up, which is the same work the storage does for that folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <string>

#include "keyboard_storage.h"
#include "platform/bundle.h"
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

// Counts the first paint of each watched widget and stops the event loop once all have
// painted.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(int widgets) : remaining_(widgets) {}
  void watch(QWidget* widget) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      object->removeEventFilter(this);
      // After the paint itself: the event is handled once this filter returns.
      if (--remaining_ == 0)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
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
    makeLayouts(root.path() + "/home/Documents", count);
    makeLayouts(root.path() + "/home/Library/Keyboard Layouts", count);
    makeLayouts(root.path() + "/all users", count);
    testing_support::makeFolders(root.path() + "/config");
  }
  testing_support::TempDir root;
};

// The folders the next start-up of Quillfold reads.
const Folders* folders = nullptr;

int bareWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  auto* content = new QWidget(&window);
  auto* row = new QHBoxLayout(content);
  FirstPaint painted(3);
  for (int i = 0; i < 3; ++i) {
    auto* table = new QTableView(content);
    table->setModel(new QStandardItemModel(0, 2, table));
    row->addWidget(table);
    painted.watch(table->viewport());
  }
  window.setCentralWidget(content);
  window.resize(960, 560);
  window.show();
  return QApplication::exec();
}

int quillfold(int argc, char** argv) {
  const std::string& root = folders->root.path();
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::qt::hostMainRunLoop();
  platform::Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  platform::Image::setBundleForTesting(&bundle);

  auto storage = QFKeyboardStorage::keyboardStorage();
  QFKeyboardCollection allUsers(platform::Url::fileURLWithPath(root + "/all users", true));
  storage->systemKeyboards->collection = std::move(allUsers.collection);

  platform::qt::QtApplication host;
  std::string error;
  if (!host.launch(bundle, &error)) return 2;
  FirstPaint painted(3);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QTableView* table : top->findChildren<QTableView*>()) painted.watch(table->viewport());
  }
  return QApplication::exec();
}

// Runs `body` in a child process and gives its time and peak memory.
Result inChild(int (*body)(int, char**)) {
  int pipe_[2];
  if (pipe(pipe_) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(pipe_[0]);
    auto start = Clock::now();
    static char name[] = "startup_bench";
    static char* argv[] = {name, nullptr};
    int status = body(1, argv);
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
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

void run(benchmark::State& state, int (*body)(int, char**), const Folders* layouts = nullptr) {
  folders = layouts;
  long peak = 0;
  for (auto _ : state) {
    Result result = inChild(body);
    if (result.seconds < 0) {
      state.SkipWithError("the start-up failed");
      break;
    }
    state.SetIterationTime(result.seconds);
    peak = std::max(peak, result.peakKilobytes);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_BareQtWindowThreeEmptyTables(benchmark::State& state) { run(state, bareWindow); }
void BM_QuillfoldEmptyFolders(benchmark::State& state) {
  static const Folders empty(0);
  run(state, quillfold, &empty);
}
void BM_QuillfoldTenThousandLayoutsPerFolder(benchmark::State& state) {
  static const Folders full(kLayouts);
  run(state, quillfold, &full);
}

BENCHMARK(BM_BareQtWindowThreeEmptyTables)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_QuillfoldEmptyFolders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QuillfoldTenThousandLayoutsPerFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
