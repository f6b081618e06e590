// Folder-event streams over real folders with real inotify: what is reported, when, and how
// often; the life cycle; and the process's own changes. The latency runs on a ManualClock,
// so no test waits for it.
#include "platform/event_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_manager.h"
#include "platform/own_changes.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

using namespace platform;
using namespace std::chrono_literals;
using testing_support::makeFolders;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Entry i of `paths` and entry i of `flags` come from the same callback, so `paths.size()` is the
// number of batches delivered so far. The count adds up over a whole test; only an assignment of a
// fresh `Batches` sets it back.
struct Batches {
  std::vector<std::vector<std::string>> paths;
  std::vector<std::vector<EventStreamEventFlags>> flags;
};

// Works only for streams created with kEventStreamCreateFlagUsePlainTypes: there `eventPaths`
// points to a vector of strings, while without the flag it is an array of C strings and the cast
// below would misread it. The paths and flags are copied, so the tests can look at them after the
// callback has returned.
void record(const EventStream&, void* info, std::size_t count, const void* eventPaths,
            const EventStreamEventFlags flags[], const EventStreamEventId[]) {
  auto* batches = static_cast<Batches*>(info);
  batches->paths.push_back(*static_cast<const std::vector<std::string>*>(eventPaths));
  batches->flags.emplace_back(flags, flags + count);
}

// Runs a program as another process and waits for it: its changes are not this process's.
void runProcess(const std::vector<std::string>& arguments) {
  auto result = testing_support::runProgram(arguments);
  // ASSERT returns from this helper only; the calling test records the failure but goes on with
  // its next line.
  ASSERT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
}

// Ties a stream to a loop whose time stands still until a test advances it. A stream is a local of
// its test, so it is destroyed before the loop, the clock and `batches`, which it reaches through
// the context's pointer.
class EventStreamTest : public ::testing::Test {
 protected:
  EventStreamTest() { loop.setClock(clock); }

  std::shared_ptr<EventStream> makeStream(
      std::vector<std::string> paths,
      EventStreamCreateFlags flags = kEventStreamCreateFlagUsePlainTypes |
                                     kEventStreamCreateFlagIgnoreSelf) {
    EventStreamContext context{0, &batches};
    return EventStream::create(record, &context, std::move(paths), kEventStreamEventIdSinceNow, 2.0,
                               flags);
  }
  // Schedules before starting, because start() returns false for a stream that no loop has. The
  // start is checked with EXPECT, as ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<EventStream> startedStream(std::vector<std::string> paths) {
    auto stream = makeStream(std::move(paths));
    stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
    EXPECT_TRUE(stream->start());
    return stream;
  }
  // Reads what the kernel queued, as the loop does when the descriptor is readable.
  void pass() { loop.performPending(); }
  // Passes, then lets the latency run out and passes again.
  void settle() {
    // The first pass has to come before the clock moves: the latency counts from when a change is
    // read. With a change at time 0, this pass reads it at 0, the clock goes to 2 s, and the next
    // pass finds the batch due. Without it the change would first be read at 2 s and still be
    // waiting at the end.
    pass();
    clock->advance(2s);
    pass();
  }

  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  RunLoop loop;
  Batches batches;
};

// Each refused call has one argument wrong: no callback, no paths, then a start id other than
// kEventStreamEventIdSinceNow. A missing context is accepted, and the getters give back what was
// passed in. `record` would write through the null info pointer, but this stream is never started.
TEST_F(EventStreamTest, CreationRefusesWhatCannotBeWatched) {
  EventStreamContext context{0, &batches};
  EXPECT_EQ(
      EventStream::create(nullptr, &context, {dir.path()}, kEventStreamEventIdSinceNow, 2.0, 0),
      nullptr);
  EXPECT_EQ(EventStream::create(record, &context, {}, kEventStreamEventIdSinceNow, 2.0, 0),
            nullptr);
  EXPECT_EQ(EventStream::create(record, &context, {dir.path()}, 0, 2.0, 0), nullptr);
  auto stream =
      EventStream::create(record, nullptr, {dir.path()}, kEventStreamEventIdSinceNow, 2.0, 9);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->pathsToWatch(), std::vector<std::string>{dir.path()});
  EXPECT_EQ(stream->latency(), 2.0);
  EXPECT_EQ(stream->flags(), 9u);
}

