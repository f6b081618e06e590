// Table views without a display: rows and cells from a data source and delegate, the
// selection, the pool of cell views, and the drag settings.
#include "platform/table_view.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Rows "row 0", "row 1", ... in cells made from the table's pool.
class Rows : public Object, public TableViewDataSource, public TableViewDelegate {
 public:
  // Tests change this behind the table's back to see when it asks again.
  long count = 3;
  // Counts cells made from nothing, so a cell taken from the pool leaves it unchanged.
  int cellsMade = 0;
  long numberOfRowsInTableView(TableView&) override { return count; }
  std::optional<std::string> objectValueForTableColumn(TableView&, const TableColumn*,
                                                       long row) override {
    return "row " + std::to_string(row);
  }
  std::shared_ptr<View> viewForTableColumn(TableView& table, const TableColumn*, long) override {
    auto view = table.makeViewWithIdentifier("Cell", this);
    if (!view) {
      ++cellsMade;
      view = std::make_shared<TableCellView>();
      // Without an identifier reuseCellView would drop the cell and the pool would stay empty.
      view->setIdentifier("Cell");
    }
    return view;
  }
};

struct TableTest : ::testing::Test {
  // The table holds both roles weakly; the rows member is what keeps the object alive during a
  // test.
  TableTest() {
    table->setDataSource(rows);
    table->setDelegate(rows);
  }
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
};

}  // namespace

TEST_F(TableTest, RowCountIsKeptUntilReload) {
  EXPECT_EQ(table->numberOfRows(), 3);
  rows->count = 5;
  // Still the kept count of 3, as the table is not told about the change.
  EXPECT_EQ(table->numberOfRows(), 3);
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(), 5);
  // A negative count is taken as no rows.
  rows->count = -2;
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(), 0);
}

TEST_F(TableTest, ForgetsADataSourceThatHasGone) {
  // Drops the last strong reference, so the table finds neither data source nor delegate: no rows
  // and no cell.
  rows.reset();
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(), 0);
  EXPECT_EQ(table->preparedCellView(nullptr, 0), nullptr);
}

TEST_F(TableTest, PreparedCellsCarryTheObjectValueAndComeFromThePool) {
  auto first = table->preparedCellView(nullptr, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::static_pointer_cast<TableCellView>(first)->objectValue(), "row 1");
  // Back in the pool under "Cell", the view is handed out again for row 2, and its old value "row
  // 1" must be replaced.
  table->reuseCellView(first);
  auto second = table->preparedCellView(nullptr, 2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::static_pointer_cast<TableCellView>(second)->objectValue(), "row 2");
  EXPECT_EQ(rows->cellsMade, 1);
  // With 3 rows the valid ones are 0 to 2, so both 3 and -1 give no cell.
  EXPECT_EQ(table->preparedCellView(nullptr, 3), nullptr);
  EXPECT_EQ(table->preparedCellView(nullptr, -1), nullptr);
}

TEST_F(TableTest, MakesViewsFromPrototypesWhenThePoolIsEmpty) {
  // Nothing is pooled and no prototype is registered yet.
  EXPECT_EQ(table->makeViewWithIdentifier("Name", nullptr), nullptr);
  table->registerPrototype("Name", [] { return std::make_shared<TableCellView>(); });
  auto made = table->makeViewWithIdentifier("Name", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->identifier(), "Name");
  // The first view was not handed back for reuse, so the prototype has to make another.
  EXPECT_NE(table->makeViewWithIdentifier("Name", nullptr), made);
  // Identifiers are matched with regard to case.
  EXPECT_EQ(table->makeViewWithIdentifier("name", nullptr), nullptr);
}

TEST_F(TableTest, Selection) {
  struct Case {
    const char* name;
    bool multiple;
    IndexSet first;
    IndexSet then;
    bool extend;
    IndexSet expected;
    long selectedRow;
  };
  // Each case selects first, then applies the second set with or without extending. In the extend
  // case, {2} extended by {0} gives {0, 2}, and the current row is 0 because it comes from the
  // newer set.
  const Case cases[] = {
      {"replace", true, {0}, {2}, false, {2}, 2},
      {"extend", true, {2}, {0}, true, {0, 2}, 0},
      {"rows past the end are left out", true, {}, {1, 7}, false, {1}, 1},
      {"single selection takes the last", false, {}, {0, 2}, false, {2}, 2},
      {"single selection does not extend", false, {0}, {2}, true, {2}, 2},
      {"empty set clears", true, {1}, {}, false, {}, -1},
      {"extending by nothing keeps", true, {1}, {}, true, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table->setAllowsMultipleSelection(c.multiple);
    // The cases share one table, so the selection left by the previous case is cleared first.
    table->deselectAll();
    table->selectRowIndexes(c.first, false);
    table->selectRowIndexes(c.then, c.extend);
    EXPECT_EQ(table->selectedRowIndexes(), c.expected);
    EXPECT_EQ(table->selectedRow(), c.selectedRow);
  }
}

TEST_F(TableTest, ReloadDropsSelectedRowsPastTheNewEnd) {
  table->setAllowsMultipleSelection(true);
  table->selectRowIndexes({0, 2}, false);
  // Two rows remain, 0 and 1, so row 2 leaves the selection and the current row falls back from 2
  // to 0.
  rows->count = 2;
  table->reloadData();
  EXPECT_EQ(table->selectedRowIndexes(), IndexSet{0});
  EXPECT_EQ(table->selectedRow(), 0);
  rows->count = 0;
  table->reloadData();
  // With no rows left the selection is empty, which is shown as -1.
  EXPECT_EQ(table->selectedRow(), -1);
}

TEST_F(TableTest, DragSettings) {
  // Before anything is set, drags inside the application allow every operation and drags to the
  // outside allow none.
  EXPECT_EQ(table->draggingSourceOperationMaskForLocal(true), kDragOperationEvery);
  EXPECT_EQ(table->draggingSourceOperationMaskForLocal(false), kDragOperationNone);
  // Changes the mask for outside drags alone; the local one is checked below to be untouched.
  table->setDraggingSourceOperationMask(kDragOperationMove, false);
  EXPECT_EQ(table->draggingSourceOperationMaskForLocal(false), 16u);
  EXPECT_EQ(table->draggingSourceOperationMaskForLocal(true), kDragOperationEvery);
  table->registerForDraggedTypes({kTypeURL});
  // Registering the same type twice must leave a single entry.
  table->registerForDraggedTypes({kTypeURL});
  EXPECT_EQ(table->registeredDraggedTypes(), std::vector<std::string>{kTypeURL});
}
