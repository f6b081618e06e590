// Drag and drop without a display, over real folders in a temporary home: the rows a list
// writes, the drops it validates and takes from the other lists and from other
// applications, however odd their URLs, and the undo of a drop.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/dragging.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using testing_support::exists;
using testing_support::listNames;
using testing_support::writeFile;

namespace {

class DragTest : public ControllerFixture {
 protected:
  void SetUp() override {
    Application::shared().setErrorPresenterForTesting(
        [this](const ErrorPtr& error) { alerts.push_back(error); });
  }

  // A drag from another application that carries `list` as its text/uri-list.
  static DraggingInfo fromOutside(const std::string& list) {
    auto pasteboard = std::make_shared<Pasteboard>();
    pasteboard->setData(list, kPasteboardTypeURIList);
    return DraggingInfo(pasteboard, {}, kDragOperationEvery);
  }

  // A drag of `rows` out of `table`, as the backend starts it.
  DraggingInfo fromList(const std::shared_ptr<TableView>& table, const IndexSet& rows) {
    auto pasteboard = std::make_shared<Pasteboard>();
    EXPECT_TRUE(controller->writeRowsWithIndexes(*table, rows, *pasteboard));
    return DraggingInfo(pasteboard, table, kDragOperationEvery);
  }

  static std::string fileURL(const std::string& path) {
    return Url::fileURLWithPath(path).absoluteString();
  }

  UndoManager& undo() { return interface_->windows[0]->undoManager(); }

  std::shared_ptr<QFViewController> controller;
  std::vector<ErrorPtr> alerts;
};

}  // namespace

TEST_F(DragTest, RowsLeaveAsTheirFileURLsInAscendingRowOrder) {
  const char* names[] = {"a.keylayout", "b c.keylayout", "d\xFF.bundle", "e'\".keylayout",
                         "f.keylayout"};
  for (const char* name : names) writeFile(documents() + "/" + name);
  controller = loadController();
  ASSERT_NE(controller, nullptr);

  auto pasteboard = std::make_shared<Pasteboard>();
  EXPECT_TRUE(
      controller->writeRowsWithIndexes(*controller->uninstalledTable, {4, 1, 2, 9}, *pasteboard));
  EXPECT_EQ(pasteboard->types(), std::vector<std::string>{kPasteboardTypeURIList});
  std::vector<std::string> paths;
  DraggingInfo(pasteboard, {}, kDragOperationMove)
      .enumerateDraggingItems(0, nullptr, {typeid(Url)}, {}, [&](DraggingItem& item, long, bool*) {
        paths.push_back(std::any_cast<Url>(item.item()).path());
      });
  const auto& list = QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->collection;
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(paths, (std::vector<std::string>{documents() + "/" + list[1].fileName,
                                             documents() + "/" + list[2].fileName,
                                             documents() + "/" + list[4].fileName}));

  auto empty = std::make_shared<Pasteboard>();
  EXPECT_TRUE(controller->writeRowsWithIndexes(*controller->currentUserTable, {}, *empty));
  EXPECT_EQ(empty->dataForType(kPasteboardTypeURIList), "");
  TableView stray;
  EXPECT_FALSE(controller->writeRowsWithIndexes(stray, {0}, *empty));
}

