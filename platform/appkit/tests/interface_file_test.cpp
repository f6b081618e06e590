// The main interface file's text format and the loading of its objects: connections made
// before the controller's view loads, fresh cell views from each prototype, and an error
// with its line for every kind of mistake.
#include "platform/interface_file.h"

#include <gtest/gtest.h>

#include "platform/class_registry.h"
#include "platform/menu.h"
#include "platform/table_view.h"
#include "platform/view_controller.h"
#include "platform/window.h"

using namespace platform;

namespace {

// A controller with one table outlet that notes what it saw when its view loaded.
class Probe : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  Probe() {
    // The attribute list=@table in kFile arrives through this outlet. An object that is not a
    // table view leaves list null, which the test would notice.
    registerOutlet("list", [this](std::shared_ptr<Object> object) {
      list = std::dynamic_pointer_cast<TableView>(object);
    });
  }
  // Notes whether the outlet was already set at this moment. A loader that asked for the view
  // first and connected afterwards would leave listWasConnected false, even though list ends up
  // right.
  void viewDidLoad() override {
    ++loads;
    listWasConnected = list != nullptr;
  }
  // No rows are needed: the test asks the table for cell views by identifier and does not go
  // through this delegate.
  long numberOfRowsInTableView(TableView&) override { return 0; }
  std::shared_ptr<View> viewForTableColumn(TableView&, const TableColumn*, long) override {
    return nullptr;
  }
  using ViewController::initWithCoder;

  std::shared_ptr<TableView> list;
  int loads = 0;
  bool listWasConnected = false;
};

// Runs during static initialisation, before the tests, so that class=Probe can be found by name in
// kFile and in the error cases. It returns null when initWithCoder refuses the coder.
const bool registered = registerClass("Probe", [](const Coder& coder) -> std::shared_ptr<Object> {
  auto probe = std::make_shared<Probe>();
  if (!probe->initWithCoder(coder)) return nullptr;
  return probe;
});

// Many references point forward: the first element names the controller and the main menu before
// either is declared, so loading cannot depend on the order of elements. The two columns differ on
// purpose: the cell view under Name has no identifier of its own, while the one under Kind calls
// itself Picture.
const char* kFile = R"(# a comment
application delegate=@controller mainMenu=@main

menu id=main
  item title=File
    menu title=File
      item title="Say \"hi\"" action=hi: tag=7 key=Ctrl+H
      separator
menu id=context identifier=Context
  item title=Act action=act: target=@controller

window id=w title="A window" width=300 height=200 contentViewController=@controller
window id=hidden visible=no

viewController id=controller class=Probe list=@table title=Probe
  view layout=row spacing=4
    textField text=Heading heading=yes
    tableView id=table dataSource=@controller delegate=@controller menu=@context rowHeight=30
      column identifier=Name title=Name width=150
        cellView
          textField outlet=textField
      column identifier=Kind width=20
        cellView identifier=Picture
          imageView outlet=imageView
)";

}  // namespace

