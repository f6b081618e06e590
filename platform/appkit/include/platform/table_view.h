// View-based table views: rows from a data source, a cell view per row and column from a
// delegate, a selection, the row of the click that is being handled, drag registration,
// and a pool of cell views that are given out again by identifier.
//
// The table keeps the platform's state; the backend draws it and reports the user's
// clicks and selections through the same calls a test makes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/view.h"

namespace platform {

class DraggingInfo;
class DraggingSession;
class Pasteboard;
class TableView;

// Drag operations, as bits of a mask.
using DragOperation = unsigned long;
inline constexpr DragOperation kDragOperationNone = 0;
inline constexpr DragOperation kDragOperationCopy = 1;
inline constexpr DragOperation kDragOperationLink = 2;
inline constexpr DragOperation kDragOperationGeneric = 4;
inline constexpr DragOperation kDragOperationPrivate = 8;
inline constexpr DragOperation kDragOperationMove = 16;
inline constexpr DragOperation kDragOperationDelete = 32;
inline constexpr DragOperation kDragOperationEvery = ~0UL;

// Where a drop lands on a table.
enum TableViewDropOperation : unsigned long { kTableViewDropOn = 0, kTableViewDropAbove = 1 };

// The drag type of URLs (file URLs among them).
inline constexpr const char* kTypeURL = "public.url";

// A sorted set of row indexes.
using IndexSet = std::set<long>;

class TableColumn {
 public:
  explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)) {}
  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  double width() const { return width_; }
  void setWidth(double width) { width_ = width; }

 private:
  std::string identifier_;
  std::string title_;
  double width_ = 100;
};

// A table's cell: a view with an optional text field and image view (its outlets).
class TableCellView : public View {
 public:
  using View::View;
  const std::shared_ptr<TextField>& textField() const { return textField_; }
  void setTextField(std::shared_ptr<TextField> field) { textField_ = std::move(field); }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
  void setImageView(std::shared_ptr<ImageView> view) { imageView_ = std::move(view); }
  // The row's object value, as the table set it from its data source.
  const std::optional<std::string>& objectValue() const { return objectValue_; }
  void setObjectValue(std::optional<std::string> value) { objectValue_ = std::move(value); }

 private:
  std::shared_ptr<TextField> textField_;
  std::shared_ptr<ImageView> imageView_;
  std::optional<std::string> objectValue_;
};

// What a table asks for its rows, and for drags out of it and drops onto it. Called on
// the main thread only.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfRowsInTableView(TableView& tableView) = 0;
  // The row's value for `column` (which may be null); none by default.
  virtual std::optional<std::string> objectValueForTableColumn(TableView& tableView,
                                                               const TableColumn* column, long row);

  // A drag of `rowIndexes` is starting: puts what they stand for on `pasteboard`, which
  // the table has emptied. The drag goes ahead only on true; false by default, so a table
  // whose data source does not write rows starts no drag.
  virtual bool writeRowsWithIndexes(TableView& tableView, const IndexSet& rowIndexes,
                                    Pasteboard& pasteboard);
  // Asked again and again while a drag moves over the table: the operation that a drop at
  // `proposedRow` (onto that row, or above it; the row count for after the last row) would
  // make, or none, in which case the table shows no drop indicator and takes no drop.
  // None by default.
  virtual DragOperation validateDrop(TableView& tableView, DraggingInfo& info, long proposedRow,
                                     TableViewDropOperation dropOperation);
  // The drop, on release, when the last validation answered other than none: true when it
  // was taken. False by default.
  virtual bool acceptDrop(TableView& tableView, DraggingInfo& info, long row,
                          TableViewDropOperation dropOperation);
  // A drag that started in this table has ended, at `screenPoint`, with `operation` (none
  // when it was abandoned or refused); told after the drop. Nothing by default.
  virtual void draggingSession(TableView& tableView, DraggingSession& session, Point screenPoint,
                               DragOperation operation);
};

// What a table asks for its cells. Called on the main thread only.
class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  // The cell view for `row` in `column` (which may be null), or null for an empty cell.
  virtual std::shared_ptr<View> viewForTableColumn(TableView& tableView, const TableColumn* column,
                                                   long row) = 0;
};