TEST_F(DragTest, ValidationTakesLayoutURLsBetweenRowsOfAnotherList) {
  writeFile(documents() + "/German.keylayout");
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  const auto& uninstalled = controller->uninstalledTable;
  const auto& currentUser = controller->currentUserTable;

  // Same table, and onto a row: refused whatever the drag holds.
  for (auto operation : {kTableViewDropAbove, kTableViewDropOn}) {
    DraggingInfo own = fromList(uninstalled, {0});
    EXPECT_EQ(controller->validateDrop(*uninstalled, own, 0, operation), kDragOperationNone);
  }
  DraggingInfo fromUninstalled = fromList(uninstalled, {0});
  EXPECT_EQ(controller->validateDrop(*currentUser, fromUninstalled, 0, kTableViewDropOn),
            kDragOperationNone);
  EXPECT_EQ(controller->validateDrop(*currentUser, fromUninstalled, 7, kTableViewDropAbove),
            kDragOperationMove);
  DraggingInfo layout = fromOutside("file:///x/G.keylayout\r\n");
  EXPECT_EQ(controller->validateDrop(*uninstalled, layout, 0, kTableViewDropOn),
            kDragOperationNone);

  struct Case {
    const char* list;
    DragOperation answer;
  } cases[] = {
      {"file:///x/G.keylayout\r\n", kDragOperationMove},
      {"file:///x/Set.bundle/\r\n", kDragOperationMove},
      {"file:///x/notes.txt\r\nfile:///x/Set.bundle\r\n", kDragOperationMove},
      {"https://example.org/dl/G.keylayout?v=2\r\n", kDragOperationMove},
      {"file://elsewhere.example/x/G.keylayout\r\n", kDragOperationMove},
      {"file:///x/G.KEYLAYOUT\r\nfile:///x/S.Bundle\r\n", kDragOperationNone},
      {"file:///x/.keylayout\r\nfile:///x/G.keylayout.txt\r\n", kDragOperationNone},
      {"file:///x/NoExtension\r\nfile:///x/dot.\r\n", kDragOperationNone},
      {"#file:///x/G.keylayout\r\nG.keylayout\r\n/x/G.keylayout\r\n", kDragOperationNone},
      {"", kDragOperationNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    DraggingInfo info = fromOutside(c.list);
    EXPECT_EQ(controller->validateDrop(*currentUser, info, 0, kTableViewDropAbove), c.answer);
  }
  // A drag that carries no URL list at all.
  DraggingInfo text(std::make_shared<Pasteboard>(), {}, kDragOperationEvery);
  text.draggingPasteboard().setData("G.keylayout", "text/plain");
  EXPECT_EQ(controller->validateDrop(*currentUser, text, 0, kTableViewDropAbove),
            kDragOperationNone);
}

// Outside input: only what the rule counts moves, every name byte for byte; a URL that is
// no local file moves nothing, not even the local file at its path; each failure has its
// alert and the other items still move.
TEST_F(DragTest, ADropFromOutsideMovesOnlyItsLocalLayoutItems) {
  testing_support::TempDir outside;
  const std::string odd[] = {"with space.keylayout", "quote'\"s.keylayout",
                             "non\xFF\xFEutf8.bundle", "line\nbreak.keylayout"};
  for (const std::string& name : odd) writeFile(outside / name);
  writeFile(outside / "notes.txt");
  writeFile(outside / "Upper.KEYLAYOUT");
  writeFile(outside / "Web.keylayout");
  writeFile(outside / "Remote.keylayout");
  controller = loadController();
  ASSERT_NE(controller, nullptr);

  std::string list = "# a comment line\r\n";
  for (const std::string& name : odd) list += fileURL(outside / name) + "\r\n";
  list += fileURL(outside / "notes.txt") + "\r\n";
  list += fileURL(outside / "Upper.KEYLAYOUT") + "\r\n";
  list += "https://example.org" + outside / "Web.keylayout" + "\r\n";
  list += "file://elsewhere.example" + outside / "Remote.keylayout" + "\r\n";
  DraggingInfo info = fromOutside(list);
  ASSERT_EQ(controller->validateDrop(*controller->currentUserTable, info, 0, kTableViewDropAbove),
            kDragOperationMove);
  EXPECT_TRUE(controller->acceptDrop(*controller->currentUserTable, info, 0, kTableViewDropAbove));

  std::vector<std::string> moved(std::begin(odd), std::end(odd));
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(listNames(userLayouts()), moved);
  EXPECT_EQ(listNames(outside.path()),
            (std::vector<std::string>{"Remote.keylayout", "Upper.KEYLAYOUT", "Web.keylayout",
                                      "notes.txt"}));
  ASSERT_EQ(alerts.size(), 2u);
  for (const ErrorPtr& alert : alerts) {
    EXPECT_EQ(alert->code, kFileWriteUnsupportedSchemeError);
    EXPECT_NE(alert->localizedDescription().find("not a file on this computer"), std::string::npos);
  }
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 4);
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Drag and Drop");

  // Undone, the web URL's reverse move is refused too: the layout of that name, now in the
  // list's folder, stays where it is.
  writeFile(userLayouts() + "/Web.keylayout", "mine");
  undo().endEventGroup();
  alerts.clear();
  undo().undo();
  EXPECT_EQ(listNames(userLayouts()), std::vector<std::string>{"Web.keylayout"});
  EXPECT_EQ(alerts.size(), 2u);
  for (const std::string& name : odd) EXPECT_TRUE(exists(outside / name)) << name;

  DraggingInfo none = fromOutside(fileURL(outside / "notes.txt") + "\r\n");
  EXPECT_FALSE(controller->acceptDrop(*controller->currentUserTable, none, 0, kTableViewDropAbove));
  EXPECT_TRUE(exists(outside / "notes.txt"));
}

