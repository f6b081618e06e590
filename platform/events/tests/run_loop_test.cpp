// The run loop: modes gate timers and descriptor sources, the clock is the loop's, and the
// host descriptor wakes exactly when the current mode has work.
#include "platform/run_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using platform::ManualClock;
using platform::RunLoop;
using namespace std::chrono_literals;

namespace {

// Polls with a zero timeout, so it samples readiness without blocking or consuming anything. A
// failed poll returns -1 and reads as false.
bool hostWouldWake(const RunLoop& loop) {
  pollfd fd{loop.descriptor(), POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

// Non-blocking mode matters to drain(): one read takes the whole counter, and the next fails
// instead of hanging, which ends the loop.
struct EventFd {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~EventFd() { close(fd); }
  void signal() const {
    std::uint64_t one = 1;
    // A fatal assertion needs a function returning void, and leaves only signal(), not the calling
    // test.
    ASSERT_EQ(write(fd, &one, sizeof one), 8);
  }
  void drain() const {
    std::uint64_t value;
    while (read(fd, &value, sizeof value) == sizeof value) {
    }
  }
};

// Each test gets its own loop and manual clock, so time moves only through advance(). The clock is
// declared first because the constructor body hands it to the loop.
class RunLoopTest : public ::testing::Test {
 protected:
  RunLoopTest() { loop.setClock(clock); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  RunLoop loop;
};

TEST_F(RunLoopTest, TimerFiresOnceWhenTheClockReachesItsDate) {
  int fired = 0;
  auto timer = loop.addTimer([&] { ++fired; });
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.armTimer(timer, loop.now() + 2s);

  EXPECT_EQ(loop.performPending(), 0);
  // Stops one millisecond short of the 2s date. The next 1ms lands exactly on it, so a timer is
  // due at its date, not only after it.
  clock->advance(1999ms);
  EXPECT_EQ(loop.performPending(), 0);
  clock->advance(1ms);
  EXPECT_EQ(loop.performPending(), 1);
  EXPECT_EQ(fired, 1);
  // Firing disarms the timer, so the further 10s bring no second call.
  EXPECT_FALSE(loop.isTimerArmed(timer));
  clock->advance(10s);
  EXPECT_EQ(loop.performPending(), 0);
}

TEST_F(RunLoopTest, SourcesWaitForTheirModeAndFireWhenItReturns) {
  EventFd input;
  int timerFired = 0, readable = 0;
  auto timer = loop.addTimer([&] { ++timerFired; });
  auto source = loop.addDescriptor(input.fd, [&] {
    ++readable;
    // The descriptor stays readable until it is read, so without this the loop would still have
    // work after the callback.
    input.drain();
  });
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.schedule(source, RunLoop::kDefaultMode);
  // Armed once, before both passes: the first 5s advance makes it overdue while another mode is
  // current.
  loop.armTimer(timer, loop.now() + 1s);

  for (auto mode : {RunLoop::kEventTrackingMode, RunLoop::kModalPanelMode}) {
    SCOPED_TRACE(mode);
    loop.pushMode(mode);
    EXPECT_EQ(loop.currentMode(), mode);
    clock->advance(5s);
    input.signal();
    EXPECT_FALSE(hostWouldWake(loop)) << "the host must not spin on work of another mode";
    EXPECT_EQ(loop.performPending(), 0);
    loop.popMode();
    EXPECT_EQ(loop.currentMode(), RunLoop::kDefaultMode);
    EXPECT_TRUE(hostWouldWake(loop));
    EXPECT_EQ(loop.performPending(), timerFired == 0 ? 2 : 1);
    EXPECT_FALSE(hostWouldWake(loop));
  }
  // The timer counts in the first pass only, while the descriptor is signalled again in each of
  // the two.
  EXPECT_EQ(timerFired, 1);
  EXPECT_EQ(readable, 2);
}

TEST_F(RunLoopTest, SourceScheduledInSeveralModesFiresInEach) {
  int fired = 0;
  auto timer = loop.addTimer([&] { ++fired; });
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.schedule(timer, RunLoop::kEventTrackingMode);
  loop.pushMode(RunLoop::kEventTrackingMode);
  loop.armTimer(timer, loop.now());
  EXPECT_EQ(loop.performPending(), 1);

  // Leaves the default mode in place, so the timer armed next is due but held back until the pop
  // below.
  loop.unschedule(timer, RunLoop::kEventTrackingMode);
  loop.armTimer(timer, loop.now());
  EXPECT_EQ(loop.performPending(), 0);
  EXPECT_TRUE(loop.isScheduled(timer, RunLoop::kDefaultMode));
  EXPECT_FALSE(loop.isScheduled(timer, RunLoop::kEventTrackingMode));
  loop.popMode();
  loop.popMode();  // nothing left to pop: stays in the default mode
  EXPECT_EQ(loop.currentMode(), RunLoop::kDefaultMode);
  // The date armed under the tracking mode survived the mode change and fires without being armed
  // again.
  EXPECT_EQ(loop.performPending(), 1);
  EXPECT_EQ(fired, 2);
}

TEST_F(RunLoopTest, CommonModesMeanEveryMode) {
  int fired = 0;
  auto timer = loop.addTimer([&] { ++fired; });
  loop.schedule(timer, RunLoop::kCommonModes);
  for (auto mode : {RunLoop::kDefaultMode, RunLoop::kEventTrackingMode, RunLoop::kModalPanelMode}) {
    loop.pushMode(mode);
    // Arming again is needed in each pass because firing disarms; three modes thus give three
    // calls.
    loop.armTimer(timer, loop.now());
    EXPECT_TRUE(hostWouldWake(loop));
    EXPECT_EQ(loop.performPending(), 1) << mode;
    loop.popMode();
  }
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, CallbacksMayRemoveSourcesIncludingThemselves) {
  EventFd input;
  // Declared ahead of the callback, which captures them by reference and reads the timer's id
  // assigned later.
  RunLoop::SourceId source = 0, timer = 0;
  int timerFired = 0;
  source = loop.addDescriptor(input.fd, [&] {
    // The callback still uses its captures after removing itself, so the loop must keep it alive
    // until it returns.
    loop.removeSource(source);
    loop.removeSource(timer);
  });
  timer = loop.addTimer([&] { ++timerFired; });
  loop.schedule(source, RunLoop::kDefaultMode);
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.armTimer(timer, loop.now());
  input.signal();
  // Both sources are ready, yet one call is counted: the descriptor runs first and its removal of
  // the due timer holds within the same pass.
  EXPECT_EQ(loop.performPending(), 1);
  EXPECT_EQ(timerFired, 0);
  EXPECT_FALSE(hostWouldWake(loop));
}

TEST_F(RunLoopTest, HostDescriptorFollowsTheKernelTimerOnTheSteadyClock) {
  // Null puts the loop on the steady clock. This comes before now() is read, so the date belongs
  // to the clock in use.
  loop.setClock(nullptr);
  int fired = 0;
  auto timer = loop.addTimer([&] { ++fired; });
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.armTimer(timer, loop.now() - 1s);  // already due: the kernel timer is armed at once
  EXPECT_TRUE(hostWouldWake(loop));
  EXPECT_EQ(loop.runOnce(0s), 1);
  EXPECT_FALSE(hostWouldWake(loop));
}

TEST_F(RunLoopTest, WakeUpAndStop) {
  loop.wakeUp();
  EXPECT_TRUE(hostWouldWake(loop));
  // A wake-up counts as no callback, but this pass consumes it, so the descriptor goes quiet.
  EXPECT_EQ(loop.performPending(), 0);
  EXPECT_FALSE(hostWouldWake(loop));

  auto timer = loop.addTimer([&] { loop.stop(); });
  loop.schedule(timer, RunLoop::kDefaultMode);
  loop.armTimer(timer, loop.now());
  loop.run();  // returns because the timer stops it
  EXPECT_FALSE(loop.isTimerArmed(timer));
}

TEST(RunLoopMain, CurrentIsMainOnTheMainThread) {
  // Compares addresses: both calls must give the same object, not equal ones.
  EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
}

}  // namespace
