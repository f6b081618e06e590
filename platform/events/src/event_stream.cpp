// Folder-event streams: the life cycle, the batch and its latency, and the filter that
// drops this process's own changes; see event_stream.h.
//
// Own changes: the kernel's events do not say which process made a change. The layer's
// file operations bracket each change in an OwnChange; when one begins, the stream reads
// what is queued (other processes' changes until then), and when it ends, the stream reads
// again and drops what lies under the change's paths. Nested changes stay in force until
// their own end.
#include "platform/event_stream.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "folder_watch.h"

namespace platform {
namespace {

EventStreamEventId nextEventId() {
  static EventStreamEventId last = 0;
  return ++last;
}

bool within(std::string_view path, std::string_view base) {
  if (base == "/") return true;
  return path.size() >= base.size() && path.substr(0, base.size()) == base &&
         (path.size() == base.size() || path[base.size()] == '/');
}

std::string normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::shared_ptr<EventStream> EventStream::create(EventStreamCallback callback,
                                                 const EventStreamContext* context,
                                                 std::vector<std::string> pathsToWatch,
                                                 EventStreamEventId sinceWhen, double latency,
                                                 EventStreamCreateFlags flags) {
  if (!callback || pathsToWatch.empty() || sinceWhen != kEventStreamEventIdSinceNow) {
    return nullptr;
  }
  void* info = context ? context->info : nullptr;
  return std::shared_ptr<EventStream>(
      new EventStream(callback, info, std::move(pathsToWatch), latency, flags));
}

EventStream::EventStream(EventStreamCallback callback, void* info, std::vector<std::string> paths,
                         double latency, EventStreamCreateFlags flags)
    : callback_(callback),
      info_(info),
      paths_(std::move(paths)),
      latency_(std::max(latency, 0.0)),
      flags_(flags) {
  // Registered for the stream's whole life, so that every change's begin and end pair up.
  if (flags_ & kEventStreamCreateFlagIgnoreSelf) addOwnChangeListener(this);
}

EventStream::~EventStream() {
  invalidate();
  if (flags_ & kEventStreamCreateFlagIgnoreSelf) removeOwnChangeListener(this);
}

void EventStream::scheduleWithRunLoop(RunLoop& loop, std::string_view mode) {
  if (!valid_ || (loop_ && loop_ != &loop)) return;
  loop_ = &loop;
  if (std::find(modes_.begin(), modes_.end(), mode) != modes_.end()) return;
  modes_.emplace_back(mode);
  if (isStarted()) loop.schedule(latencyTimer_, mode);
}

void EventStream::unscheduleFromRunLoop(RunLoop& loop, std::string_view mode) {
  if (loop_ != &loop) return;
  auto found = std::find(modes_.begin(), modes_.end(), mode);
  if (found == modes_.end()) return;
  modes_.erase(found);
  if (isStarted()) {
    loop.unschedule(latencyTimer_, mode);
  } else if (modes_.empty()) {
    loop_ = nullptr;
  }
}

bool EventStream::isScheduled(const RunLoop& loop, std::string_view mode) const {
  return loop_ == &loop && std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

bool EventStream::start() {
  if (!valid_ || !loop_ || modes_.empty()) return false;
  if (isStarted()) return true;
  auto watch = std::make_unique<events_detail::FolderWatch>(paths_);
  if (!watch->open()) return false;
  watch_ = std::move(watch);
  // The loop drops these callbacks in stop(), which the destructor calls.
  descriptorSource_ = loop_->addDescriptor(watch_->descriptor(), [this] { read(true); });
  latencyTimer_ = loop_->addTimer([this] {
    read(false);
    deliver();
  });
  // The kernel's events are read in every mode, so the latency starts at the first change
  // as it does on the platform, where a service outside the process collects them; only the
  // delivery waits for one of the stream's modes.
  loop_->schedule(descriptorSource_, RunLoop::kCommonModes);
  for (const auto& mode : modes_) loop_->schedule(latencyTimer_, mode);
  return true;
}

void EventStream::stop() {
  if (!isStarted()) return;
  loop_->removeSource(descriptorSource_);
  loop_->removeSource(latencyTimer_);
  descriptorSource_ = latencyTimer_ = 0;
  watch_.reset();
  batchPaths_.clear();
  batchFlags_.clear();
  batchIds_.clear();
  batchIndex_.clear();
  if (modes_.empty()) loop_ = nullptr;
}

void EventStream::invalidate() {
  stop();
  modes_.clear();
  loop_ = nullptr;
  valid_ = false;
}

void EventStream::read(bool armLatency) {
  if (!isStarted()) return;
  watch_->readAll([this](const events_detail::FolderChange& change) { add(change); });
  // The first change after a quiet period starts the latency; later ones do not move it.
  if (armLatency && !batchPaths_.empty() && !loop_->isTimerArmed(latencyTimer_)) {
    auto latency =
        std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(latency_));
    loop_->armTimer(latencyTimer_, loop_->now() + latency);
  }
}

void EventStream::add(const events_detail::FolderChange& change) {
  // Lost events may hide others' changes among our own: always reported.
  if (!change.mustRescan && !ownChanges_.empty()) {
    std::string item(change.folder);
    if (!change.name.empty()) {
      if (item != "/") item += '/';
      item += change.name;
    }
    for (const auto& paths : ownChanges_) {
      for (const auto& path : paths) {
        if (within(item, path)) return;
      }
    }
  }
  EventStreamEventFlags flags = kEventStreamEventFlagNone;
  if (change.mustRescan) {
    flags = kEventStreamEventFlagMustScanSubDirs | kEventStreamEventFlagKernelDropped;
  }
  // Most events of a burst fall in the folder of the one before.
  std::size_t index = lastIndex_;
  if (index >= batchPaths_.size() || batchPaths_[index] != change.folder) {
    auto found = batchIndex_.find(change.folder);
    if (found == batchIndex_.end()) {
      index = batchPaths_.size();
      batchPaths_.emplace_back(change.folder);
      batchFlags_.push_back(kEventStreamEventFlagNone);
      batchIds_.push_back(0);
      batchIndex_.emplace(batchPaths_.back(), index);
    } else {
      index = found->second;
    }
    lastIndex_ = index;
  }
  batchFlags_[index] |= flags;
  batchIds_[index] = nextEventId();
}

void EventStream::deliver() {
  if (batchPaths_.empty()) return;
  // The callback may stop, restart or release this stream: it works on its own copies.
  auto self = shared_from_this();
  std::vector<std::string> paths = std::move(batchPaths_);
  std::vector<EventStreamEventFlags> flags = std::move(batchFlags_);
  std::vector<EventStreamEventId> ids = std::move(batchIds_);
  batchPaths_.clear();
  batchFlags_.clear();
  batchIds_.clear();
  batchIndex_.clear();
  if (flags_ & kEventStreamCreateFlagUsePlainTypes) {
    callback_(*this, info_, paths.size(), &paths, flags.data(), ids.data());
  } else {
    std::vector<const char*> texts;
    for (const auto& path : paths) texts.push_back(path.c_str());
    callback_(*this, info_, paths.size(), texts.data(), flags.data(), ids.data());
  }
}

void EventStream::ownChangeWillBegin(const std::vector<std::string>& paths) {
  read(true);  // what is queued now came from others (or from changes already in force)
  std::vector<std::string> own;
  for (const auto& path : paths) own.push_back(normalized(path));
  ownChanges_.push_back(std::move(own));
}

void EventStream::ownChangeDidEnd(const std::vector<std::string>& paths) {
  read(true);  // the kernel queued the change's events before the change returned
  std::vector<std::string> own;
  for (const auto& path : paths) own.push_back(normalized(path));
  auto found = std::find(ownChanges_.rbegin(), ownChanges_.rend(), own);
  if (found != ownChanges_.rend()) ownChanges_.erase(std::next(found).base());
}

}  // namespace platform
