// The layout commands and their menu validation, headless over real folders in a
// temporary home: which layout a command moves for each menu, focus, clicked and selected
// row; which items validation enables; undo and redo of a command; and moves that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "menu_items.h"
#include "platform/application.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using testing_support::exists;
using testing_support::listNames;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Builds three small layout folders in a temporary home, loads the real interface over them, and
// checks what the layout commands do to the files, the tables, the undo stack and the alerts. A
// test may first change the folders; it then calls load(), sets clicked and selected rows and the
// focus, and sends a command straight to the controller or through the File menu. The results are
// read back from disk and from the tables. Two tables of cases drive the commands and their
// validation, and the last tests cover the command tags and the comparison of responders without a
// controller.
enum class List { U, A, C };  // uninstalled, all users, current user
// The same order as the fields of Rows and the prefixes in disk(); loops pair them by index, so a
// change of order here has to be made there too.
const List kLists[] = {List::U, List::A, List::C};

// A row of each table; -1 for none.
struct Rows {
  // The defaults let a case write {} for no row in any table, and {-1, 2, -1} for row 2 of the
  // all-users table alone.
  long u = -1, a = -1, c = -1;
};

// What has the keyboard focus: the window itself, one of the tables, another view of the
// window that takes the focus.
enum class Focus { Window, U, A, C, OtherView };

// Holds what the command and validation tests share. The constructor fills the folders but loads
// nothing, so that a test can still add or remove items before the controller first reads them.
class CommandTest : public ControllerFixture {
 protected:
  // Row order: U: Alpha, Beta (a collection), Gamma; A: Delta, Epsilon, Zeta (a
  // collection); C: Eta, Theta. Each item holds its own name, so an overwrite shows.
  CommandTest() {
    // Has to come before load(), because the replacement folder takes effect for a storage made
    // after this call.
    useTemporaryAllUsersFolder();
    for (const char* name : {"Alpha.keylayout", "Gamma.keylayout"}) put(List::U, name);
    writeFile(documents() + "/Beta.bundle/Contents/Info", "Beta");
    for (const char* name : {"Delta.keylayout", "Epsilon.keylayout"}) put(List::A, name);
    writeFile(allUsers() + "/Zeta.bundle/Contents/Info", "Zeta");
    for (const char* name : {"Eta.keylayout", "Theta.keylayout"}) put(List::C, name);
  }

  // Separate from the constructor so that a test decides what is on disk when the lists are first
  // read. Errors go into `alerts` in the order they are presented, instead of being shown.
  void load() {
    controller = loadController();
    ASSERT_NE(controller, nullptr);
    Application::shared().setErrorPresenterForTesting(
        [this](const ErrorPtr& error) { alerts.push_back(error); });
  }

  // Needs no controller, so the constructor can already use it through put().
  std::string folder(List list) const {
    return list == List::U ? documents() : list == List::A ? allUsers() : userLayouts();
  }
  // The file's name is also its content, so after a move disk() tells which item now lies under a
  // name, and an overwritten file shows as changed content.
  void put(List list, const std::string& name) { writeFile(folder(list) + "/" + name, name); }

  // Usable after load() only, as it reads the controller's outlets. It gives null once a test has
  // disconnected the outlet.
  std::shared_ptr<TableView> table(List list) const {
    return list == List::U   ? controller->uninstalledTable
           : list == List::A ? controller->allUsersTable
                             : controller->currentUserTable;
  }
  Window& window() const { return *interface_->windows[0]; }
  UndoManager& undo() const { return window().undoManager(); }

