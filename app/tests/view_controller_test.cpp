// The window controller without a display: made by the real main interface file, driven
// through the platform's table objects, over real folders in a temporary home.
//
// The all-users folder is a fixed system path that a test may not fill; where its list
// needs entries, the test puts them into the storage's list for that folder directly.
#include "view_controller.h"

#include <gtest/gtest.h>

#include "app_delegate.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/event_stream.h"
#include "platform/image.h"
#include "platform/interface_file.h"
#include "platform/menu.h"
#include "platform/process_info.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using testing_support::TemporaryHome;
using testing_support::writeFile;

namespace {

// Gives a marker rather than an empty string when there is no cell or no text field, so that a
// missing field can't pass for one with empty text.
std::string textOf(const std::shared_ptr<View>& view) {
  auto cell = std::dynamic_pointer_cast<TableCellView>(view);
  if (!cell || !cell->textField()) return "<no text field>";
  return cell->textField()->stringValue();
}

// Null stands both for a cell without an image view and for an image view without an image. A test
// that expects null therefore has to check by other means which cell it holds.
std::shared_ptr<Image> imageOf(const std::shared_ptr<View>& view) {
  auto cell = std::dynamic_pointer_cast<TableCellView>(view);
  return cell && cell->imageView() ? cell->imageView()->image() : nullptr;
}

class ControllerTest : public ControllerFixture {
 protected:
  std::shared_ptr<QFViewController> load() { return loadController(); }
};

}  // namespace

TEST_F(ControllerTest, InitialisersLeaveEverythingAbsentAndReadNoFolder) {
  Coder coder;
  std::shared_ptr<QFViewController> made[] = {
      QFViewController::initWithCoder(coder),
      QFViewController::initWithNibName(std::nullopt, nullptr),
      QFViewController::initWithNibName("Main", &builtPackage())};
  for (const auto& controller : made) {
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->uninstalledTable, nullptr);
    EXPECT_EQ(controller->allUsersTable, nullptr);
    EXPECT_EQ(controller->currentUserTable, nullptr);
    EXPECT_EQ(controller->eventStream, nullptr);
  }
  // Had an initialiser made the storage, it would not know this later layout.
  writeFile(documents() + "/Later.keylayout");
  EXPECT_EQ(QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->collection.size(), 1u);
}

TEST_F(ControllerTest, AFailingBaseInitialiserGivesNoController) {
  Coder coder;
  // The error has to be in the coder before the initialiser runs, as the initialiser's result
  // depends on it.
  coder.failWithError("unreadable entry");
  EXPECT_EQ(QFViewController::initWithCoder(coder), nullptr);
}

TEST_F(ControllerTest, InterfaceFileConnectsTheControllerAndItsTables) {
  auto controller = load();
  ASSERT_NE(controller, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<AppDelegate>(interface_->delegate), nullptr);
  ASSERT_EQ(interface_->windows.size(), 1u);
  EXPECT_EQ(interface_->windows[0]->contentViewController(), controller);
  EXPECT_TRUE(controller->isViewLoaded());

  std::shared_ptr<TableView> tables[] = {controller->uninstalledTable, controller->allUsersTable,
                                         controller->currentUserTable};
  const char* menus[] = {"Uninstall", "AllUsers", "CurrentUser"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(menus[i]);
    const auto& table = tables[i];
    ASSERT_NE(table, nullptr);
    // Comparing each table with the next, wrapping round at the end (0 with 1, 1 with 2, 2 with
    // 0), covers all three pairs, so no outlet can share its table with another.
    EXPECT_NE(table, tables[(i + 1) % 3]);
    EXPECT_EQ(table->window(), interface_->windows[0].get());
    // The casts turn the controller into the base that the table holds. With several bases the
    // address of one can differ from the controller's own, so the comparison is made between
    // pointers of the same type.
    EXPECT_EQ(table->dataSource().get(), static_cast<TableViewDataSource*>(controller.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<TableViewDelegate*>(controller.get()));
    EXPECT_NE(table->tableColumnWithIdentifier(layoutColumnID), nullptr);
    EXPECT_NE(table->tableColumnWithIdentifier(kindColumnID), nullptr);
    ASSERT_NE(table->menu(), nullptr);
    EXPECT_EQ(table->menu()->identifier(), menus[i]);
    // What viewDidLoad registered: URLs dropped in, and only moves to other applications.
    EXPECT_EQ(table->registeredDraggedTypes(), std::vector<std::string>{kTypeURL});
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(false), kDragOperationMove);
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(true), kDragOperationEvery);
  }
  // The folder monitoring is set up last, and not started before the view appears.
  ASSERT_NE(controller->eventStream, nullptr);
  EXPECT_FALSE(controller->eventStream->isStarted());
}

