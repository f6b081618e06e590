// The run loop on Linux: one epoll descriptor that holds an eventfd for wake-ups, a timerfd
// armed to the earliest timer of the current mode, and the descriptors of the sources
// scheduled in the current mode. A mode change re-syncs that set, so the host's single
// watch on it never wakes for work the current mode may not do.
#include "platform/run_loop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

// Keeps timers and descriptors as sources in one table and runs their callbacks from
// performPending(), called by the host or by runOnce(). A change of mode or schedule and the
// removal of a source end in resync(), which brings the epoll set in line and then re-arms the
// kernel timer. The kernel objects only end a wait: which callbacks run is decided afresh in each
// pass, by polling the descriptors and comparing fire dates with the loop's clock. A timer fires
// once per arming and must be armed again to repeat.
struct RunLoop::Source {
  bool isTimer = false;
  int fd = -1;
  std::function<void()> action;
  std::set<std::string, std::less<>> modes;
  bool armed = false;
  TimePoint fireDate;
};

namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

int required(int fd, const char* what) {
  if (fd < 0) {
    std::perror(what);
    std::abort();
  }
  return fd;
}

// The first read takes the whole count and resets it; the next one fails and ends the loop. The
// descriptor must be non-blocking, or that last read would hang.
void drain(int fd) {
  std::uint64_t count;
  while (read(fd, &count, sizeof count) == sizeof count) {
  }
}

