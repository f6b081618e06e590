// The lists follow the folders: the controller's folder-event stream through its life
// cycle, over real folders in a temporary home with real inotify, and the refresh that
// keeps each list's selection by name. The main run loop runs on a ManualClock, so the
// latency passes without waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include "file_operations.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/event_stream.h"
#include "platform/image.h"
#include "platform/interface_file.h"
#include "platform/process_info.h"
#include "platform/run_loop.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "view_controller_monitoring.h"

using namespace platform;
using namespace std::chrono_literals;
using testing_support::makeFolders;
using testing_support::TemporaryHome;
using testing_support::writeFile;

namespace {

// Runs a program as another process and waits for it.
void runProcess(const std::vector<std::string>& arguments) {
  // An ASSERT that fails in this helper returns from the helper alone, so the calling test goes on
  // and its later expectations fail as well.
  auto result = testing_support::runProgram(arguments);
  ASSERT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
}

// The folders exist before the controller loads, and the counter is attached after it, so that a
// test counts the reloads it causes itself and none from loading.
class MonitoringTest : public ClockedControllerFixture {
 protected:
  MonitoringTest() {
    makeFolders(documents());
    makeFolders(userLayouts());
  }

  // Must stay void for the ASSERT to compile. When called again in one test, the same counter goes
  // on the new table and keeps its old count.
  void load() {
    controller = loadController();
    ASSERT_NE(controller, nullptr);
    uninstalledTable().setObserver(&uninstalledReloads);
  }
  Window& window() { return *interface_->windows.at(0); }
  TableView& uninstalledTable() { return *controller->uninstalledTable; }
  TableView& userTable() { return *controller->currentUserTable; }
  std::vector<std::string> names(TableView& table) { return shownNames(table); }
  // Counts the uninstalled table alone, which stands for a refresh of the lists even when the
  // change was in the user's folder. Tests that call reloadTableData themselves set it back to 0
  // before they go on counting.
  ReloadCounter uninstalledReloads;
};

TEST_F(MonitoringTest, StreamIsMadeAtLoadAndRunsOnlyWhileTheViewIsShown) {
  load();
  std::shared_ptr<EventStream> stream = controller->eventStream;
  ASSERT_NE(stream, nullptr);
  auto storage = QFKeyboardStorage::keyboardStorage();
  // The order matters to other tests here: they take pathsToWatch().front() for the uninstalled
  // folder.
  EXPECT_EQ(stream->pathsToWatch(),
            (std::vector<std::string>{storage->uninstalledKeyboards->folderURL.path(),
                                      storage->systemKeyboards->folderURL.path(),
                                      storage->userKeyboards->folderURL.path()}));
  EXPECT_EQ(stream->latency(), 2.0);
  EXPECT_EQ(stream->flags(), 9u);
  EXPECT_FALSE(stream->isStarted());
  EXPECT_FALSE(stream->isScheduled(RunLoop::main(), RunLoop::kDefaultMode));

  writeFile(documents() + "/Before.keylayout");
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 0) << "reported before the view appeared";

  window().makeKeyAndOrderFront();
  EXPECT_EQ(controller->eventStream, stream);
  EXPECT_TRUE(stream->isStarted());
  EXPECT_TRUE(stream->isScheduled(RunLoop::main(), RunLoop::kDefaultMode));
  EXPECT_FALSE(stream->isScheduled(RunLoop::main(), RunLoop::kEventTrackingMode));
  EXPECT_EQ(uninstalledReloads.reloads, 0) << "appearing refreshes nothing";

  // Closing stops and unschedules the stream without invalidating it, which is what lets the same
  // object start again below.
  window().close();
  EXPECT_EQ(controller->eventStream, stream) << "kept while the view is away";
  EXPECT_FALSE(stream->isStarted());
  EXPECT_FALSE(stream->isScheduled(RunLoop::main(), RunLoop::kDefaultMode));
  EXPECT_TRUE(stream->isValid());
  writeFile(documents() + "/WhileAway.keylayout");
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 0);

  window().makeKeyAndOrderFront();  // the same stream runs again
  EXPECT_EQ(controller->eventStream, stream);
  EXPECT_TRUE(stream->isStarted());
  // One event is enough to list all three files: the refresh scans the folder again instead of
  // applying single events, so the two files written while nothing was watching turn up with this
  // one.
  writeFile(documents() + "/Back.keylayout");
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 1);
  EXPECT_EQ(names(uninstalledTable()), (std::vector<std::string>{"Back", "Before", "WhileAway"}));
}

