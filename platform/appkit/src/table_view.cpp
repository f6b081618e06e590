// Table views; see table_view.h.
#include "platform/table_view.h"

namespace platform {

// Holds a table's columns, selection and drag settings, and asks a data source for values and a
// delegate for cell views. The row count is fetched once and kept until reloadData() or a new data
// source drops it; the selection methods and preparedCellView() check rows against that kept
// count. Cell views come from a pool filled by reuseCellView(), or from a registered prototype
// when the pool has none for the identifier. The data source's default methods give no value and
// refuse drags and drops.
std::optional<std::string> TableViewDataSource::objectValueForTableColumn(TableView&,
                                                                          const TableColumn*,
                                                                          long) {
  return std::nullopt;
}

bool TableViewDataSource::writeRowsWithIndexes(TableView&, const IndexSet&, Pasteboard&) {
  return false;
}

DragOperation TableViewDataSource::validateDrop(TableView&, DraggingInfo&, long,
                                                TableViewDropOperation) {
  return kDragOperationNone;
}

bool TableViewDataSource::acceptDrop(TableView&, DraggingInfo&, long, TableViewDropOperation) {
  return false;
}

void TableViewDataSource::draggingSession(TableView&, DraggingSession&, Point, DragOperation) {}

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
  if (column) columns_.push_back(std::move(column));
}

TableColumn* TableView::tableColumnWithIdentifier(std::string_view identifier) const {
  for (const auto& column : columns_) {
    if (column->identifier() == identifier) return column.get();
  }
  return nullptr;
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // The kept count came from the old source. The selection is not checked here; reloadData() does
  // that.
  numberOfRows_.reset();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  delegate_ = std::move(delegate);
}

long TableView::numberOfRows() {
  if (!numberOfRows_) {
    long rows = 0;
    if (auto source = dataSource()) rows = source->numberOfRowsInTableView(*this);
    // A negative answer counts as no rows. The 0 for a missing source is kept too, until the next
    // reset.
    numberOfRows_ = rows < 0 ? 0 : rows;
  }
  return *numberOfRows_;
}

void TableView::reloadData() {
  numberOfRows_.reset();
  long rows = numberOfRows();
  bool trimmed = false;
  // Relies on the set's ascending order, which puts the rows past the end at its back: with {1, 4,
  // 7} and 5 rows, 7 goes and the loop stops at 4. A selectedRow_ of 7 then becomes 4.
  while (!selection_.empty() && *selection_.rbegin() >= rows) {
    selection_.erase(std::prev(selection_.end()));
    trimmed = true;
  }
  if (selectedRow_ >= rows) selectedRow_ = selection_.empty() ? -1 : *selection_.rbegin();
  if (observer_) {
    observer_->tableViewDidReloadData(*this);
    // Sent after the reload, so that the observer has taken in the new rows before it hears of the
    // selection.
    if (trimmed) observer_->tableViewSelectionDidChange(*this);
  }
}

std::optional<std::string> TableView::objectValueForRow(const TableColumn* column, long row) {
  auto source = dataSource();
  if (!source) return std::nullopt;
  return source->objectValueForTableColumn(*this, column, row);
}

std::shared_ptr<View> TableView::preparedCellView(const TableColumn* column, long row) {
  auto cellDelegate = delegate();
  if (!cellDelegate || row < 0 || row >= numberOfRows()) return nullptr;
  std::shared_ptr<View> view = cellDelegate->viewForTableColumn(*this, column, row);
  // Only a TableCellView is given the row's object value; another kind of view is returned just as
  // the delegate made it.
  if (auto cell = std::dynamic_pointer_cast<TableCellView>(view)) {
    cell->setObjectValue(objectValueForRow(column, row));
  }
  return view;
}

void TableView::reuseCellView(std::shared_ptr<View> view) {
  // Without an identifier the view could not be asked for again, so it is not kept.
  if (!view || view->identifier().empty()) return;
  // The pool is looked up before the view is moved away, since the identifier belongs to the view.
  auto& pool = pool_[view->identifier()];
  pool.push_back(std::move(view));
}

std::shared_ptr<View> TableView::makeViewWithIdentifier(std::string_view identifier, Object*) {
  // A pooled view is handed out as it was left, so the caller must set its contents anew.
  auto pooled = pool_.find(identifier);
  if (pooled != pool_.end() && !pooled->second.empty()) {
    std::shared_ptr<View> view = std::move(pooled->second.back());
    pooled->second.pop_back();
    return view;
  }
  auto prototype = prototypes_.find(identifier);
  if (prototype == prototypes_.end()) return nullptr;
  std::shared_ptr<View> view = prototype->second();
  // Gives the view the identifier it was asked for by, so that reuseCellView() files it where the
  // next request looks.
  if (view) view->setIdentifier(std::string(identifier));
  return view;
}

void TableView::registerPrototype(std::string identifier,
                                  std::function<std::shared_ptr<View>()> make) {
  prototypes_[std::move(identifier)] = std::move(make);
}

void TableView::selectRowIndexes(const IndexSet& indexes, bool extend) {
  long rows = numberOfRows();
  IndexSet wanted;
  for (long row : indexes) {
    if (row >= 0 && row < rows) wanted.insert(row);
  }
  // With single selection the highest valid row wins: {2, 5} becomes {5}.
  if (!allowsMultipleSelection_ && wanted.size() > 1) wanted = {*wanted.rbegin()};
  if (extend && allowsMultipleSelection_) {
    selection_.insert(wanted.begin(), wanted.end());
  } else if (extend && wanted.empty()) {
    // Extending a single selection by no valid row leaves it alone, and the observer is not told.
    return;
  } else {
    selection_ = wanted;
  }
  if (!wanted.empty()) {
    selectedRow_ = *wanted.rbegin();
  } else if (selection_.empty()) {
    // When a multiple selection is extended by nothing valid, neither branch applies and
    // selectedRow_ stays.
    selectedRow_ = -1;
  }
  if (observer_) observer_->tableViewSelectionDidChange(*this);
}

void TableView::deselectAll() { selectRowIndexes({}, false); }

// Unlike selectRowIndexes(), this neither tells the observer nor applies allowsMultipleSelection_;
// both are left to the caller.
void TableView::setSelectionByUser(const IndexSet& rows, long lastRow) {
  long count = numberOfRows();
  selection_.clear();
  for (long row : rows) {
    if (row >= 0 && row < count) selection_.insert(row);
  }
  if (selection_.empty()) {
    selectedRow_ = -1;
  } else {
    // For rows {2, 5}, a lastRow of 2 gives 2, while a lastRow of 9, not selected, gives 5.
    selectedRow_ = selection_.count(lastRow) ? lastRow : *selection_.rbegin();
  }
}

void TableView::registerForDraggedTypes(const std::vector<std::string>& types) {
  for (const auto& type : types) {
    bool known = false;
    for (const auto& registered : draggedTypes_) known = known || registered == type;
    if (!known) draggedTypes_.push_back(type);
  }
}

void TableView::setDraggingSourceOperationMask(DragOperation mask, bool local) {
  (local ? localMask_ : externalMask_) = mask;
}

DragOperation TableView::draggingSourceOperationMaskForLocal(bool local) const {
  return local ? localMask_ : externalMask_;
}

}  // namespace platform