TEST_F(ControllerTest, MenusCarryTheCommandsByTagAndAction) {
  ASSERT_NE(load(), nullptr);
  ASSERT_NE(interface_->mainMenu, nullptr);
  std::shared_ptr<Menu> file = fileMenu();
  ASSERT_NE(file, nullptr);
  // The tags tie a menu item to its command, so changing a tag or an action name in the interface
  // file has to be matched here.
  const std::pair<long, const char*> commands[] = {{1, "uninstallKeyboardLayoutWithSender:"},
                                                   {2, "installForAllUsersWithSender:"},
                                                   {3, "installForCurrentUserWithSender:"},
                                                   {4, "selectFolderWithSender:"}};
  for (const auto& [tag, action] : commands) {
    auto item = file->itemWithTag(tag);
    ASSERT_NE(item, nullptr) << tag;
    EXPECT_EQ(item->action(), action);
    EXPECT_EQ(item->target(), nullptr);  // found along the responder chain
  }
  auto controller =
      std::dynamic_pointer_cast<QFViewController>(interface_->objectWithId("controller"));
  // The context menus differ from the File menu in their target: their items name the controller
  // itself and do not depend on which view has the focus.
  for (const char* id : {"uninstalledMenu", "allUsersMenu", "currentUserMenu"}) {
    auto menu = std::dynamic_pointer_cast<Menu>(interface_->objectWithId(id));
    ASSERT_NE(menu, nullptr);
    for (const auto& item : menu->items()) EXPECT_EQ(item->target(), controller) << id;
  }
}