TEST_F(MonitoringTest, AppearingWithoutAStreamMakesOneAndStartsIt) {
  load();
  // Drops the stream made at load, so that appearing has to build one before it can start it.
  controller->eventStream.reset();
  window().makeKeyAndOrderFront();
  ASSERT_NE(controller->eventStream, nullptr);
  EXPECT_TRUE(controller->eventStream->isStarted());
}

TEST_F(MonitoringTest, StreamThatCannotStartIsTakenDown) {
  load();
  // Held here so that it is freed only once descriptors are allowed again (the sanitizers
  // need one to check memory).
  std::shared_ptr<EventStream> stream = controller->eventStream;
  {
    // The inner block ends the shortage before the expectations run and before the second set-up,
    // which needs a descriptor to succeed.
    testing_support::NoFreeDescriptors none;  // so no inotify instance can be had
    window().makeKeyAndOrderFront();
  }
  EXPECT_EQ(controller->eventStream, nullptr);
  EXPECT_FALSE(stream->isValid()) << "invalidated";
  EXPECT_FALSE(stream->isScheduled(RunLoop::main(), RunLoop::kDefaultMode));
  // A count of 1 is the test's own pointer, so the controller has let go of its share as well as
  // invalidating the stream.
  EXPECT_EQ(stream.use_count(), 1) << "released";
  stream.reset();

  // The lists still refresh after the application's own changes; the next set-up watches.
  controller->setupMonitor();
  // Two steps are needed: setupMonitor builds a stream that is not yet running, and startMonitor
  // runs it.
  controller->startMonitor();
  ASSERT_NE(controller->eventStream, nullptr);
  EXPECT_TRUE(controller->eventStream->isStarted());
}

// A stored empty or relative path stays relative when the current folder is gone: that list
// is empty and unwatched, and the other two are watched as ever.
TEST_F(MonitoringTest, UnusableUninstalledPathLeavesTheOtherListsWatched) {
  for (const char* stored : {"", "Layouts"}) {
    SCOPED_TRACE(std::string("stored \"") + stored + "\"");
    // The shared storage goes first, so that the one made for this round reads the path stored on
    // the next line and not the folder of the round before.
    QFKeyboardStorage::resetSharedForTesting();
    UserDefaults::standard().setObject(stored, uninstalledFolderKey);
    writeFile(userLayouts() + "/Swiss.keylayout");
    // Lives to the end of the round, so loading, watching and refreshing all happen without a
    // current folder that could make the stored path absolute.
    testing_support::DeletedCurrentFolder gone;
    load();
    window().makeKeyAndOrderFront();
    ASSERT_NE(controller->eventStream, nullptr);
    EXPECT_TRUE(controller->eventStream->isStarted());
    // Looks at the first character of the first watched path: without a leading slash it is still
    // relative, and the stream has started all the same.
    EXPECT_NE(controller->eventStream->pathsToWatch().front().front(), '/');
    EXPECT_EQ(uninstalledTable().numberOfRows(), 0);

    writeFile(userLayouts() + "/Arabic.keylayout");
    settle();
    EXPECT_EQ(names(userTable()), (std::vector<std::string>{"Arabic", "Swiss"}));
    EXPECT_EQ(uninstalledTable().numberOfRows(), 0);
    window().close();
    controller.reset();
    interface_.reset();
    // Otherwise Arabic from the first round would already be there in the second, and its
    // appearing in the list would prove nothing.
    testing_support::removeTree(userLayouts());
  }
}