// An empty or relative path names no folder for certain: it is never watched, not even
// against the current folder, and the other paths are watched as usual.
TEST_F(EventStreamTest, PathThatIsNotAbsoluteIsNeverWatchedAndCostsTheOthersNothing) {
  TempDir current;
  makeFolders(current / "relative/path");
  // Declared after `current`, so it is destroyed first, while that folder still exists.
  testing_support::ScopedCurrentFolder entered(current.path());
  auto stream = startedStream({"", "relative/path", dir.path()});
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->pathsToWatch(), (std::vector<std::string>{"", "relative/path", dir.path()}));
  // One file for each wrong reading: A would be reported if "relative/path" were resolved against
  // the current folder, B if the empty path were taken for the current folder itself.
  runProcess({"touch", current / "relative/path/A", current / "B"});
  settle();
  EXPECT_TRUE(batches.paths.empty());
  runProcess({"touch", dir / "C"});
  settle();
  EXPECT_EQ(batches.paths, std::vector<std::vector<std::string>>{{dir.path()}});
}

// One batch, one latency after the first change, for a change anywhere below a root.
TEST_F(EventStreamTest, ChangeAnywhereBelowARootIsOneBatchAfterTheLatency) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> prepare;  // before the start
    std::function<void(const std::string& root)> change;
    const char* reportedFolder;  // relative to the root; "" for the root itself
  };
  const Case cases[] = {
      {"file in the root", nullptr, [](auto& r) { writeFile(r + "/German.keylayout"); }, ""},
      {"file removed", [](auto& r) { writeFile(r + "/German.keylayout"); },
       [](auto& r) { unlink((r + "/German.keylayout").c_str()); }, ""},
      {"deep inside a bundle", [](auto& r) { makeFolders(r + "/Set.bundle/Contents/Resources"); },
       [](auto& r) { writeFile(r + "/Set.bundle/Contents/Resources/A.keylayout", "x"); },
       "Set.bundle/Contents/Resources"},
      {"deep inside one of few folders among many items",
       [](auto& r) {
         // Makes the link-count shortcut of the tree walk matter. Where the file system keeps the
         // count, the root has 4 links, so 2 subfolders, and the listing may stop at the second;
         // Contents has 3 links, so 1. Resources has 2 links, so 0, and is not listed at all, yet
         // it must still have its watch for the change to be seen.
         for (int i = 0; i < 300; ++i) writeFile(r + "/L" + std::to_string(i) + ".keylayout");
         makeFolders(r + "/Empty.bundle");
         makeFolders(r + "/Set.bundle/Contents/Resources");
         for (int i = 0; i < 300; ++i) writeFile(r + "/Set.bundle/Contents/" + std::to_string(i));
       },
       [](auto& r) { writeFile(r + "/Set.bundle/Contents/Resources/A.keylayout", "x"); },
       "Set.bundle/Contents/Resources"},
      {"inside a folder made after the start", nullptr,
       [](auto& r) {
         // Both steps happen before the stream reads anything, so the file is written while
         // New.bundle has no watch. The walk then finds the new folder filled and reports it, in
         // addition to the root's own event for the new entry.
         makeFolders(r + "/New.bundle");
         writeFile(r + "/New.bundle/Inner.keylayout");
       },
       ""},
      {"folder renamed", [](auto& r) { makeFolders(r + "/Old.bundle"); },
       [](auto& r) { rename((r + "/Old.bundle").c_str(), (r + "/New.bundle").c_str()); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    if (c.prepare) c.prepare(root.path());
    // The counts below are per case, while the loop and its clock run on from one case to the
    // next.
    batches = {};
    auto stream = startedStream({root.path()});
    c.change(root.path());
    pass();
    // The change was read at time 0 of this case, so at 1999 ms the batch is not yet due; the
    // single millisecond that follows makes it so.
    clock->advance(1999ms);
    pass();
    EXPECT_TRUE(batches.paths.empty()) << "delivered before the latency";
    clock->advance(1ms);
    pass();
    ASSERT_EQ(batches.paths.size(), 1u);
    std::string folder = *c.reportedFolder ? root / c.reportedFolder : root.path();
    // Searched for rather than compared with the whole batch, since a case may report more
    // folders: the one with New.bundle gives both that folder and the root.
    EXPECT_NE(std::find(batches.paths[0].begin(), batches.paths[0].end(), folder),
              batches.paths[0].end());
    // Well past another latency, a batch that was delivered must not come a second time.
    clock->advance(10s);
    pass();
    EXPECT_EQ(batches.paths.size(), 1u);
  }
}

// The first change is read at 0 and the others at 1500 ms, so the batch is due at 2000 ms; a
// latency restarted by each change would run to 3500 ms. Three entries changed in one folder,
// which is listed once. C.bundle is empty when its watch is made, so it is not reported by itself.
TEST_F(EventStreamTest, ChangesWithinTheLatencyAreOneBatchAndDoNotPostponeIt) {
  auto stream = startedStream({dir.path()});
  writeFile(dir / "A.keylayout");
  pass();
  clock->advance(1500ms);
  writeFile(dir / "B.keylayout");
  makeFolders(dir / "C.bundle");
  pass();
  clock->advance(500ms);  // two seconds after the first change, not after the last
  pass();
  ASSERT_EQ(batches.paths.size(), 1u);
  EXPECT_EQ(batches.paths[0], std::vector<std::string>{dir.path()}) << "one event per folder";

  writeFile(dir / "D.keylayout");  // a new quiet period: a new batch
  settle();
  EXPECT_EQ(batches.paths.size(), 2u);
}

TEST_F(EventStreamTest, NothingBeforeTheStartAndNothingAfterTheStop) {
  auto stream = makeStream({dir.path()});
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  writeFile(dir / "Before.keylayout");
  settle();
  ASSERT_TRUE(stream->start());
  settle();
  EXPECT_TRUE(batches.paths.empty()) << "changes before the start are history";

  // This change has been read and its latency is running when stop() comes, so stopping has to
  // discard the waiting batch as well as end the reading.
  writeFile(dir / "Pending.keylayout");
  pass();
  stream->stop();
  EXPECT_FALSE(stream->isStarted());
  settle();
  writeFile(dir / "WhileStopped.keylayout");
  settle();
  EXPECT_TRUE(batches.paths.empty());

  ASSERT_TRUE(stream->start());  // the same stream runs again
  writeFile(dir / "After.keylayout");
  settle();
  EXPECT_EQ(batches.paths.size(), 1u);
}

TEST_F(EventStreamTest, StartNeedsASchedulePositiveAndAValidStream) {
  auto stream = makeStream({dir.path()});
  // A refused start does no harm: the same stream starts once it is scheduled.
  EXPECT_FALSE(stream->start()) << "not scheduled";
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  EXPECT_TRUE(stream->isScheduled(loop, RunLoop::kDefaultMode));
  EXPECT_TRUE(stream->start());
  EXPECT_TRUE(stream->start()) << "already running";

  RunLoop other;
  // The second loop is ignored without an error; isScheduled() is the way to find out.
  stream->scheduleWithRunLoop(other, RunLoop::kDefaultMode);
  EXPECT_FALSE(stream->isScheduled(other, RunLoop::kDefaultMode)) << "one loop per stream";

  stream->stop();
  stream->unscheduleFromRunLoop(loop, RunLoop::kDefaultMode);
  EXPECT_FALSE(stream->isScheduled(loop, RunLoop::kDefaultMode));
  EXPECT_FALSE(stream->start());

  // Invalidation is final, unlike stop(): it removes the schedule, and neither scheduling nor
  // starting has an effect afterwards.
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  stream->invalidate();
  EXPECT_FALSE(stream->isValid());
  EXPECT_FALSE(stream->isScheduled(loop, RunLoop::kDefaultMode));
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  EXPECT_FALSE(stream->start());
}

TEST_F(EventStreamTest, StartFailsWhenTheKernelGivesNoInstance) {
  auto stream = makeStream({dir.path()});
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  // Kept outside the block so that the checks run once descriptors can be had again; inside it,
  // inotify_init1() has none to return and open() reports false. The schedule survives the failed
  // start, so the last start needs no new one.
  bool started;
  {
    testing_support::NoFreeDescriptors none;
    started = stream->start();
  }
  EXPECT_FALSE(started);
  EXPECT_FALSE(stream->isStarted());
  EXPECT_TRUE(stream->start()) << "a later start may succeed";
}

TEST_F(EventStreamTest, BatchThatFallsDueInAnotherModeComesBackInTheStreamsMode) {
  auto stream = startedStream({dir.path()});
  loop.pushMode(RunLoop::kEventTrackingMode);
  writeFile(dir / "DuringDrag.keylayout");
  pass();  // read at once: the latency starts with the change, not with the mode
  clock->advance(10s);
  pass();
  EXPECT_TRUE(batches.paths.empty()) << "delivered during a drag";
  loop.popMode();
  // Delivers without a move of the clock: the batch fell due during the other mode and only waited
  // for this one.
  pass();
  EXPECT_EQ(batches.paths.size(), 1u);

  // The stream is still started. As the single pass after rescheduling delivers at once, the
  // change must have been read, and its latency must have run out, while no mode was scheduled.
  stream->unscheduleFromRunLoop(loop, RunLoop::kDefaultMode);  // scheduled in no mode
  writeFile(dir / "Unscheduled.keylayout");
  settle();
  EXPECT_EQ(batches.paths.size(), 1u);
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  pass();
  EXPECT_EQ(batches.paths.size(), 2u);
}

TEST_F(EventStreamTest, ReleasedStreamDeliversNothing) {
  auto stream = startedStream({dir.path()});
  writeFile(dir / "A.keylayout");
  // Lets the latency begin, so that releasing the stream has a waiting batch to take back from the
  // loop, not just an unread event.
  pass();
  stream.reset();
  settle();
  EXPECT_TRUE(batches.paths.empty());
  EXPECT_EQ(loop.performPending(), 0);
}

TEST_F(EventStreamTest, PathsComeAsACArrayWithoutPlainTypes) {
  // Static so that the lambda can use it without a capture, the info pointer being null here. It
  // outlives the test, hence the clear() for a repeated run in the same process.
  static std::vector<std::string> seen;
  seen.clear();
  auto callback = [](const EventStream&, void*, std::size_t count, const void* paths,
                     const EventStreamEventFlags[], const EventStreamEventId[]) {
    auto* texts = static_cast<const char* const*>(paths);
    seen.assign(texts, texts + count);
  };
  auto stream = EventStream::create(callback, nullptr, {dir.path()}, kEventStreamEventIdSinceNow,
                                    2.0, kEventStreamCreateFlagNone);
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  ASSERT_TRUE(stream->start());
  writeFile(dir / "A.keylayout");
  settle();
  EXPECT_EQ(seen, std::vector<std::string>{dir.path()});
}

TEST_F(EventStreamTest, OwnChangesAreNotReportedOthersAre) {
  makeFolders(dir / "a");
  makeFolders(dir / "b");
  writeFile(dir / "a/One.keylayout");
  makeFolders(dir / "a/Set.bundle/Contents");
  auto stream = startedStream({dir / "a", dir / "b"});

  {
    // Names both ends of the move, since the rename causes an event in each folder. The events are
    // read only in settle(), after this object is gone, so its effect must reach beyond its scope.
    OwnChange change({dir / "a/One.keylayout", dir / "b/One.keylayout"});
    ASSERT_EQ(rename((dir / "a/One.keylayout").c_str(), (dir / "b/One.keylayout").c_str()), 0);
  }
  {
    OwnChange outer({dir / "a/Set.bundle", dir / "b/Set.bundle"});
    // Own changes may nest, and a trailing slash still matches the folder that is made without
    // one.
    OwnChange inner({dir / "b/Made/"});
    makeFolders(dir / "b/Made");
    ASSERT_EQ(rename((dir / "a/Set.bundle").c_str(), (dir / "b/Set.bundle").c_str()), 0);
  }
  settle();
  EXPECT_TRUE(batches.paths.empty()) << "own moves reported";

  // The rename arrives as a moved-from in `a` and a moved-to in `b` with the same cookie, and a
  // watch stays with its folder. The stored path therefore has to change from
  // a/Set.bundle/Contents to b/Set.bundle/Contents, or this write would be reported under the old
  // name.
  writeFile(dir / "b/Set.bundle/Contents/Info", "x");  // the watch moved with the folder
  settle();
  ASSERT_EQ(batches.paths.size(), 1u);
  EXPECT_EQ(batches.paths[0], std::vector<std::string>{dir / "b/Set.bundle/Contents"});

  runProcess({"mv", dir / "b/One.keylayout", dir / "a/One.keylayout"});
  settle();
  EXPECT_EQ(batches.paths.size(), 2u) << "another process's move";

  // Still unread when the own change below is made, so both wait in the same queue. Only `a` may
  // be reported: ignoring everything queued up to the own change would lose this file.
  writeFile(dir / "a/Other.keylayout");  // before an own change: not ours, kept
  {
    OwnChange change({dir / "b/Two.keylayout"});
    writeFile(dir / "b/Two.keylayout");
  }
  settle();
  ASSERT_EQ(batches.paths.size(), 3u);
  EXPECT_EQ(batches.paths[2], std::vector<std::string>{dir / "a"});
}

TEST_F(EventStreamTest, OwnChangesAreReportedWithoutIgnoreSelf) {
  // The same kind of own change as above, but without kEventStreamCreateFlagIgnoreSelf, where
  // OwnChange must have no effect.
  auto stream = makeStream({dir.path()}, kEventStreamCreateFlagUsePlainTypes);
  stream->scheduleWithRunLoop(loop, RunLoop::kDefaultMode);
  ASSERT_TRUE(stream->start());
  {
    OwnChange change({dir / "A.keylayout"});
    writeFile(dir / "A.keylayout");
  }
  settle();
  EXPECT_EQ(batches.paths.size(), 1u);
}

TEST_F(EventStreamTest, MissingAndRecreatedRootsAreWatchedFor) {
  const std::string root = dir / "Library/Keyboard Layouts";
  // Library is missing too, so the root is awaited through `dir`. When the creation of Library is
  // read, the whole path exists already: the root is resolved in one step and reported as a whole,
  // the file in it included.
  auto stream = startedStream({root});

  runProcess({"mkdir", "-p", root});
  runProcess({"touch", root + "/German.keylayout"});
  settle();
  ASSERT_EQ(batches.paths.size(), 1u);
  EXPECT_EQ(batches.paths[0], std::vector<std::string>{root});

  writeFile(root + "/Swiss.keylayout");  // the root itself is watched now
  settle();
  EXPECT_EQ(batches.paths.size(), 2u);

  runProcess({"rm", "-r", dir / "Library"});
  settle();
  EXPECT_EQ(batches.paths.size(), 3u) << "the root went away";

  // The tree is walked when the root returns, so Set.bundle gets its own watch; the write into it
  // below depends on that.
  runProcess({"mkdir", "-p", root + "/Set.bundle"});
  settle();
  EXPECT_EQ(batches.paths.size(), 4u) << "the root came back";
  writeFile(root + "/Set.bundle/Inner.keylayout");
  settle();
  EXPECT_EQ(batches.paths.size(), 5u);

  // Moved away with its folder above, then a new one made in its place.
  runProcess({"mv", dir / "Library", dir / "Old Library"});
  settle();
  EXPECT_EQ(batches.paths.size(), 6u);
  // Library was watched as a folder above the root, and its move made the root missing. Resolving
  // the root again dropped the watches of the old tree, which would otherwise report this file
  // under the root's path.
  writeFile(dir / "Old Library/Keyboard Layouts/Gone.keylayout");
  settle();
  EXPECT_EQ(batches.paths.size(), 6u) << "the moved folder is no longer the root";
  makeFolders(root);
  settle();
  writeFile(root + "/Back.keylayout");
  settle();
  // Two more than before: the seventh batch is the root's return, the eighth the file written into
  // it.
  EXPECT_EQ(batches.paths.size(), 8u);
}

TEST_F(EventStreamTest, FoldersKeepTheirWatchesAsTheyMove) {
  TempDir outside;
  makeFolders(dir / "Set.bundle/Contents/Resources");
  auto stream = startedStream({dir.path()});
  // The moved-from has no matching moved-to in a watched folder, so the watches below Set.bundle
  // are dropped at the end of the read; the write at the new place must then add no batch.
  runProcess({"mv", dir / "Set.bundle", outside / "Set.bundle"});
  settle();
  ASSERT_EQ(batches.paths.size(), 1u);
  writeFile(outside / "Set.bundle/Contents/Resources/A.keylayout");
  settle();
  EXPECT_EQ(batches.paths.size(), 1u);

  // Coming back, the folder has a moved-to whose cookie is unknown, so its whole tree is watched
  // from scratch under the new name. That arrival is the second batch, the write deep inside it
  // the third.
  runProcess({"mv", outside / "Set.bundle", dir / "Back.bundle"});
  settle();
  writeFile(dir / "Back.bundle/Contents/Resources/B.keylayout");
  settle();
  ASSERT_EQ(batches.paths.size(), 3u);
  EXPECT_EQ(batches.paths[2], std::vector<std::string>{dir / "Back.bundle/Contents/Resources"});

  // Made and renamed before the stream read either event.
  makeFolders(dir / "Quick");
  // When the creation of Quick is read, the name is gone and no watch can be made. The moved-to
  // must therefore walk the folder under its new name instead of relying on a watch that moved
  // along.
  ASSERT_EQ(rename((dir / "Quick").c_str(), (dir / "Renamed.bundle").c_str()), 0);
  settle();
  writeFile(dir / "Renamed.bundle/Inner.keylayout");
  settle();
  ASSERT_EQ(batches.paths.size(), 5u);
  EXPECT_EQ(batches.paths[4], std::vector<std::string>{dir / "Renamed.bundle"});
}

// More events than the kernel queues (16,384 here): one batch that asks for a rescan, and
// the watches are whole again afterwards, the folder made during the overflow included.
TEST_F(EventStreamTest, QueueOverflowIsOneBatchAndTheTreeIsWatchedAfresh) {
  auto stream = startedStream({dir.path()});
  // Nothing is read during the loop. Each file queues two events, created and closed after
  // writing, so the queue is full after about 8,192 files, long before During.bundle is made.
  for (int i = 0; i < 20000; ++i) {
    if (i == 18000) makeFolders(dir / "During.bundle");  // its event is lost
    int fd = open((dir / ("L" + std::to_string(i) + ".keylayout")).c_str(),
                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // A queued event takes 32 bytes here, 16 for the header and 16 for the padded name, so a full
  // queue is 512 KiB, or 8 reads of the 64 KiB buffer. One pass allows 64 reads and so reaches the
  // overflow event at the end.
  settle();
  ASSERT_EQ(batches.paths.size(), 1u);
  EXPECT_TRUE(batches.flags[0][0] & kEventStreamEventFlagMustScanSubDirs);
  EXPECT_TRUE(batches.flags[0][0] & kEventStreamEventFlagKernelDropped);
  writeFile(dir / "During.bundle/Inner.keylayout");
  settle();
  ASSERT_EQ(batches.paths.size(), 2u);
  EXPECT_EQ(batches.paths[1], std::vector<std::string>{dir / "During.bundle"});
}

}  // namespace

namespace {

// The file manager's own operations, as the application makes them: no batch.
TEST_F(EventStreamTest, FileManagerMovesAndFolderCreationAreOwnChanges) {
  makeFolders(dir / "Documents/Set.bundle/Contents/Resources");
  writeFile(dir / "Documents/One.keylayout");
  const std::string user = dir / "Library/Keyboard Layouts";
  auto stream = startedStream({dir / "Documents", user});
  auto& files = FileManager::defaultManager();
  auto url = [](const std::string& path) { return Url::fileURLWithPath(path); };

  // The second root and its parent are both missing when the stream starts, so creating them also
  // covers a root that appears through an own change.
  ASSERT_TRUE(files.createDirectory(url(user), true, nullptr));
  ASSERT_TRUE(
      files.moveItem(url(dir / "Documents/One.keylayout"), url(user + "/One.keylayout"), nullptr));
  ASSERT_TRUE(
      files.moveItem(url(dir / "Documents/Set.bundle"), url(user + "/Set.bundle"), nullptr));
  // A move that fails for want of a source must not cause a batch either.
  EXPECT_FALSE(files.moveItem(url(dir / "Documents/Gone.keylayout"), url(user + "/Gone.keylayout"),
                              nullptr));
  settle();
  EXPECT_TRUE(batches.paths.empty());

  runProcess({"touch", user + "/Set.bundle/Contents/Resources/New.keylayout"});
  settle();
  // The new root is resolved when the creation of Library is read, with the bundle already in
  // place. Watching it again yields the existing watches and gives them the new path, so the
  // unmatched moved-from in Documents, handled last, finds nothing under the old path to drop.
  ASSERT_EQ(batches.paths.size(), 1u) << "the moved bundle is watched in its new place";
  EXPECT_EQ(batches.paths[0], std::vector<std::string>{user + "/Set.bundle/Contents/Resources"});
}

}  // namespace

namespace {

// Across file systems the move copies under a temporary name first: still no batch.
TEST_F(EventStreamTest, MoveAcrossFileSystemsIsAnOwnChange) {
  struct stat here, shm;
  // Equal device numbers mean one file system, where a move would be a plain rename and the
  // copying would not be tested.
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "needs a writable second file system at /dev/shm";
  }
  // Has to be set before `elsewhere` is made, which then lands in /dev/shm; the fixture's `dir`
  // already exists on the other file system.
  testing_support::ScopedEnv tmp("TMPDIR", "/dev/shm");
  TempDir elsewhere;
  makeFolders(elsewhere / "Set.bundle/Contents");
  writeFile(elsewhere / "Set.bundle/Contents/Info", "x");
  writeFile(elsewhere / "One.keylayout", "x");
  auto stream = startedStream({dir.path(), elsewhere.path()});
  auto& files = FileManager::defaultManager();
  auto url = [](const std::string& path) { return Url::fileURLWithPath(path); };
  ASSERT_TRUE(files.moveItem(url(elsewhere / "Set.bundle"), url(dir / "Set.bundle"), nullptr));
  ASSERT_TRUE(
      files.moveItem(url(elsewhere / "One.keylayout"), url(dir / "One.keylayout"), nullptr));
  settle();
  EXPECT_TRUE(batches.paths.empty());
  // Shows that the copied tree is watched under its final name, not the temporary one.
  writeFile(dir / "Set.bundle/Contents/Other", "x");
  settle();
  EXPECT_EQ(batches.paths.size(), 1u);
}

}  // namespace

namespace {

// Out of kernel watches: the stream starts, keeps what it could watch and reports from
// there. The limit is lowered in a user namespace of a child process (the limit is per
// namespace there), so nothing else on the machine feels it.
TEST_F(EventStreamTest, OutOfWatchesIsNoFailure) {
  // With the root this makes 21 folders to watch, against a limit of 4.
  for (int i = 0; i < 20; ++i) makeFolders(dir / ("Set" + std::to_string(i) + ".bundle"));
  // Runs in the forked child and leaves through _Exit on each path, so the child neither returns
  // into the test framework nor runs the destructors that would remove the parent's folders. Exit
  // code 2 means that the limit could not be set up; 3 to 5 tell which check failed.
  auto inChild = [&] {
    // Read before unshare(): in the new namespace the ids are unmapped until the map files are
    // written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER) != 0) std::_Exit(2);
    auto put = [](const char* file, const std::string& text) {
      int fd = open(file, O_WRONLY | O_CLOEXEC);
      bool written =
          fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return written;
    };
    // The kernel lets an unprivileged process write gid_map only after setgroups has been denied,
    // so this comes first.
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        !put("/proc/sys/user/max_inotify_watches", "4")) {
      std::_Exit(2);
    }
    auto stream = startedStream({dir.path()});
    if (!stream->isStarted()) std::_Exit(3);
    writeFile(dir / "A.keylayout");
    for (int i = 0; i < 20; ++i) writeFile(dir / ("Set" + std::to_string(i) + ".bundle/Info"));
    settle();
    if (batches.paths.size() != 1) std::_Exit(4);
    // The root, and the few folders that got a watch: proof that the limit was in force.
    std::_Exit(batches.paths[0].size() < 21 && batches.paths[0][0] == dir.path() ? 0 : 5);
  };
  // A new user namespace is refused to a process with several threads; the child has only the
  // thread that called fork().
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) inChild();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user namespace to lower the limit in";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
