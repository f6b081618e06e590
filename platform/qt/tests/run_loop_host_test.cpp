// Qt's event loop drives the main run loop: timers and descriptor sources fire from Qt's
// event processing, in the run loop's current mode only, nested Qt loops included.
#include "../src/run_loop_host.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/run_loop.h"

using platform::ManualClock;
using platform::RunLoop;

namespace {

class RunLoopHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "run_loop_host_test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives as long as the test program
    }
    platform::qt::hostMainRunLoop();
    platform::qt::hostMainRunLoop();  // a second call changes nothing
  }
  RunLoopHostTest() { loop.setClock(clock); }
  ~RunLoopHostTest() override {
    for (auto id : sources) loop.removeSource(id);
    loop.setClock(nullptr);
  }
  // Qt's own event processing, without waiting: the run loop's descriptor is already ready.
  static void processQtEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  RunLoop& loop = RunLoop::main();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::vector<RunLoop::SourceId> sources;
};

TEST_F(RunLoopHostTest, TimersFireFromQtInTheirModeOnly) {
  int fired = 0;
  auto timer = loop.addTimer([&] { ++fired; });
  sources.push_back(timer);
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.armTimer(timer, loop.now() + std::chrono::seconds(2));
  processQtEvents();
  EXPECT_EQ(fired, 0);

  loop.pushMode(RunLoop::kEventTrackingMode);
  clock->advance(std::chrono::seconds(2));
  loop.wakeUp();
  processQtEvents();
  EXPECT_EQ(fired, 0) << "fired during a drag";
  loop.popMode();
  processQtEvents();
  EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopHostTest, DescriptorSourcesFireInsideANestedQtLoop) {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  int defaultFired = 0, modalFired = 0;
  auto drain = [fd] {
    std::uint64_t value;
    while (read(fd, &value, sizeof value) == sizeof value) {
    }
  };
  auto inDefault = loop.addTimer([&] { ++defaultFired; });
  auto inModal = loop.addDescriptor(fd, [&] {
    ++modalFired;
    drain();
  });
  sources = {inDefault, inModal};
  loop.schedule(inDefault, RunLoop::kDefaultMode);
  loop.schedule(inModal, RunLoop::kModalPanelMode);
  loop.armTimer(inDefault, loop.now());

  // A modal panel: the backend pushes the mode and runs a nested Qt loop.
  loop.pushMode(RunLoop::kModalPanelMode);
  QEventLoop modal;
  QTimer::singleShot(0, [&] {
    std::uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), 8);
  });
  QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { modal.quit(); }); });
  modal.exec();
  processQtEvents();
  EXPECT_EQ(modalFired, 1);
  EXPECT_EQ(defaultFired, 0);
  loop.popMode();
  processQtEvents();
  EXPECT_EQ(defaultFired, 1);
  loop.removeSource(inModal);
  sources = {inDefault};
  close(fd);
}

}  // namespace