// What a change of the uninstalled folder does: the old stream goes, a new one over the
// new folders runs at once.
TEST_F(MonitoringTest, ReplacedStreamWatchesTheNewFoldersOnly) {
  load();
  window().makeKeyAndOrderFront();
  // A weak pointer, because a shared one held here would keep the old stream alive and the check
  // for its release could not pass.
  std::weak_ptr<EventStream> old = controller->eventStream;
  const std::string chosen = home_.home() + "/Chosen";
  makeFolders(chosen);
  // The folder changes before setupMonitor is called, since the new stream gets its paths when it
  // is built, before it is started.
  QFKeyboardStorage::keyboardStorage()->changeUninstalledFolder(Url::fileURLWithPath(chosen));
  controller->setupMonitor();
  EXPECT_TRUE(old.expired()) << "the old stream is released";
  ASSERT_NE(controller->eventStream, nullptr);
  EXPECT_FALSE(controller->eventStream->isStarted());
  EXPECT_EQ(controller->eventStream->pathsToWatch().front(), chosen);
  controller->startMonitor();
  // Brings the table in line with the new folder. This reload is the test's own, so the count is
  // cleared after it.
  controller->reloadTableData();
  uninstalledReloads.reloads = 0;

  writeFile(documents() + "/InTheOldFolder.keylayout");
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 0);
  writeFile(chosen + "/InTheNewFolder.keylayout");
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 1);
  EXPECT_EQ(names(uninstalledTable()), std::vector<std::string>{"InTheNewFolder"});
}

TEST_F(MonitoringTest, LayoutCopiedInByAnotherProgramShowsAfterTheLatencyWithTheSelectionKept) {
  writeFile(documents() + "/Greek.keylayout");
  writeFile(userLayouts() + "/Swiss.keylayout");
  makeFolders(userLayouts() + "/Set.bundle/Contents/Resources");
  load();
  window().makeKeyAndOrderFront();
  // Greek is the single row 0 here, while the user's list is Set, Swiss. With Arabic sorted in
  // front, the same names are expected at rows 1 and 2, so a selection kept by row number would
  // fail in both tables.
  uninstalledTable().selectRowIndexes({0}, false);
  userTable().selectRowIndexes({1}, false);  // Swiss, after Set
  testing_support::TempDir elsewhere;
  writeFile(elsewhere / "Arabic.keylayout");

  runProcess({"cp", elsewhere / "Arabic.keylayout", documents() + "/Arabic.keylayout"});
  runProcess({"cp", elsewhere / "Arabic.keylayout", userLayouts() + "/Arabic.keylayout"});
  // The loop runs once before the clock moves, so that the changes are taken in at the starting
  // time. The latency is 2.0 s: after 1999 ms nothing may show, and the last millisecond completes
  // it.
  pass();
  clock->advance(1999ms);
  pass();
  EXPECT_EQ(uninstalledReloads.reloads, 0) << "before the latency";
  clock->advance(1ms);
  pass();
  EXPECT_EQ(uninstalledReloads.reloads, 1) << "two changes within the latency, one refresh";
  EXPECT_EQ(names(uninstalledTable()), (std::vector<std::string>{"Arabic", "Greek"}));
  EXPECT_EQ(uninstalledTable().selectedRow(), 1) << "Greek, now sorted later";
  EXPECT_EQ(names(userTable()), (std::vector<std::string>{"Arabic", "Set", "Swiss"}));
  EXPECT_EQ(userTable().selectedRow(), 2);

  // Inside a collection, below the watched folder.
  runProcess({"cp", elsewhere / "Arabic.keylayout",
              userLayouts() + "/Set.bundle/Contents/Resources/Arabic.keylayout"});
  // The names in the list stay the same, so the reload count is what shows that a change deep
  // inside a bundle is noticed.
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 2);
}

