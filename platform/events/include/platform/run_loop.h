// The run loop of a thread: timers and descriptor sources, each scheduled in one or more
// modes, that fire only while the loop runs in one of those modes.
//
// The application runs everything on the main thread's loop. A host event loop (the widget
// toolkit's) drives it: it watches descriptor() and calls performPending() when it becomes
// readable, and it switches the mode with pushMode()/popMode() while a menu is tracked, a
// drag is under way or a modal panel runs, so that work scheduled in the default mode waits
// until the loop is back in it. Time comes from a Clock that tests replace with a
// ManualClock, so that no test waits for a timer in real time.
//
// Unlike the platform's loop, sources are plain ids with callbacks instead of objects, a
// timer is always one-shot (re-arm it from its callback to repeat), there are no
// observers, and the common modes are simply every mode. Not thread-safe: use a loop only
// from its own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a run loop reads the time from.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// A clock that stands still until a test moves it.
class ManualClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  // Moves the time forward. Loops notice at their next performPending() (after wakeUp()
  // when a host drives the loop).
  void advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  TimePoint now_ = TimePoint(std::chrono::hours(1));
};

class RunLoop {
 public:
  using TimePoint = Clock::TimePoint;
  using Duration = std::chrono::steady_clock::duration;
  using SourceId = std::uint64_t;

  // The mode the loop runs in when nothing else is going on.
  static constexpr std::string_view kDefaultMode = "RunLoopDefaultMode";
  // The mode while a menu is tracked or a drag is under way.
  static constexpr std::string_view kEventTrackingMode = "RunLoopEventTrackingMode";
  // The mode while a modal panel or alert runs.
  static constexpr std::string_view kModalPanelMode = "RunLoopModalPanelMode";
  // Not a mode to run in: a source scheduled in it fires in every mode.
  static constexpr std::string_view kCommonModes = "RunLoopCommonModes";

  // The main thread's loop; lives as long as the process.
  static RunLoop& main();
  // The calling thread's loop: main() on the main thread, else one made for the thread.
  static RunLoop& current();

  // A loop in the default mode, on the steady clock. Aborts the process only if the kernel
  // gives no epoll, eventfd or timerfd descriptor (no loop can run without them).
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // --- Modes ---
  // The mode on top of the mode stack; kDefaultMode when nothing was pushed.
  std::string_view currentMode() const;
  // Runs the loop in `mode` until the matching popMode(). Sources of the new mode that are
  // due fire at the next pass.
  void pushMode(std::string_view mode);
  // Returns to the mode before the last pushMode(); does nothing when nothing was pushed.
  void popMode();

  // --- Time ---
  // Replaces the loop's clock; none goes back to the steady clock. Armed timers keep their
  // fire dates, read against the new clock.
  void setClock(std::shared_ptr<const Clock> clock);
  TimePoint now() const;

  // --- Sources ---
  // A new one-shot timer that will call `action`; it starts disarmed and in no mode. The
  // loop owns `action` until removeSource(). Never fails.
  SourceId addTimer(std::function<void()> action);
  // Fires the timer at the first pass in one of its modes at or after `fireDate`; a timer
  // already armed moves to the new date. Disarmed again once it has fired.
  void armTimer(SourceId timer, TimePoint fireDate);
  void disarmTimer(SourceId timer);
  bool isTimerArmed(SourceId timer) const;

  // A new source that calls `onReadable` at each pass, in one of its modes, in which `fd`
  // is readable (level-triggered: read what is there, or it fires again). Starts in no mode.
  // The caller keeps owning `fd` and must remove the source before closing it; one source
  // per descriptor.
  SourceId addDescriptor(int fd, std::function<void()> onReadable);

  // Adds `mode` to the modes in which the source fires; scheduling twice in one mode is
  // the same as once. Unknown ids are ignored.
  void schedule(SourceId source, std::string_view mode);
  // Takes `mode` from the source's modes; a source in no mode stays but never fires.
  void unschedule(SourceId source, std::string_view mode);
  bool isScheduled(SourceId source, std::string_view mode) const;
  // Drops the source and its callback; safe from inside that callback (the callback then
  // finishes first). Unknown ids are ignored.
  void removeSource(SourceId source);

  // --- Driving the loop ---
  // A descriptor that is readable while the loop has work in its current mode: a ready
  // source, a due timer (by the steady clock) or a wakeUp(). A host watches it for input
  // and calls performPending(). Owned by the loop.
  int descriptor() const;
  // One pass in the current mode, without waiting: calls the callbacks of readable
  // sources, then of the timers that are due by the loop's clock. Returns how many
  // callbacks ran.
  int performPending();
  // Waits up to `maxWait` (real time) for work in the current mode, then makes one pass.
  // Returns how many callbacks ran.
  int runOnce(Duration maxWait);
  // Makes passes, waiting in between, until stop() is called from a callback.
  void run();
  void stop();
  // Makes descriptor() readable so that the host makes a pass soon (for instance after a
  // ManualClock moved).
  void wakeUp();

 private:
  struct Source;
  void resync();
  void armKernelTimer();
  bool inCurrentMode(const Source& source) const;

  std::shared_ptr<const Clock> clock_;
  std::vector<std::string> modeStack_;
  std::map<SourceId, std::shared_ptr<Source>> sources_;
  std::set<int> watched_;  // descriptors in the epoll set besides the wake and timer ones
  SourceId nextId_ = 1;
  int epoll_ = -1;
  int wake_ = -1;
  int timer_ = -1;
  bool stopped_ = false;
};

}  // namespace platform