  // A clicked row is set in each table, and -1 clears it. A selection of -1 is skipped, so this
  // call does not deselect: a row selected earlier stays selected.
  void setRows(const Rows& clicked, const Rows& selected) {
    const long clicks[] = {clicked.u, clicked.a, clicked.c};
    const long selections[] = {selected.u, selected.a, selected.c};
    for (int i = 0; i < 3; ++i) {
      table(kLists[i])->setClickedRow(clicks[i]);
      if (selections[i] >= 0) table(kLists[i])->selectRowIndexes({selections[i]}, false);
    }
  }
  // Makes one responder the window's first responder, which is how the File menu's commands find
  // their list. Focus::Window makes the window itself the responder, so that no list has the
  // focus.
  void setFocus(Focus focus) {
    Responder* responder = &window();
    if (focus == Focus::U) responder = table(List::U).get();
    if (focus == Focus::A) responder = table(List::A).get();
    if (focus == Focus::C) responder = table(List::C).get();
    if (focus == Focus::OtherView) {
      auto other = std::make_shared<TableView>();
      // The new table is none of the controller's outlets, yet it lies in the same window. It has
      // to join the view before the block ends, since `other`, the local owner, goes away there
      // while the raw pointer is still used below.
      controller->view()->addSubview(other);
      responder = other.get();
    }
    ASSERT_TRUE(window().makeFirstResponder(responder));
  }

  // The names in the three folders, each as "U/name" and so on, with their contents.
  std::map<std::string, std::string> disk() const {
    std::map<std::string, std::string> items;
    const char* prefixes[] = {"U/", "A/", "C/"};
    for (int i = 0; i < 3; ++i) {
      std::string path = folder(kLists[i]);
      // A folder may be absent, for example the current user's before a first install; it then
      // adds no entries.
      if (!exists(path)) continue;
      for (const std::string& name : listNames(path)) {
        std::string item = path + "/" + name;
        // A plain file gives its own text. A collection is a folder, so its text comes from
        // Contents/Info: Beta.bundle gives "U/Beta.bundle" with "Beta". A "?" marks an item where
        // neither could be read.
        items[prefixes[i] + name] =
            readFile(item).value_or(readFile(item + "/Contents/Info").value_or("?"));
      }
    }
    return items;
  }
  // The names that the table of `list` shows, row by row.
  std::vector<std::string> shown(List list) const { return shownNames(*table(list)); }

  // Sends the command of `item` from a menu with `identifier` and `title`, as a menu would
  // but without validation.
  void send(MenuItems command, const char* identifier, const char* title) {
    // The sender has to sit in a menu, because the controller works out the source list from the
    // menu's identifier and title.
    Menu menu(title);
    menu.setIdentifier(identifier);
    const LayoutCommand* row = layoutCommand(command);
    auto sender = std::make_shared<MenuItem>("item", row->selector, rawValue(command));
    menu.addItem(sender);
    // True means that the controller answers to the selector, not that a layout moved: the cases
    // where nothing happens expect it too.
    EXPECT_TRUE(controller->perform(row->selector, {std::shared_ptr<Object>(sender)}));
  }

  std::shared_ptr<QFViewController> controller;
  std::vector<ErrorPtr> alerts;
};

using M = MenuItems;

// One command sent from one menu, with the rows and the focus at that moment, and the single item
// it should move. `from` and `to` are keys of disk(), and both are null where nothing may change.
struct TemplateCase {
  const char* name;
  MenuItems command;
  const char* identifier;
  const char* title;
  Rows clicked, selected;
  Focus focus;
  const char* from;  // the item that moves, as "U/name"; null: nothing happens
  const char* to;    // where it goes
};

