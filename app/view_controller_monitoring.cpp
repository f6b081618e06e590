// Keeping the lists current: the folder-event stream over the three layout folders, which
// turns each batch of changes on disk into one refresh, and the refresh itself, which
// rescans the folders and keeps each list's selected layout selected by its name, or
// waits while one event's many moves are made.
#include "view_controller_monitoring.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_loop.h"
#include "platform/text.h"
#include "view_controller.h"

namespace {

constexpr double kMonitorLatency = 2.0;  // seconds
// Paths as plain types (0x1) and this process's own changes ignored (0x8): 9.
constexpr platform::EventStreamCreateFlags kMonitorFlags =
    platform::kEventStreamCreateFlagUsePlainTypes | platform::kEventStreamCreateFlagIgnoreSelf;

// The first row of `list` whose name without extension equals `name` (case-sensitive,
// canonically equivalent sequences equal), or -1. The list is in name order, under which
// such a name sorts with its case-insensitive equals only, so a binary search finds the
// few entries worth comparing.
long firstRowNamed(const std::vector<KeyboardLayoutInformation>& list, const std::string& name) {
  const std::string key = platform::text::caseInsensitiveKey(name);
  auto keyOf = [](const KeyboardLayoutInformation& entry) {
    return platform::text::caseInsensitiveKey(nameWithoutExtension(entry));
  };
  auto first = std::partition_point(list.begin(), list.end(),
                                    [&](const auto& entry) { return keyOf(entry) < key; });
  for (auto entry = first; entry != list.end() && keyOf(*entry) == key; ++entry) {
    if (platform::text::canonicallyEqual(nameWithoutExtension(*entry), name)) {
      return static_cast<long>(entry - list.begin());
    }
  }
  return -1;
}

}  // namespace

void monitorCallback(const platform::EventStream&, void* info, std::size_t, const void*,
                     const platform::EventStreamEventFlags[],
                     const platform::EventStreamEventId[]) {
  if (info == nullptr) return;
  static_cast<QFViewController*>(info)->reloadTableData();
}

QFViewController::~QFViewController() {
  // The stream's info is this controller and does not keep it alive: whoever else may
  // still hold the stream, it delivers nothing from here on.
  if (eventStream) eventStream->invalidate();
}

void QFViewController::setupMonitor() {
  platform::RunLoop& loop = platform::RunLoop::current();
  if (eventStream) {
    eventStream->stop();
    eventStream->unscheduleFromRunLoop(loop, platform::RunLoop::kDefaultMode);
    eventStream.reset();
  }
  auto storage = QFKeyboardStorage::keyboardStorage();
  std::vector<std::string> paths{storage->uninstalledKeyboards->folderURL.path(),
                                 storage->systemKeyboards->folderURL.path(),
                                 storage->userKeyboards->folderURL.path()};
  platform::EventStreamContext context{0, this};
  eventStream = platform::EventStream::create(monitorCallback, &context, std::move(paths),
                                              platform::kEventStreamEventIdSinceNow,
                                              kMonitorLatency, kMonitorFlags);
}

void QFViewController::startMonitor() {
  if (!eventStream) return;
  platform::RunLoop& loop = platform::RunLoop::current();
  eventStream->scheduleWithRunLoop(loop, platform::RunLoop::kDefaultMode);
  if (eventStream->start()) return;
  // Nothing is reported or retried: the next setupMonitor() tries again.
  eventStream->unscheduleFromRunLoop(loop, platform::RunLoop::kDefaultMode);
  eventStream->invalidate();
  eventStream.reset();
}

void QFViewController::viewWillAppear() {
  ViewController::viewWillAppear();
  if (!eventStream) setupMonitor();
  startMonitor();
}

void QFViewController::viewDidDisappear() {
  ViewController::viewDidDisappear();
  if (!eventStream) return;
  eventStream->stop();
  eventStream->unscheduleFromRunLoop(platform::RunLoop::current(), platform::RunLoop::kDefaultMode);
}

void QFViewController::reloadTableData() {
  if (holdingReloads_) {
    reloadWaiting_ = true;
    return;
  }
  auto storage = QFKeyboardStorage::keyboardStorage();
  struct List {
    platform::TableView* table;
    std::shared_ptr<QFKeyboardCollection> folder;
    std::optional<std::string> remembered;
  };
  List lists[] = {{uninstalledTable.get(), storage->uninstalledKeyboards, {}},
                  {allUsersTable.get(), storage->systemKeyboards, {}},
                  {currentUserTable.get(), storage->userKeyboards, {}}};

  // 1. The selected layout's name, from the list as it is before the rescan.
  for (List& list : lists) {
    if (!list.table) continue;
    long row = list.table->selectedRow();
    if (row < 0 || row >= static_cast<long>(list.folder->collection.size())) continue;
    list.remembered = nameWithoutExtension(list.folder->collection[row]);
  }
  // 2. Fresh lists in the same folder objects.
  for (List& list : lists) {
    list.folder->collection.clear();
    list.folder->readFolder();
  }
  // 3.
  for (List& list : lists) {
    if (list.table) list.table->reloadData();
  }
  // 4. The first layout of that name, alone; otherwise what reloadData() left.
  for (List& list : lists) {
    if (!list.table || !list.remembered) continue;
    long row = firstRowNamed(list.folder->collection, *list.remembered);
    if (row >= 0) list.table->selectRowIndexes({row}, false);
  }
}

void QFViewController::makeWaitingReload() {
  if (!reloadWaiting_) return;
  reloadWaiting_ = false;
  bool wasHolding = std::exchange(holdingReloads_, false);
  reloadTableData();
  holdingReloads_ = wasHolding;
}

bool QFViewController::holdReloads() { return std::exchange(holdingReloads_, true); }

void QFViewController::releaseReloads(bool wasHolding) {
  holdingReloads_ = wasHolding;
  if (!wasHolding) makeWaitingReload();
}