TEST_F(DragTest, ADropWhoseEveryMoveFailsStillAnswersTrueWithOneAlertEach) {
  testing_support::TempDir outside;
  writeFile(outside / "Taken.keylayout", "new");
  writeFile(userLayouts() + "/Taken.keylayout", "old");
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  DraggingInfo info = fromOutside(fileURL(outside / "Taken.keylayout") + "\r\n" +
                                  fileURL(outside / "Gone.keylayout") + "\r\n" +
                                  fileURL(userLayouts() + "/Taken.keylayout") + "\r\n");
  EXPECT_TRUE(controller->acceptDrop(*controller->currentUserTable, info, 3, kTableViewDropAbove));
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0]->code, kFileWriteFileExistsError);
  EXPECT_EQ(alerts[1]->code, kFileNoSuchFileError);
  EXPECT_EQ(alerts[2]->code, kFileWriteFileExistsError);  // onto its own place
  EXPECT_EQ(testing_support::readFile(userLayouts() + "/Taken.keylayout"), "old");
  EXPECT_EQ(testing_support::readFile(outside / "Taken.keylayout"), "new");
}

// Three rows dropped at once: three moves under "Drag and Drop" in the one group of the
// drop, so that one Undo takes them all back, also after one of them failed.
TEST_F(DragTest, OneUndoRevertsTheWholeDrop) {
  for (const char* name : {"A.keylayout", "B.bundle", "C.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  writeFile(userLayouts() + "/B.bundle", "already there");
  controller = loadController();
  ASSERT_NE(controller, nullptr);

  DraggingInfo info = fromList(controller->uninstalledTable, {0, 1, 2});
  EXPECT_TRUE(controller->acceptDrop(*controller->currentUserTable, info, 0, kTableViewDropAbove));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(listNames(userLayouts()),
            (std::vector<std::string>{"A.keylayout", "B.bundle", "C.keylayout"}));
  EXPECT_EQ(listNames(documents()), std::vector<std::string>{"B.bundle"});

  undo().endEventGroup();
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Drag and Drop");
  undo().undo();
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(listNames(documents()),
            (std::vector<std::string>{"A.keylayout", "B.bundle", "C.keylayout"}));
  EXPECT_EQ(listNames(userLayouts()), std::vector<std::string>{"B.bundle"});
  EXPECT_EQ(testing_support::readFile(userLayouts() + "/B.bundle"), "already there");
  EXPECT_EQ(alerts.size(), 2u);  // B's reverse move finds B in its way
  EXPECT_EQ(undo().redoMenuItemTitle(), "Redo Drag and Drop");
  undo().redo();
  EXPECT_EQ(listNames(documents()), std::vector<std::string>{"B.bundle"});
}

// The moves of a drop reload the lists once, when the drop returns; but before an alert
// shows them, they are brought up to date.
TEST_F(DragTest, ADropReloadsTheListsOnceAndBeforeEachAlert) {
  for (const char* name : {"A.keylayout", "B.bundle", "C.keylayout", "D.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  writeFile(userLayouts() + "/B.bundle");
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  ReloadCounter counter;
  controller->currentUserTable->setObserver(&counter);
  long rowsWhenAlerted = -1;
  Application::shared().setErrorPresenterForTesting(
      [&](const ErrorPtr&) { rowsWhenAlerted = controller->currentUserTable->numberOfRows(); });

  DraggingInfo info = fromList(controller->uninstalledTable, {0, 1, 2, 3});
  EXPECT_TRUE(controller->acceptDrop(*controller->currentUserTable, info, 0, kTableViewDropAbove));
  EXPECT_EQ(rowsWhenAlerted, 2);  // A moved, B in its way
  EXPECT_EQ(counter.reloads, 2);  // before the alert, and when the drop returned
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 4);
  EXPECT_EQ(controller->uninstalledTable->numberOfRows(), 1);
  controller->currentUserTable->setObserver(nullptr);
}

// Undo and redo of a drop send its moves back and forth in one go: one reload each.
TEST_F(DragTest, UndoAndRedoOfADropReloadTheListsOnce) {
  for (const char* name : {"A.keylayout", "B.bundle", "C.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  DraggingInfo info = fromList(controller->uninstalledTable, {0, 1, 2});
  EXPECT_TRUE(controller->acceptDrop(*controller->currentUserTable, info, 0, kTableViewDropAbove));
  undo().endEventGroup();

  ReloadCounter counter;
  controller->currentUserTable->setObserver(&counter);
  undo().undo();
  EXPECT_EQ(counter.reloads, 1);
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 0);
  EXPECT_EQ(controller->uninstalledTable->numberOfRows(), 3);
  undo().redo();
  EXPECT_EQ(counter.reloads, 2);
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 3);
  controller->currentUserTable->setObserver(nullptr);
}

TEST_F(DragTest, TheEndOfADragFromAListReloadsTheLists) {
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  writeFile(userLayouts() + "/Later.keylayout");  // as a file manager moves it after the drop
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 0);
  DraggingSession session(std::make_shared<Pasteboard>());
  controller->draggingSession(*controller->uninstalledTable, session, {}, kDragOperationNone);
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 1);
}