TEST(InterfaceFileTest, LoadsAndConnectsBeforeTheViewLoads) {
  ASSERT_TRUE(registered);
  std::string error;
  auto elements = parseInterfaceText(kFile, &error);
  // The message is streamed out so that a failed parse shows its reason; the next step needs the
  // parsed elements.
  ASSERT_TRUE(elements) << error;
  auto loaded = loadInterface(*elements, &error);
  ASSERT_TRUE(loaded) << error;

  auto probe = std::dynamic_pointer_cast<Probe>(loaded->objectWithId("controller"));
  ASSERT_NE(probe, nullptr);
  // Window::setContentViewController asks the controller for its view, which loads it; later calls
  // to view() return the same one, so the count stays at 1.
  EXPECT_EQ(probe->loads, 1);
  EXPECT_TRUE(probe->listWasConnected);
  EXPECT_EQ(probe->title(), "Probe");
  EXPECT_EQ(loaded->delegate, probe);
  ASSERT_EQ(loaded->windows.size(), 2u);
  // Both windows are loaded, but the one with visible=no is not listed for launch.
  EXPECT_EQ(loaded->visibleAtLaunch.size(), 1u);
  Window& window = *loaded->windows[0];
  EXPECT_EQ(window.title(), "A window");
  EXPECT_EQ(window.contentSize().width, 300);
  EXPECT_EQ(window.contentViewController(), probe);
  // The table finds its window by going up through its superviews, so this also shows that the
  // whole view tree hangs together under the content view.
  EXPECT_EQ(probe->list->window(), &window);

  TableView& table = *probe->list;
  // Probe has several bases, so the cast picks the data source part whose address the table holds.
  EXPECT_EQ(table.dataSource().get(), static_cast<TableViewDataSource*>(probe.get()));
  EXPECT_EQ(table.rowHeight(), 30);
  ASSERT_NE(table.menu(), nullptr);
  EXPECT_EQ(table.menu()->identifier(), "Context");
  // The item's target refers to a controller declared further down in the text.
  EXPECT_EQ(table.menu()->items()[0]->target(), probe);
  ASSERT_EQ(table.tableColumns().size(), 2u);
  EXPECT_EQ(table.tableColumns()[0]->width(), 150);

  // A prototype gives a new view each time, under the column's identifier unless it has
  // its own, with its outlets connected.
  auto first =
      std::dynamic_pointer_cast<TableCellView>(table.makeViewWithIdentifier("Name", probe.get()));
  auto second =
      std::dynamic_pointer_cast<TableCellView>(table.makeViewWithIdentifier("Name", probe.get()));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_NE(first->textField(), nullptr);
  // Each cell needs its own text field; a shared one would show the same text in two rows.
  EXPECT_NE(first->textField(), second->textField());
  // The cell view under this column names itself Picture, which takes the place of the column's
  // identifier, so nothing is registered as Kind.
  EXPECT_EQ(table.makeViewWithIdentifier("Kind", nullptr), nullptr);
  auto picture =
      std::dynamic_pointer_cast<TableCellView>(table.makeViewWithIdentifier("Picture", nullptr));
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture->imageView(), nullptr);
  // This prototype connects just its image view, and the other outlet stays null.
  EXPECT_EQ(picture->textField(), nullptr);

  // The File item holds a nested menu element, which becomes its submenu.
  auto file = loaded->mainMenu->items()[0]->submenu();
  ASSERT_NE(file, nullptr);
  // The escaped quotes in the file come out as plain ones in the title.
  EXPECT_EQ(file->items()[0]->title(), "Say \"hi\"");
  EXPECT_EQ(file->items()[0]->tag(), 7);
  EXPECT_EQ(file->items()[0]->keyEquivalent(), "Ctrl+H");
  EXPECT_TRUE(file->items()[1]->isSeparatorItem());
}

TEST(InterfaceFileTest, MistakesAreErrorsWithTheirLine) {
  // The error field holds part of the expected message, starting with its line number.
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"menu\n   item title=A", "line 2: indentation"},
      {"menu\n\titem", "line 2: indent with spaces"},
      {"menu title=\"open", "line 1: unterminated"},
      {"menu title=\"a\\n\"", "line 1: unknown escape"},
      {"menu title", "line 1: expected key=value"},
      {"menu title=a title=b", "line 1: attribute \"title\" twice"},
      {"frobnicate", "line 1: unknown top-level element"},
      {"menu colour=red", "line 1: menu has no attribute \"colour\""},
      {"menu id=a\nmenu id=a", "line 2: id \"a\" twice"},
      {"application mainMenu=@nowhere", "line 1: no element with id \"nowhere\""},
      {"application mainMenu=plain", "line 1: mainMenu must refer"},
      {"window id=w\napplication mainMenu=@w", "line 2: mainMenu must refer to a menu"},
      {"object class=Unknown", "line 1: unknown class"},
      {"viewController class=Probe nothing=@x\n  view\nmenu id=x",
       "line 1: class \"Probe\" has no outlet"},
      {"viewController class=Probe", "line 1: a view controller has one view"},
      {"window width=wide", "line 1: width must be a number"},
      {"window visible=maybe", "line 1: visible must be yes or no"},
      {"viewController class=Probe\n  view layout=grid", "line 2: layout must be"},
      {"viewController class=Probe\n  tableView\n    column",
       "line 3: a column needs an identifier"},
      {"viewController class=Probe\n  tableView\n    column identifier=A\n      cellView\n        "
       "textField id=x",
       "line 5: an element inside a cell-view prototype has no id"},
      {"viewController class=Probe\n  tableView\n    column identifier=A\n      cellView\n        "
       "imageView outlet=textField",
       "line 5: the textField outlet takes a text field"},
      {"viewController class=Probe\n  tableView dataSource=@m\nmenu id=m",
       "line 2: dataSource must refer to a table data source"},
  };
  for (const Case& c : cases) {
    // Failures then show the text of the case that caused them.
    SCOPED_TRACE(c.text);
    std::string error;
    auto elements = parseInterfaceText(c.text, &error);
    // Some mistakes stop the parser and others are found while loading; the table does not say
    // which. Text that parses must fail to load.
    if (elements) {
      EXPECT_FALSE(loadInterface(*elements, &error));
    }
    // If neither step reported anything, error would be empty and the search would fail, so a
    // mistake that goes unnoticed cannot pass.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}