// Rounds up so that poll() does not return just before a date is reached and spin: 1.2 ms becomes
// 2. The cap of 1 << 30 ms, about 12 days, keeps the cast to int in range.
int pollTimeout(RunLoop::Duration wait) {
  if (wait == RunLoop::Duration::max()) return -1;
  if (wait <= RunLoop::Duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

RunLoop& RunLoop::main() {
  static RunLoop* const loop = new RunLoop;  // never destroyed: sources may outlive main()
  return *loop;
}

RunLoop& RunLoop::current() {
  // On Linux the thread ID equals the process ID only in the main thread. Any other thread gets a
  // loop that is destroyed when the thread ends, so references to it must not outlive the thread.
  if (syscall(SYS_gettid) == getpid()) return main();
  thread_local RunLoop loop;
  return loop;
}

RunLoop::RunLoop()
    : clock_(std::make_shared<SteadyClock>()),
      epoll_(required(epoll_create1(EPOLL_CLOEXEC), "epoll_create1")),
      wake_(required(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd")),
      timer_(
          required(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create")) {
  for (int fd : {wake_, timer_}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
}

RunLoop::~RunLoop() {
  close(timer_);
  close(wake_);
  close(epoll_);
}

std::string_view RunLoop::currentMode() const {
  // The view points into the mode stack, so it must not be kept across a push or pop.
  return modeStack_.empty() ? kDefaultMode : std::string_view(modeStack_.back());
}

void RunLoop::pushMode(std::string_view mode) {
  modeStack_.emplace_back(mode);
  resync();
}

void RunLoop::popMode() {
  if (modeStack_.empty()) return;
  modeStack_.pop_back();
  resync();
}

void RunLoop::setClock(std::shared_ptr<const Clock> clock) {
  // Null brings back the steady clock. The kernel timer is armed anew because its wait was
  // measured on the old clock.
  clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
  armKernelTimer();
}

RunLoop::TimePoint RunLoop::now() const { return clock_->now(); }

// A new timer is unarmed and in no mode: it needs both schedule() and armTimer(), in either order,
// before it can fire.
RunLoop::SourceId RunLoop::addTimer(std::function<void()> action) {
  auto source = std::make_shared<Source>();
  source->isTimer = true;
  source->action = std::move(action);
  sources_.emplace(nextId_, std::move(source));
  return nextId_++;
}

void RunLoop::armTimer(SourceId timer, TimePoint fireDate) {
  auto found = sources_.find(timer);
  if (found == sources_.end() || !found->second->isTimer) return;
  found->second->armed = true;
  found->second->fireDate = fireDate;
  armKernelTimer();
}

void RunLoop::disarmTimer(SourceId timer) {
  auto found = sources_.find(timer);
  if (found == sources_.end() || !found->second->isTimer) return;
  found->second->armed = false;
  armKernelTimer();
}

bool RunLoop::isTimerArmed(SourceId timer) const {
  auto found = sources_.find(timer);
  return found != sources_.end() && found->second->armed;
}

// The loop never closes the descriptor. Remove the source before closing it, because resync()
// takes it out of epoll by its number.
RunLoop::SourceId RunLoop::addDescriptor(int fd, std::function<void()> onReadable) {
  auto source = std::make_shared<Source>();
  source->fd = fd;
  source->action = std::move(onReadable);
  sources_.emplace(nextId_, std::move(source));
  return nextId_++;
}

void RunLoop::schedule(SourceId source, std::string_view mode) {
  auto found = sources_.find(source);
  if (found == sources_.end()) return;
  found->second->modes.emplace(mode);
  resync();
}

void RunLoop::unschedule(SourceId source, std::string_view mode) {
  auto found = sources_.find(source);
  if (found == sources_.end()) return;
  auto& modes = found->second->modes;
  if (auto it = modes.find(mode); it != modes.end()) modes.erase(it);
  resync();
}

bool RunLoop::isScheduled(SourceId source, std::string_view mode) const {
  auto found = sources_.find(source);
  return found != sources_.end() && found->second->modes.contains(mode);
}

void RunLoop::removeSource(SourceId source) {
  if (sources_.erase(source)) resync();
}

bool RunLoop::inCurrentMode(const Source& source) const {
  return source.modes.contains(currentMode()) || source.modes.contains(kCommonModes);
}

void RunLoop::resync() {
  // A set, because epoll takes a descriptor only once: sources that share one keep it watched
  // until the last of them leaves the mode. Going from {5, 7} to {7, 9} deletes 5 and adds 9.
  std::set<int> wanted;
  for (const auto& [id, source] : sources_) {
    if (!source->isTimer && inCurrentMode(*source)) wanted.insert(source->fd);
  }
  for (int fd : watched_) {
    if (!wanted.contains(fd)) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  }
  for (int fd : wanted) {
    if (watched_.contains(fd)) continue;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
  watched_ = std::move(wanted);
  armKernelTimer();
}

void RunLoop::armKernelTimer() {
  const TimePoint* earliest = nullptr;
  for (const auto& [id, source] : sources_) {
    if (source->isTimer && source->armed && inCurrentMode(*source) &&
        (!earliest || source->fireDate < *earliest)) {
      earliest = &source->fireDate;
    }
  }
  itimerspec spec{};
  if (earliest) {
    // Relative, so that any clock maps onto the kernel's; never zero, which would disarm.
    auto wait = std::max<Duration>(*earliest - now(), std::chrono::nanoseconds(1));
    auto seconds = std::chrono::floor<std::chrono::seconds>(wait);
    spec.it_value.tv_sec = seconds.count();
    spec.it_value.tv_nsec = std::chrono::nanoseconds(wait - seconds).count();
  }
  // With no armed timer in this mode the spec is still zero, and this call disarms the kernel
  // timer.
  timerfd_settime(timer_, 0, &spec, nullptr);
}

int RunLoop::descriptor() const { return epoll_; }

int RunLoop::performPending() {
  // Cleared before looking for work: a wakeUp() that comes later stays readable and brings another
  // pass.
  drain(wake_);
  drain(timer_);
  int performed = 0;

  std::vector<std::shared_ptr<Source>> candidates;
  std::vector<pollfd> fds;
  for (const auto& [id, source] : sources_) {
    if (!source->isTimer && inCurrentMode(*source)) {
      // The shared pointer keeps a source alive during its own callback, even if that callback
      // removes it.
      candidates.push_back(source);
      fds.push_back(pollfd{source->fd, POLLIN, 0});
    }
  }
  if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A source removed or unscheduled by an earlier callback of this pass is skipped.
      const auto& source = candidates[i];
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || source->action == nullptr) continue;
      bool live = std::any_of(sources_.begin(), sources_.end(),
                              [&](const auto& entry) { return entry.second == source; });
      if (!live || !inCurrentMode(*source)) continue;
      source->action();
      ++performed;
    }
  }

  std::vector<std::shared_ptr<Source>> due;
  // Read after the descriptor callbacks, so a timer they arm for a date already reached fires in
  // this same pass.
  const TimePoint time = now();
  for (const auto& [id, source] : sources_) {
    if (source->isTimer && source->armed && inCurrentMode(*source) && source->fireDate <= time) {
      due.push_back(source);
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a->fireDate < b->fireDate; });
  for (const auto& source : due) {
    bool live = std::any_of(sources_.begin(), sources_.end(),
                            [&](const auto& entry) { return entry.second == source; });
    // An earlier callback may have disarmed, re-dated or removed this timer or changed the mode,
    // so everything is tested again.
    if (!live || !source->armed || !inCurrentMode(*source) || source->fireDate > time) continue;
    // Cleared before the callback, which may arm the timer again; clearing afterwards would undo
    // that.
    source->armed = false;
    source->action();
    ++performed;
  }
  armKernelTimer();
  return performed;
}

int RunLoop::runOnce(Duration maxWait) {
  // A clock set by setClock() can reach a fire date before the kernel timer runs out, so due
  // timers are looked up here and then poll() does not wait.
  bool timerDue = std::any_of(sources_.begin(), sources_.end(), [&](const auto& entry) {
    const Source& s = *entry.second;
    return s.isTimer && s.armed && inCurrentMode(s) && s.fireDate <= now();
  });
  pollfd fd{epoll_, POLLIN, 0};
  poll(&fd, 1, timerDue ? 0 : pollTimeout(maxWait));
  return performPending();
}

void RunLoop::run() {
  stopped_ = false;
  while (!stopped_) runOnce(Duration::max());
  stopped_ = false;
}

void RunLoop::stop() { stopped_ = true; }

void RunLoop::wakeUp() {
  std::uint64_t one = 1;
  // Calls made before the next pass add up to one wake-up. A write that fails because the count is
  // full loses nothing, as the descriptor is readable then.
  [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
}

}  // namespace platform
