// Folder-event streams: one callback per batch of changes anywhere below a list of paths,
// delivered on the run loop the stream is scheduled on, in the modes it is scheduled in.
//
// The life cycle is the platform's: create, schedule on a run loop in one or more modes,
// start, stop (and start again), unschedule, invalidate, release (dropping the last
// shared_ptr). Coalescing follows the platform without its no-defer flag: the first change
// after a quiet period starts the latency; it and every change until the latency ends are
// one batch. On Linux the changes come from inotify; see folder_watch.h for how trees,
// missing paths and the kernel's limits are handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/own_changes.h"
#include "platform/run_loop.h"

namespace platform {

namespace events_detail {
class FolderWatch;
struct FolderChange;
}  // namespace events_detail

class EventStream;

using EventStreamEventId = std::uint64_t;
using EventStreamEventFlags = std::uint32_t;
using EventStreamCreateFlags = std::uint32_t;

// Only changes after the start are reported.
inline constexpr EventStreamEventId kEventStreamEventIdSinceNow = ~EventStreamEventId{0};

inline constexpr EventStreamCreateFlags kEventStreamCreateFlagNone = 0x0;
// The callback's eventPaths is a `const std::vector<std::string>*`; without it, a
// `const char* const*` array of numEvents paths.
inline constexpr EventStreamCreateFlags kEventStreamCreateFlagUsePlainTypes = 0x1;
// Changes that this process makes through the layer's file operations are not reported.
inline constexpr EventStreamCreateFlags kEventStreamCreateFlagIgnoreSelf = 0x8;

inline constexpr EventStreamEventFlags kEventStreamEventFlagNone = 0x0;
// Changes were lost; anything below the event's path may differ.
inline constexpr EventStreamEventFlags kEventStreamEventFlagMustScanSubDirs = 0x1;
// The kernel's queue overflowed (comes with kEventStreamEventFlagMustScanSubDirs).
inline constexpr EventStreamEventFlags kEventStreamEventFlagKernelDropped = 0x4;

// What the callback is given back. The stream never owns `info`: there are no retain or
// release callbacks, so whoever owns the target must take the stream down before the
// target goes.
struct EventStreamContext {
  long version = 0;
  void* info = nullptr;
};

// Called once per batch on the stream's run loop: the stream, the context's info, the
// number of events, their paths (folders, see the flags above for the type), their flags
// and their ids. The arrays live until the callback returns.
using EventStreamCallback = void (*)(const EventStream& stream, void* info, std::size_t numEvents,
                                     const void* eventPaths,
                                     const EventStreamEventFlags eventFlags[],
                                     const EventStreamEventId eventIds[]);

class EventStream final : public std::enable_shared_from_this<EventStream>,
                          private OwnChangeListener {
 public:
  // A stream over `pathsToWatch` (each roots a whole tree, and may not exist yet), neither
  // scheduled nor started. Gives none when the callback is null, no path is given, or
  // `sinceWhen` is not kEventStreamEventIdSinceNow (the platform would replay its history
  // from there; Linux keeps none). A path that is not absolute (empty or relative) names
  // no folder for certain: it stays in pathsToWatch but is never watched, and the other
  // paths are watched as usual (the platform's own handling of such a path is not known;
  // one path that cannot be watched does not cost the others theirs). A negative latency
  // counts as 0. Create flags other than the two above are ignored.
  static std::shared_ptr<EventStream> create(EventStreamCallback callback,
                                             const EventStreamContext* context,
                                             std::vector<std::string> pathsToWatch,
                                             EventStreamEventId sinceWhen, double latency,
                                             EventStreamCreateFlags flags);
  // Releasing the last reference invalidates the stream: no callback comes after it. The run
  // loop it was scheduled on must still exist then.
  ~EventStream() override;
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Delivers batches on `loop` while it runs in `mode` (and in any other mode scheduled).
  // A stream serves one run loop: scheduling on a second loop, or after invalidate(), does
  // nothing.
  void scheduleWithRunLoop(RunLoop& loop, std::string_view mode);
  // Takes `mode` away; a batch that falls due meanwhile waits for a scheduled mode. Does
  // nothing for a loop or mode the stream is not scheduled on.
  void unscheduleFromRunLoop(RunLoop& loop, std::string_view mode);

  // Starts watching: only changes from now on are reported. True when the stream runs (also
  // when it already ran). False, with nothing watched, when it is not scheduled, has been
  // invalidated, or the kernel gives no inotify instance. Running out of kernel watches is
  // no failure: what could be watched is. After stop(), a new start() reports only changes
  // after it (the platform's behaviour on restart is not certain (?); this is the plain
  // reading).
  bool start();
  // Stops watching and drops the batch that was building; no callback until the next
  // start(). Does nothing when not started.
  void stop();
  // Stops the stream and takes it off its run loop for good; start() fails from now on.
  void invalidate();

  // The stream's state and settings. The platform shows some of these only in a
  // description; here callers and tests read them directly.
  bool isStarted() const { return watch_ != nullptr; }
  bool isValid() const { return valid_; }
  bool isScheduled(const RunLoop& loop, std::string_view mode) const;
  const std::vector<std::string>& pathsToWatch() const { return paths_; }
  double latency() const { return latency_; }
  EventStreamCreateFlags flags() const { return flags_; }

 private:
  EventStream(EventStreamCallback callback, void* info, std::vector<std::string> paths,
              double latency, EventStreamCreateFlags flags);

  void read(bool armLatency);
  void add(const events_detail::FolderChange& change);
  void deliver();
  void ownChangeWillBegin(const std::vector<std::string>& paths) override;
  void ownChangeDidEnd(const std::vector<std::string>& paths) override;

  const EventStreamCallback callback_;
  void* const info_;
  const std::vector<std::string> paths_;
  const double latency_;
  const EventStreamCreateFlags flags_;

  RunLoop* loop_ = nullptr;
  std::vector<std::string> modes_;
  bool valid_ = true;

  std::unique_ptr<events_detail::FolderWatch> watch_;
  RunLoop::SourceId descriptorSource_ = 0;
  RunLoop::SourceId latencyTimer_ = 0;
  std::vector<std::vector<std::string>> ownChanges_;  // changes by this process under way

  // The batch being built: one event per folder, flags merged, the latest id kept.
  std::vector<std::string> batchPaths_;
  std::vector<EventStreamEventFlags> batchFlags_;
  std::vector<EventStreamEventId> batchIds_;
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  std::unordered_map<std::string, std::size_t, PathHash, std::equal_to<>> batchIndex_;
  std::size_t lastIndex_ = 0;
};

}  // namespace platform