// The cases pin down two ways to find the layout. A menu identifier that names a source of the
// command picks that table and its clicked row: "AllUsers" with clicked row 2 moves Zeta.
// Otherwise a menu titled exactly "File" picks the focused table and its selected row: Uninstall
// with the identifier "Uninstall", the focus on the all-users table and row 0 selected moves
// Delta. A list that the command would install into is no source in either way.
const TemplateCase templateCases[] = {
    {"AllUsersMenuRow2Clicked",
     M::Uninstall,
     "AllUsers",
     "",
     {-1, 2, -1},
     {},
     Focus::Window,
     "A/Zeta.bundle",
     "U/Zeta.bundle"},
    {"CurrentUserMenuRow1Clicked",
     M::Uninstall,
     "CurrentUser",
     "",
     {-1, -1, 1},
     {0, 0, 0},
     Focus::U,
     "C/Theta.keylayout",
     "U/Theta.keylayout"},
    {"UninstalledMenuACollection",
     M::InstallForAllUsers,
     "Uninstall",
     "",
     {1, -1, -1},
     {},
     Focus::Window,
     "U/Beta.bundle",
     "A/Beta.bundle"},
    {"TheMenuNamesTheTableNotAnotherClickedRow",
     M::InstallForAllUsers,
     "CurrentUser",
     "",
     {2, -1, 0},
     {},
     Focus::U,
     "C/Eta.keylayout",
     "A/Eta.keylayout"},
    {"AllUsersMenuIsNoSourceOfInstallForAllUsers",
     M::InstallForAllUsers,
     "AllUsers",
     "",
     {-1, 1, -1},
     {0, 1, 0},
     Focus::A,
     nullptr,
     nullptr},
    {"RightClickBelowTheLastRow",
     M::InstallForCurrentUser,
     "AllUsers",
     "",
     {},
     {0, 0, 0},
     Focus::A,
     nullptr,
     nullptr},
    {"ClickedRowPastTheEnd",
     M::Uninstall,
     "CurrentUser",
     "",
     {-1, -1, 2},
     {},
     Focus::C,
     nullptr,
     nullptr},
    {"FileTheFocusedUninstalledSelection",
     M::InstallForCurrentUser,
     "",
     "File",
     {},
     {0, 1, 1},
     Focus::U,
     "U/Alpha.keylayout",
     "C/Alpha.keylayout"},
    {"FileTheSecondSourceFocused",
     M::InstallForCurrentUser,
     "",
     "File",
     {},
     {0, 1, 1},
     Focus::A,
     "A/Epsilon.keylayout",
     "C/Epsilon.keylayout"},
    {"FileIgnoresClickedRows",
     M::Uninstall,
     "",
     "File",
     {0, 0, -1},
     {-1, -1, 1},
     Focus::C,
     "C/Theta.keylayout",
     "U/Theta.keylayout"},
    {"FileFocusOnTheDestination",
     M::InstallForCurrentUser,
     "",
     "File",
     {},
     {0, 0, 0},
     Focus::C,
     nullptr,
     nullptr},
    {"FileTheWindowItselfFocused",
     M::Uninstall,
     "",
     "File",
     {},
     {0, 0, 0},
     Focus::Window,
     nullptr,
     nullptr},
    {"FileAnotherViewFocused",
     M::InstallForAllUsers,
     "",
     "File",
     {},
     {0, 0, 0},
     Focus::OtherView,
     nullptr,
     nullptr},
    {"FileNoRowSelectedInTheFocusedList",
     M::InstallForAllUsers,
     "",
     "File",
     {},
     {-1, 0, 0},
     Focus::U,
     nullptr,
     nullptr},
    {"ATitleThatIsNotExactlyFile",
     M::Uninstall,
     "",
     "file",
     {},
     {0, 0, 0},
     Focus::A,
     nullptr,
     nullptr},
    {"AnIdentifierOfNoSourceFallsBackOnTheTitle",
     M::Uninstall,
     "Uninstall",
     "File",
     {0, -1, -1},
     {0, 0, 0},
     Focus::A,
     "A/Delta.keylayout",
     "U/Delta.keylayout"},
    {"AnIdentifierOfNoSourceAndAnotherTitle",
     M::InstallForAllUsers,
     "AllUsers",
     "Edit",
     {0, 0, 0},
     {0, 0, 0},
     Focus::U,
     nullptr,
     nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TemplateCase. Without it a failure would print the struct's raw bytes, pointers included.
void PrintTo(const TemplateCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the fixture through WithParamInterface, so that the same CommandTest also
// serves the plain TEST_F tests.
class CommandTemplateTest : public CommandTest,
                            public ::testing::WithParamInterface<TemplateCase> {};

}  // namespace

// Snapshots the folders, sends the command and compares them whole with the snapshot after the one
// expected change, so a wrong item moved, a second move or an overwrite fails as well.
TEST_P(CommandTemplateTest, MovesTheLayoutThatTheMenuFocusAndRowsPointAt) {
  const TemplateCase& c = GetParam();
  load();
  setRows(c.clicked, c.selected);
  setFocus(c.focus);
  auto before = disk();
  send(c.command, c.identifier, c.title);

  // For "A/Zeta.bundle" to "U/Zeta.bundle" the content "Zeta" goes to the new key and the old key
  // is dropped; the other entries have to stay as they were. Without a `from` the snapshot itself
  // is expected.
  auto expected = before;
  if (c.from) {
    expected[c.to] = expected[c.from];
    expected.erase(c.from);
  }
  EXPECT_EQ(disk(), expected);
  EXPECT_TRUE(alerts.empty());
  if (!c.from) {
    // A command that found no layout must leave nothing to undo either.
    EXPECT_FALSE(undo().canUndo());
    return;
  }
  EXPECT_EQ(undo().undoActionName(), layoutCommand(c.command)->undoName);
  // The lists were reloaded: the item shows in its new list only.
  std::string name = std::string(c.to).substr(2);
  // The tables show names without the extension: "U/Zeta.bundle" loses its prefix above and its
  // ending here, which leaves "Zeta".
  name = name.substr(0, name.rfind('.'));
  const List from = c.from[0] == 'U' ? List::U : c.from[0] == 'A' ? List::A : List::C;
  const List to = c.to[0] == 'U' ? List::U : c.to[0] == 'A' ? List::A : List::C;
  auto has = [&](List list) {
    auto names = shown(list);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_FALSE(has(from));
  EXPECT_TRUE(has(to));
}

// The last argument names each test after its case. GoogleTest accepts letters, digits and
// underscores there and wants each name once, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Cases, CommandTemplateTest, ::testing::ValuesIn(templateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, SendersThatPointAtNoLayoutDoNothing) {
  load();
  // Row 0 is clicked and selected in each list and the uninstalled list has the focus, so a sender
  // wrongly taken for a menu item of a known menu would have a layout to move.
  setRows({0, 0, 0}, {0, 0, 0});
  setFocus(Focus::U);
  auto before = disk();
  const char* selector = layoutCommand(M::InstallForAllUsers)->selector;
  auto loose = std::make_shared<MenuItem>("item", selector, 2);  // in no menu
  // In order: no argument, a null object, an item in no menu, a menu, a table and a plain string.
  // The selector must be answered for each of them without a move.
  const Arguments senders[] = {
      {},
      {std::shared_ptr<Object>()},
      {std::shared_ptr<Object>(loose)},
      {std::shared_ptr<Object>(fileMenu())},
      {std::shared_ptr<Object>(table(List::U))},
      {std::string("File")},
  };
  for (const Arguments& arguments : senders) EXPECT_TRUE(controller->perform(selector, arguments));
  // A context menu whose table is not connected.
  controller->currentUserTable = nullptr;
  send(M::InstallForAllUsers, "CurrentUser", "");
  EXPECT_EQ(disk(), before);
  EXPECT_FALSE(undo().canUndo());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(CommandTest, WithSeveralRowsSelectedOnlyTheSelectedRowMoves) {
  load();
  // Three rows are selected and row 1 is the one that counts as the selected row, so Beta moves
  // while Alpha and Gamma stay.
  table(List::U)->setSelectionByUser({0, 1, 2}, 1);
  setFocus(Focus::U);
  send(M::InstallForCurrentUser, "", "File");
  EXPECT_TRUE(exists(userLayouts() + "/Beta.bundle/Contents/Info"));
  EXPECT_EQ(listNames(documents()),
            (std::vector<std::string>{"Alpha.keylayout", "Gamma.keylayout"}));
}

TEST_F(CommandTest, UndoAndRedoMoveTheLayoutBackAndForthThroughTheSameCompletion) {
  load();
  // Takes the real File menu item, so this move passes through validation and the responder chain,
  // which send() leaves out.
  auto item = fileMenu()->itemWithTag(rawValue(M::InstallForCurrentUser));
  ASSERT_NE(item, nullptr);
  table(List::U)->selectRowIndexes({0}, false);
  setFocus(Focus::U);
  ASSERT_TRUE(Menu::performActionForItem(item));
  // Closes the undo group of this event; the undo below then takes back the whole group.
  endEvent();
  EXPECT_EQ(readFile(userLayouts() + "/Alpha.keylayout"), "Alpha.keylayout");
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Install for Current User");

  // Renamed after the fact: were undo or redo to set the name, it would show.
  undo().setActionName("Renamed");
  writeFile(documents() + "/Later.keylayout");  // a reload shows it
  undo().undo();
  EXPECT_EQ(readFile(documents() + "/Alpha.keylayout"), "Alpha.keylayout");
  EXPECT_FALSE(exists(userLayouts() + "/Alpha.keylayout"));
  EXPECT_EQ(shown(List::U), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Later"}));
  EXPECT_EQ(shown(List::C), (std::vector<std::string>{"Eta", "Theta"}));
  // The changed name has passed from the undo to the redo, so the reverse move registered its own
  // inverse without setting a name.
  EXPECT_EQ(undo().redoMenuItemTitle(), "Redo Renamed");
  EXPECT_FALSE(undo().canUndo());

  undo().redo();
  EXPECT_EQ(readFile(userLayouts() + "/Alpha.keylayout"), "Alpha.keylayout");
  EXPECT_EQ(shown(List::C), (std::vector<std::string>{"Alpha", "Eta", "Theta"}));
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Renamed");
  EXPECT_FALSE(undo().canRedo());
  EXPECT_TRUE(alerts.empty());
}

// Two events, the first with one move and the second with two. The first undo has to bring back
// both Beta and Gamma and leave Alpha installed; the second brings back Alpha.
TEST_F(CommandTest, EachEventIsOneUndoGroup) {
  load();
  setFocus(Focus::U);
  table(List::U)->selectRowIndexes({0}, false);
  send(M::InstallForCurrentUser, "", "File");  // Alpha
  endEvent();
  // Row 0 is a different layout at each send, because the list is reloaded without the item that
  // moved: Alpha, then Beta, then Gamma.
  table(List::U)->selectRowIndexes({0}, false);
  send(M::InstallForAllUsers, "", "File");  // Beta, now row 0
  table(List::U)->selectRowIndexes({0}, false);
  send(M::InstallForAllUsers, "", "File");  // Gamma, in the same event
  endEvent();

  undo().undo();
  EXPECT_EQ(listNames(documents()), (std::vector<std::string>{"Beta.bundle", "Gamma.keylayout"}));
  // What is left on the stack is the first event's group, with that command's name.
  EXPECT_EQ(undo().undoActionName(), "Install for Current User");
  undo().undo();
  EXPECT_EQ(listNames(documents()),
            (std::vector<std::string>{"Alpha.keylayout", "Beta.bundle", "Gamma.keylayout"}));
}

TEST_F(CommandTest, AMoveOntoAnExistingNameIsRefusedWithAnAlertAndStaysUndoable) {
  // Written before load(), so the clash is there when the lists are first read.
  writeFile(userLayouts() + "/Alpha.keylayout", "the current user's own");
  load();
  writeFile(documents() + "/Later.keylayout");  // a reload would show it
  setRows({0, -1, -1}, {});
  send(M::InstallForCurrentUser, "Uninstall", "");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->code, kFileWriteFileExistsError);
  EXPECT_EQ(readFile(documents() + "/Alpha.keylayout"), "Alpha.keylayout");
  EXPECT_EQ(readFile(userLayouts() + "/Alpha.keylayout"), "the current user's own");
  // Later is missing from the list although it is on disk, which shows that a refused move does
  // not reload the tables.
  EXPECT_EQ(shown(List::U), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  // The undo is registered although the move failed, so the command can be undone like one that
  // succeeded.
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Install for Current User");

  endEvent();
  undo().undo();  // the reverse move meets the item that stayed: refused the same way
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1]->code, kFileWriteFileExistsError);
  EXPECT_EQ(readFile(documents() + "/Alpha.keylayout"), "Alpha.keylayout");
  EXPECT_EQ(readFile(userLayouts() + "/Alpha.keylayout"), "the current user's own");
}

TEST_F(CommandTest, ASourceRemovedMeanwhileIsReportedAndNothingAppears) {
  load();
  // Removed after load(), so the table still shows Zeta at row 2 and the command starts from a
  // stale row.
  testing_support::removeTree(allUsers() + "/Zeta.bundle");  // by another program
  auto before = disk();
  setRows({-1, 2, -1}, {});
  send(M::Uninstall, "AllUsers", "");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->code, kFileNoSuchFileError);
  EXPECT_EQ(disk(), before);
  endEvent();
  // The reverse move looks for Zeta in the uninstalled folder, where it never arrived, so it fails
  // with a second alert and again changes nothing.
  undo().undo();
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(disk(), before);
}

TEST_F(CommandTest, TheCurrentUsersFolderIsMadeOnTheWay) {
  // Takes the current user's folder away together with Eta and Theta, which is why the list at the
  // end holds Delta alone.
  testing_support::removeTree(home_.home() + "/Library");
  load();
  setRows({-1, 0, -1}, {});
  send(M::InstallForCurrentUser, "AllUsers", "");
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(readFile(userLayouts() + "/Delta.keylayout"), "Delta.keylayout");
  EXPECT_EQ(shown(List::C), std::vector<std::string>{"Delta"});
}

namespace {

// The three flags stand for the tags 1, 2 and 3 in that order.
struct ValidationCase {
  const char* name;
  Rows clicked, selected;
  Focus focus;
  bool uninstall, installForAllUsers, installForCurrentUser;
};

// A clicked row decides first, wherever the focus is: clicked row 0 of the all-users list enables
// Uninstall and the install for the current user, even with the focus on the uninstalled list.
// Without a clicked row, the selected row of the focused list decides, and a selection in a list
// without the focus counts for nothing. The command that would put the layout where it already is
// stays disabled.
const ValidationCase validationCases[] = {
    {"NothingAnywhere", {}, {}, Focus::Window, false, false, false},
    {"ClickedAllUsersRow", {-1, 0, -1}, {}, Focus::U, true, false, true},
    {"ClickedAllUsersRowItsListFocused", {-1, 0, -1}, {-1, 1, -1}, Focus::A, true, false, true},
    {"ClickedUninstalledRowItsListFocused", {1, -1, -1}, {0, -1, -1}, Focus::U, false, true, true},
    {"ClickedCurrentUserRowNoFocus", {-1, -1, 0}, {}, Focus::Window, true, true, false},
    {"CurrentUserFocusedWithASelection", {}, {-1, -1, 0}, Focus::C, true, true, false},
    {"AllUsersFocusedWithoutASelection", {}, {0, -1, 0}, Focus::A, false, false, false},
    {"AllUsersFocusedWithASelection", {}, {-1, 0, -1}, Focus::A, true, false, true},
    {"UninstalledFocusedWithASelection", {}, {0, -1, -1}, Focus::U, false, true, true},
    {"AnotherViewFocusedSelectionsEverywhere",
     {},
     {0, 0, 0},
     Focus::OtherView,
     false,
     false,
     false},
    {"AnotherViewFocusedARowClicked", {0, -1, -1}, {0, 0, 0}, Focus::OtherView, false, true, true},
};

void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }

class ValidationTest : public CommandTest, public ::testing::WithParamInterface<ValidationCase> {};

// Asks the controller about an item that is in no menu and has a made-up selector, so the answer
// can rest on the tag, the rows and the focus, but not on a menu's identifier or title.
bool enabled(QFViewController& controller, long tag) {
  MenuItem item("item", "anything:", tag);
  return controller.validateMenuItem(item);
}

}  // namespace