// What goes unreported is the move made by performMove, not everything this process does: files
// the other tests write from this same process do cause a refresh.
TEST_F(MonitoringTest, TheApplicationsOwnDirectMoveCausesNoRefresh) {
  writeFile(documents() + "/Greek.keylayout");
  makeFolders(documents() + "/Set.bundle/Contents");
  testing_support::removeTree(home_.home() + "/Library");  // the move makes the folder
  load();
  window().makeKeyAndOrderFront();
  int completions = 0;
  auto count = [&](bool success, ErrorPtr error) {
    EXPECT_TRUE(success);
    EXPECT_EQ(error, nullptr);
    ++completions;
  };
  QFFileOperations::performMove(Url::fileURLWithPath(documents() + "/Greek.keylayout"),
                                Url::fileURLWithPath(userLayouts() + "/Greek.keylayout"), count);
  QFFileOperations::performMove(Url::fileURLWithPath(documents() + "/Set.bundle"),
                                Url::fileURLWithPath(userLayouts() + "/Set.bundle"), count);
  // Checked without running the loop in between, so both completions must have been called before
  // performMove returned.
  ASSERT_EQ(completions, 2);
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 0);

  // The moved bundle is not exempt from then on: a later change inside it by another program is
  // reported as usual.
  runProcess({"touch", userLayouts() + "/Set.bundle/Contents/Info"});  // another program
  settle();
  EXPECT_EQ(uninstalledReloads.reloads, 1);
}

TEST_F(MonitoringTest, CallbackWithoutInfoDoesNothingAndADestroyedControllerGetsNothing) {
  load();
  window().makeKeyAndOrderFront();
  // The event arguments are null too, so the callback has to return on the null info before it
  // reads them.
  monitorCallback(*controller->eventStream, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(uninstalledReloads.reloads, 0);

  std::shared_ptr<EventStream> kept = controller->eventStream;  // outlives the controller
  writeFile(documents() + "/Pending.keylayout");
  // Runs the loop without advancing the clock, so the change is still waiting for its latency when
  // the controller goes away.
  pass();
  unloadController();
  controller.reset();
  // The test still owns the stream, so releasing it would not be enough: the controller has to
  // invalidate it on its way out.
  EXPECT_FALSE(kept->isValid());
  settle();  // a delivery would reach freed memory, which the sanitizer build reports
}

// The refresh alone: which row ends up selected, by the name remembered before the rescan.
TEST_F(MonitoringTest, RefreshSelectsTheFirstLayoutOfTheRememberedName) {
  // The same visible name in two spellings: é as one code point, and e followed by a combining
  // acute accent. Their bytes differ.
  const std::string nfc = "Caf\xC3\xA9", nfd = "Cafe\xCC\x81";
  struct Case {
    const char* name;
    std::vector<std::string> before;  // file names in the uninstalled folder
    std::vector<long> selected;       // rows selected, the last one last
    std::function<void(const std::string& folder)> change;
    long selectedRow;  // afterwards
    std::size_t selectedCount;
  };
  // The returned function copies both names, because it is called after the parameters of this one
  // are gone.
  auto rename = [](std::string from, std::string to) {
    return [=](const std::string& folder) {
      ASSERT_EQ(::rename((folder + "/" + from).c_str(), (folder + "/" + to).c_str()), 0);
    };
  };
  auto remove = [](std::string name) {
    return [=](const std::string& folder) { unlink((folder + "/" + name).c_str()); };
  };
  // In the first case B is selected at row 0, A arrives, and B is found again at row 1. In the
  // last, rows 0 and 2 are B and D: after A arrives, D alone is selected, at row 3. In the case of
  // one shared name the files do not change, yet the selection goes from row 1 to row 0, since the
  // search by name stops at the first match.
  const Case cases[] = {
      {"now sorted later",
       {"B.keylayout", "C.keylayout"},
       {0},
       [](auto& folder) { writeFile(folder + "/A.keylayout"); },
       1,
       1},
      {"removed: what reloadData left",
       {"A.keylayout", "B.keylayout", "C.keylayout"},
       {2},
       remove("C.keylayout"),
       -1,
       0},
      {"a layout and a collection of one name: the first",
       {"Greek.keylayout", "Greek.bundle"},
       {1},
       nullptr,
       0,
       1},
      {"changed only in case: not found",
       {"Alpha.keylayout", "greek.keylayout"},
       {1},
       [&](auto& folder) {
         rename("greek.keylayout", "Greek.keylayout")(folder);
         // With Alpha gone one row is left, so the old row number 1 cannot stay selected by chance
         // and pass for a match.
         remove("Alpha.keylayout")(folder);
       },
       -1,
       0},
      {"canonically equivalent: found",
       {"Alpha.keylayout", nfc + ".keylayout"},
       {1},
       [&](auto& folder) {
         rename(nfc + ".keylayout", nfd + ".keylayout")(folder);
         // Moves the layout from row 1 to row 0, so that the expected row can come from the name
         // and not from the old number.
         remove("Alpha.keylayout")(folder);
       },
       0,
       1},
      {"several selected: only the last, alone",
       {"B.keylayout", "C.keylayout", "D.keylayout"},
       {0, 2},
       [](auto& folder) { writeFile(folder + "/A.keylayout"); },
       3,
       1},
  };
  load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::removeTree(documents());
    makeFolders(documents());
    for (const auto& name : c.before) writeFile(documents() + "/" + name);
    // Lists this case's files. The reload may carry over a selection from the case before, so it
    // is cleared before the new one is made.
    controller->reloadTableData();
    uninstalledTable().setAllowsMultipleSelection(c.selected.size() > 1);
    uninstalledTable().deselectAll();
    // Each row is added to the selection in the order given, which makes the last entry the last
    // one selected.
    for (long row : c.selected) uninstalledTable().selectRowIndexes({row}, true);
    if (c.change) c.change(documents());
    controller->reloadTableData();
    EXPECT_EQ(uninstalledTable().selectedRow(), c.selectedRow);
    EXPECT_EQ(uninstalledTable().numberOfSelectedRows(), static_cast<long>(c.selectedCount));
  }
}