// Told when the table's content or selection changes, so that the backend redraws. Not
// owned by the table.
class TableViewObserver {
 public:
  virtual ~TableViewObserver() = default;
  virtual void tableViewDidReloadData(TableView& tableView) = 0;
  virtual void tableViewSelectionDidChange(TableView& tableView) = 0;
};

class TableView : public View {
 public:
  using View::View;

  void addTableColumn(std::shared_ptr<TableColumn> column);
  const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { return columns_; }
  // The column with `identifier`, or null.
  TableColumn* tableColumnWithIdentifier(std::string_view identifier) const;

  // Neither is owned: the table forgets an object that has gone.
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

  // The number of rows, asked of the data source once and kept until reloadData(); 0
  // without a data source, and 0 for a negative answer.
  long numberOfRows();
  // Asks the data source again for everything, drops selected rows past the new end, and
  // has the backend redraw. Cell views in use stay valid until given back.
  void reloadData();

  // The row's object value from the data source; none without one.
  std::optional<std::string> objectValueForRow(const TableColumn* column, long row);
  // The cell view that the delegate gives for `row` in `column`, with the row's object value
  // set when it is a table cell view; null without a delegate, for a row outside the table
  // or for an empty cell. The backend gives it back with reuseCellView() when done.
  std::shared_ptr<View> preparedCellView(const TableColumn* column, long row);
  // Puts a cell view that is no longer shown into the pool of its identifier.
  void reuseCellView(std::shared_ptr<View> view);

  // A view from the pool for `identifier`, else one made from the prototype registered for
  // it, else null. The owner is the object that asks (the platform sets it as the owner of
  // outlets in the prototype; the prototypes here have none to connect).
  std::shared_ptr<View> makeViewWithIdentifier(std::string_view identifier, Object* owner);
  // How makeViewWithIdentifier() makes a new view for `identifier` (the interface file's
  // cell-view prototypes).
  void registerPrototype(std::string identifier, std::function<std::shared_ptr<View>()> make);

  // The selection. selectedRow() is the row selected last, -1 when none.
  long selectedRow() const { return selectedRow_; }
  const IndexSet& selectedRowIndexes() const { return selection_; }
  long numberOfSelectedRows() const { return static_cast<long>(selection_.size()); }
  bool isRowSelected(long row) const { return selection_.count(row) != 0; }
  // Selects `indexes` (rows outside the table are left out), replacing the selection or,
  // with `extend`, adding to it. With several rows when multiple selection is off, only
  // the last is taken.
  void selectRowIndexes(const IndexSet& indexes, bool extend);
  void deselectAll();
  // The selection that the user made: `rows`, of which `lastRow` was selected last (the
  // largest row when `lastRow` is not among them). For backends.
  void setSelectionByUser(const IndexSet& rows, long lastRow);
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allow) { allowsMultipleSelection_ = allow; }

  // The row of the click whose action is being handled, also while its context menu is
  // open; -1 for a click on no row, and -1 at other times. The backend sets it.
  long clickedRow() const { return clickedRow_; }
  void setClickedRow(long row) { clickedRow_ = row; }

  // The drag types that the table takes in a drop, in order of registration.
  void registerForDraggedTypes(const std::vector<std::string>& types);
  const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
  // The operations that a drag out of the table offers inside this application (`local`)
  // or to others. Until set: every operation inside, none outside.
  void setDraggingSourceOperationMask(DragOperation mask, bool local);
  DragOperation draggingSourceOperationMaskForLocal(bool local) const;

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }

  bool acceptsFirstResponder() const override { return true; }

  void setObserver(TableViewObserver* observer) { observer_ = observer; }

 private:
  std::vector<std::shared_ptr<TableColumn>> columns_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  std::optional<long> numberOfRows_;
  IndexSet selection_;
  long selectedRow_ = -1;
  bool allowsMultipleSelection_ = false;
  long clickedRow_ = -1;
  std::vector<std::string> draggedTypes_;
  DragOperation localMask_ = kDragOperationEvery;
  DragOperation externalMask_ = kDragOperationNone;
  double rowHeight_ = 20;
  std::map<std::string, std::vector<std::shared_ptr<View>>, std::less<>> pool_;
  std::map<std::string, std::function<std::shared_ptr<View>()>, std::less<>> prototypes_;
  TableViewObserver* observer_ = nullptr;
};

}  // namespace platform