TEST_P(ValidationTest, EnablesACommandWhereItHasALayoutToActOn) {
  const ValidationCase& c = GetParam();
  load();
  setRows(c.clicked, c.selected);
  setFocus(c.focus);
  EXPECT_EQ(enabled(*controller, 1), c.uninstall);
  EXPECT_EQ(enabled(*controller, 2), c.installForAllUsers);
  EXPECT_EQ(enabled(*controller, 3), c.installForCurrentUser);
  // Tag 4, the choice of the uninstalled folder, needs no layout and so is enabled in each case,
  // even with no row anywhere.
  EXPECT_TRUE(enabled(*controller, 4));
  for (long tag : {0L, 5L, -1L, 1L << 40}) EXPECT_FALSE(enabled(*controller, tag)) << tag;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidationTest, ::testing::ValuesIn(validationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, ValidationWithoutAWindowOrWithoutTables) {
  // Made without an interface file, so its outlets start unconnected and it has no window. load()
  // is not called, and the fixture's own controller stays null.
  auto bare = QFViewController::initWithNibName(std::nullopt, nullptr);
  for (long tag : {1L, 2L, 3L}) EXPECT_FALSE(enabled(*bare, tag)) << tag;
  EXPECT_TRUE(enabled(*bare, 4));

  // Tables, but a view in no window: only clicked rows count.
  for (auto* outlet : {&bare->uninstalledTable, &bare->allUsersTable, &bare->currentUserTable}) {
    *outlet = std::make_shared<TableView>();
  }
  bare->allUsersTable->setClickedRow(0);
  // With the focus on this list the selection would enable tag 2. Without a window there is no
  // focus, so tag 2 has to stay disabled while the clicked all-users row enables 1 and 3.
  bare->currentUserTable->selectRowIndexes({0}, false);
  EXPECT_TRUE(enabled(*bare, 1));
  EXPECT_FALSE(enabled(*bare, 2));
  EXPECT_TRUE(enabled(*bare, 3));
  EXPECT_TRUE(enabled(*bare, 4));
}

TEST_F(CommandTest, TheFileMenuIsValidatedByTheController) {
  load();
  table(List::U)->selectRowIndexes({0}, false);
  setFocus(Focus::U);
  std::shared_ptr<Menu> file = fileMenu();
  // Runs validation over the menu's items as the opening of the menu would. The selected layout is
  // an uninstalled one, so Uninstall is the item that ends up disabled.
  file->update();
  EXPECT_FALSE(file->itemWithTag(1)->isEnabled());
  EXPECT_TRUE(file->itemWithTag(2)->isEnabled());
  EXPECT_TRUE(file->itemWithTag(3)->isEnabled());
  // A disabled item's action is not sent, so nothing moves.
  auto before = disk();
  EXPECT_FALSE(Menu::performActionForItem(file->itemWithTag(1)));
  EXPECT_EQ(disk(), before);
}

TEST(MenuItemsTest, RawValuesAreTheTagsOneToFour) {
  const std::pair<std::int64_t, std::optional<MenuItems>> cases[] = {
      {1, MenuItems::Uninstall},
      {2, MenuItems::InstallForAllUsers},
      {3, MenuItems::InstallForCurrentUser},
      {4, MenuItems::SetUninstalledFolder},
      {0, std::nullopt},
      {-1, std::nullopt},
      {5, std::nullopt},
      {std::int64_t{1} << 40, std::nullopt},
  };
  // Checks both directions: a number from 1 to 4 gives its command and that command gives the
  // number back, while the numbers outside give no command at all.
  for (const auto& [raw, item] : cases) {
    EXPECT_EQ(makeMenuItems(raw), item) << raw;
    if (item) {
      EXPECT_EQ(rawValue(*item), raw);
    }
  }
  // The repeated value is stored once, so three entries leave two. This also keeps the enumeration
  // usable as a key of a hashed container.
  std::unordered_set<MenuItems> distinct{MenuItems::Uninstall, MenuItems::Uninstall,
                                         MenuItems::SetUninstalledFolder};
  EXPECT_EQ(distinct.size(), 2u);
}

// The comparison goes by address: two tables made alike are still different responders, and null
// equals nothing but null.
TEST(MenuItemsTest, SameResponderIsIdentityWithAbsentEqualToAbsent) {
  TableView table, other;
  EXPECT_TRUE(sameResponder(nullptr, nullptr));
  EXPECT_FALSE(sameResponder(nullptr, &table));
  EXPECT_FALSE(sameResponder(&table, nullptr));
  EXPECT_TRUE(sameResponder(&table, &table));
  EXPECT_FALSE(sameResponder(&table, &other));
}