TEST_F(ControllerTest, ListsShowTheirFoldersNamesAndKinds) {
  // Four files give three rows: notes.txt is left out because it is no layout. In a.b.keylayout
  // only the last extension goes, which leaves "a.b".
  for (const char* name : {"a.b.keylayout", "Extra.bundle", "notes.txt", "beta.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  writeFile(userLayouts() + "/Mine.keylayout");
  auto controller = load();
  ASSERT_NE(controller, nullptr);
  // Taken by reference, so the assignment below replaces the storage's own list. It comes after
  // loading, and the all-users table is expected to count the new entry without being told to
  // reload.
  auto& system = QFKeyboardStorage::keyboardStorage()->systemKeyboards->collection;
  system = {{"Shared.bundle", true}};

  TableView& uninstalled = *controller->uninstalledTable;
  EXPECT_EQ(uninstalled.numberOfRows(), 3);
  EXPECT_EQ(controller->allUsersTable->numberOfRows(), 1);
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 1);

  const TableColumn* name = uninstalled.tableColumnWithIdentifier(layoutColumnID);
  const TableColumn* kind = uninstalled.tableColumnWithIdentifier(kindColumnID);
  // Images are compared by pointer further down, which relies on a repeated lookup by name giving
  // the same object. Both are checked for null first, since a missing image would otherwise equal
  // a cell that shows none.
  auto keyboard = Image::imageNamed(keyboardImageName);
  auto folder = Image::imageNamed(kImageNameFolder);
  ASSERT_NE(keyboard, nullptr);
  ASSERT_NE(folder, nullptr);
  struct Row {
    std::string text;
    std::shared_ptr<Image> image;
  };
  // The order ignores case: by plain character codes "Extra" would come before "a.b" and "beta",
  // as capitals sort ahead of small letters.
  const Row expected[] = {{"a.b", keyboard}, {"beta", keyboard}, {"Extra", folder}};
  for (long row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    auto nameCell = controller->viewForTableColumn(uninstalled, name, row);
    EXPECT_EQ(nameCell->identifier(), layoutColumnID);
    EXPECT_EQ(textOf(nameCell), expected[row].text);
    auto kindCell = controller->viewForTableColumn(uninstalled, kind, row);
    EXPECT_EQ(kindCell->identifier(), kindColumnID);
    EXPECT_EQ(imageOf(kindCell), expected[row].image);
    // Every column gets the same value, also none and one the table does not have.
    TableColumn other("Other");
    // The casts give the braced list a single element type; a bare nullptr beside the column
    // pointers would keep the loop from compiling.
    for (const TableColumn* column : {name, kind, static_cast<const TableColumn*>(nullptr),
                                      static_cast<const TableColumn*>(&other)}) {
      EXPECT_EQ(controller->objectValueForTableColumn(uninstalled, column, row),
                expected[row].text);
    }
    // Handing both cells back lets the next row receive them again, so each later row also checks
    // that old text and images are replaced.
    uninstalled.reuseCellView(nameCell);
    uninstalled.reuseCellView(kindCell);
  }
  // The columns come from the uninstalled table but serve the other two as well, because a column
  // is told by its identifier and the folder by the table passed in.
  EXPECT_EQ(textOf(controller->viewForTableColumn(*controller->currentUserTable, name, 0)), "Mine");
  EXPECT_EQ(imageOf(controller->viewForTableColumn(*controller->allUsersTable, kind, 0)), folder);
}

TEST_F(ControllerTest, ReusedCellsShowTheRowTheyAreGivenFor) {
  writeFile(documents() + "/Alpha.bundle");
  writeFile(documents() + "/Beta.keylayout");
  auto controller = load();
  TableView& table = *controller->uninstalledTable;
  const TableColumn* name = table.tableColumnWithIdentifier(layoutColumnID);
  const TableColumn* kind = table.tableColumnWithIdentifier(kindColumnID);
  // Row 0 is the bundle and shows the folder image. Row 1 is a single layout, so a cell that kept
  // its old image would be caught below.
  auto first = controller->viewForTableColumn(table, kind, 0);
  table.reuseCellView(first);
  auto second = controller->viewForTableColumn(table, kind, 1);
  // Proves that the cell really was reused; with a fresh one the image check after it would say
  // nothing about leftovers.
  EXPECT_EQ(second, first);
  EXPECT_EQ(imageOf(second), Image::imageNamed(keyboardImageName));
  auto label = controller->viewForTableColumn(table, name, 0);
  table.reuseCellView(label);
  EXPECT_EQ(textOf(controller->viewForTableColumn(table, name, 1)), "Beta");
}

TEST_F(ControllerTest, NoCellsForUnknownColumnsForeignTablesOrRowsOutsideTheList) {
  writeFile(documents() + "/One.keylayout");
  auto controller = load();
  TableView& table = *controller->uninstalledTable;
  // The identifier has to match exactly: neither "kind" nor "Name" is a known column. Unlike the
  // object value, which is the same for every column, a view depends on knowing the column.
  TableColumn lowerKind("kind");
  TableColumn other("Name");
  EXPECT_EQ(controller->viewForTableColumn(table, &lowerKind, 0), nullptr);
  EXPECT_EQ(controller->viewForTableColumn(table, &other, 0), nullptr);
  EXPECT_EQ(controller->viewForTableColumn(table, nullptr, 0), nullptr);

  // A table that is none of the controller's three has no folder, and the answers follow from
  // that: zero rows, no value and no view, rather than those of some default list.
  TableView foreign;
  const TableColumn* kind = table.tableColumnWithIdentifier(kindColumnID);
  EXPECT_EQ(controller->numberOfRowsInTableView(foreign), 0);
  EXPECT_EQ(controller->objectValueForTableColumn(foreign, kind, 0), std::nullopt);
  EXPECT_EQ(controller->viewForTableColumn(foreign, kind, 0), nullptr);
  EXPECT_EQ(controller->keyboardFolder(&foreign), nullptr);
  EXPECT_EQ(controller->keyboardFolder(nullptr), nullptr);

  // With one layout, 0 is the sole valid row. The values tried are one below it, the first past
  // the end and one far beyond, and each must give nothing instead of reading outside the list.
  for (long row : {-1L, 1L, 1000L}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(controller->objectValueForTableColumn(table, kind, row), std::nullopt);
    EXPECT_EQ(controller->viewForTableColumn(table, kind, row), nullptr);
  }
}

TEST_F(ControllerTest, TablesWithoutCellViewsGetNewEmptyOnes) {
  writeFile(documents() + "/One.keylayout");
  // No interface file is loaded here, so the table is put into the outlet by hand; the controller
  // finds the folder by comparing the table with its outlets.
  auto controller = QFViewController::initWithNibName(std::nullopt, nullptr);
  auto table = std::make_shared<TableView>();  // no prototypes
  controller->uninstalledTable = table;
  for (const char* identifier : {layoutColumnID, kindColumnID}) {
    SCOPED_TRACE(identifier);
    TableColumn column(identifier);
    // An arbitrary width that comes back in the cell's frame, which shows that a new cell takes
    // its width from the column, while its height is fixed at 20.
    column.setWidth(123);
    auto cell = std::dynamic_pointer_cast<TableCellView>(
        controller->viewForTableColumn(*table, &column, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->identifier(), identifier);
    EXPECT_EQ(cell->frame().origin.x, 0);
    EXPECT_EQ(cell->frame().origin.y, 0);
    EXPECT_EQ(cell->frame().size.width, 123);
    EXPECT_EQ(cell->frame().size.height, 20.0);
    // A new cell has neither subview, so filling it in must cope with both being absent: the
    // layout's name and image are simply not shown.
    EXPECT_EQ(cell->textField(), nullptr);
    EXPECT_EQ(cell->imageView(), nullptr);
  }
}

TEST_F(ControllerTest, AViewOfAnotherClassIsGivenBackUnchanged) {
  writeFile(documents() + "/One.keylayout");
  auto controller = QFViewController::initWithNibName(std::nullopt, nullptr);
  auto table = std::make_shared<TableView>();
  auto plain = std::make_shared<TextField>();
  // The prototype hands out the same object at each call, so the result can be compared with it by
  // pointer.
  table->registerPrototype(layoutColumnID, [plain] { return plain; });
  controller->uninstalledTable = table;
  TableColumn column(layoutColumnID);
  EXPECT_EQ(controller->viewForTableColumn(*table, &column, 0), plain);
  // A TextField could hold the name, but the controller fills in table cell views alone and leaves
  // other views as they came.
  EXPECT_EQ(plain->stringValue(), "");
}

TEST_F(ControllerTest, WithoutTheKeyboardImageASingleLayoutShowsNoImage) {
  testing_support::TempDir empty;
  Bundle bare(empty / "Bare.app/Contents/MacOS/Quillfold");
  // Set before loading, so that lookups by name go to a bundle that has no keyboard image.
  Image::setBundleForTesting(&bare);
  writeFile(documents() + "/Alpha.bundle");
  writeFile(documents() + "/Beta.keylayout");
  auto controller = load();
  TableView& table = *controller->uninstalledTable;
  const TableColumn* kind = table.tableColumnWithIdentifier(kindColumnID);
  auto cell = controller->viewForTableColumn(table, kind, 0);
  // The folder image for the bundle is still found, so it does not depend on the application's own
  // resources.
  EXPECT_NE(imageOf(cell), nullptr);
  table.reuseCellView(cell);
  // The cell given back must be the one that just showed the folder. Its null image then means the
  // old one was cleared, not that a new cell started out empty.
  EXPECT_EQ(controller->viewForTableColumn(table, kind, 1), cell);
  EXPECT_EQ(imageOf(cell), nullptr);
}

TEST_F(ControllerTest, EmptyAndMissingFoldersHaveNoRows) {
  // Makes Documents exist but stay empty, while the current user's folder is left missing, so both
  // ways of having no entries are covered.
  testing_support::makeFolders(documents());
  auto controller = load();
  EXPECT_EQ(controller->uninstalledTable->numberOfRows(), 0);
  EXPECT_EQ(controller->currentUserTable->numberOfRows(), 0);  // no Library folder at all
}

TEST_F(ControllerTest, MappingFollowsAChangeOfTheUninstalledFolder) {
  auto controller = load();
  auto storage = QFKeyboardStorage::keyboardStorage();
  // The folders are compared by pointer: the controller must hand out the storage's own objects,
  // not copies that would miss later changes.
  EXPECT_EQ(controller->keyboardFolder(controller->uninstalledTable.get()),
            storage->uninstalledKeyboards);
  EXPECT_EQ(controller->keyboardFolder(controller->allUsersTable.get()), storage->systemKeyboards);
  EXPECT_EQ(controller->keyboardFolder(controller->currentUserTable.get()), storage->userKeyboards);

  std::string other = home_.root() / "Other";
  writeFile(other + "/New.keylayout");
  storage->changeUninstalledFolder(Url::fileURLWithPath(other, true));
  // Asked for again after the change, since the mapping is looked up through the storage at each
  // call; the path shows that the new folder is the one found.
  auto folder = controller->keyboardFolder(controller->uninstalledTable.get());
  EXPECT_EQ(folder->folderURL.path(), other);
  // Asks the controller directly, so the count rests on the storage's current list and not on
  // anything the table may have kept. It was an empty folder before and has one layout now.
  EXPECT_EQ(controller->numberOfRowsInTableView(*controller->uninstalledTable), 1);
}

TEST_F(ControllerTest, LaunchingAndTerminatingChangeNothing) {
  writeFile(documents() + "/One.keylayout");
  ASSERT_NE(load(), nullptr);
  // Taken after loading, so the comparison covers launching, showing and closing the window, and
  // terminating. It compares names, not the contents of the files.
  auto before = testing_support::listNames(home_.home() + "/Documents");
  Application& application = Application::shared();
  // The delegate has to be in place before launching finishes, or it would miss that call and the
  // test would exercise less than it claims.
  application.setDelegate(interface_->delegate);
  application.finishLaunching();
  interface_->windows[0]->makeKeyAndOrderFront();
  interface_->windows[0]->close();
  application.terminate();
  EXPECT_EQ(testing_support::listNames(home_.home() + "/Documents"), before);
  EXPECT_TRUE(testing_support::listNames(home_.configFolder()).empty());
  // The delegate keeps the default: with the menu bar in the window, closing the last one
  // ends the application rather than leave it running out of reach.
  EXPECT_TRUE(application.shouldTerminateAfterLastWindowClosed());
}