// Old single-byte names are not UTF-8; two that differ only there are two layouts.
TEST_F(MonitoringTest, RefreshTellsApartNamesThatAreNotUtf8ByTheirBytes) {
  // Neither byte is valid in UTF-8. If bad bytes were replaced before comparing, both names would
  // become equal and the second would end up on the first one's row.
  const std::string names[] = {"\xFE.keylayout", "\xFF.keylayout"};
  for (const auto& name : names) writeFile(documents() + "/" + name);
  load();
  // Held by reference, so that after each reload it shows the rescanned contents.
  const auto& list = QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->collection;
  ASSERT_EQ(list.size(), 2u);
  for (const auto& name : names) {
    // Traces the byte as 254 or 255, since the name itself does not print; the unsigned step keeps
    // it from turning negative.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(name[0])));
    long row = list[0].fileName == name ? 0 : 1;
    uninstalledTable().selectRowIndexes({row}, false);
    controller->reloadTableData();
    // An ASSERT, because without a selection the row is -1 and must not be used as an index below.
    ASSERT_GE(uninstalledTable().selectedRow(), 0);
    EXPECT_EQ(list[uninstalledTable().selectedRow()].fileName, name);
  }
}

// After a change of the uninstalled folder the selected row is read from the new list.
TEST_F(MonitoringTest, RememberedRowOutsideTheNewListIsForgotten) {
  for (const char* name : {"A.keylayout", "B.keylayout", "C.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  const std::string shorter = home_.home() + "/Shorter";
  writeFile(shorter + "/X.keylayout");
  writeFile(shorter + "/Y.keylayout");
  load();
  auto storage = QFKeyboardStorage::keyboardStorage();
  struct Case {
    long selected;
    long selectedAfter;
  };
  // The new list has rows 0 and 1. Row 1 was B and now reads as Y, which is remembered and
  // selected again at row 1; row 2 lies past the end, so no name is remembered and nothing is
  // selected.
  for (Case c : {Case{1, 1}, Case{2, -1}}) {
    SCOPED_TRACE(c.selected);
    storage->changeUninstalledFolder(Url::fileURLWithPath(documents()));
    controller->reloadTableData();
    uninstalledTable().selectRowIndexes({c.selected}, false);
    // Until the reload on the next line, the table still has its selection from the old list while
    // the storage already holds the shorter one.
    storage->changeUninstalledFolder(Url::fileURLWithPath(shorter));
    controller->reloadTableData();
    EXPECT_EQ(uninstalledTable().selectedRow(), c.selectedAfter);
  }
}

}  // namespace
