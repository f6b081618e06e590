// The widget of a table view: a QTableView over a model that asks the appkit table for its
// rows, and a delegate that paints each visible cell from the cell view the table's
// delegate gives for it. No widget is made per row, so lists of any length start fast.
//
// The widget reports the user's selection, focus and context-menu clicks to the table,
// and follows the table when the application reloads it or changes its selection; neither
// scrolls the list, as on the platform. It starts the drags of rows and takes drops for
// the table's data source (see table_widget_drag.cpp).
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>
#include <optional>

#include "platform/dragging.h"
#include "platform/table_view.h"

namespace platform {
class Window;
}

namespace platform::qt {

// What one cell shows, read from its cell view.
struct CellContent {
  bool hasText = false;
  QString text;
  const Image* image = nullptr;  // kept alive by the image catalog
  std::shared_ptr<Image> imageHold;
};

// Asks `table` for the cell view of `row` and `column`, reads it and gives it back to the
// table's pool.
CellContent cellContent(TableView& table, int row, int column);

class TableModel : public QAbstractTableModel {
 public:
  TableModel(std::shared_ptr<TableView> table, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // The cell's text for display and for assistive technologies; the image's description
  // for a cell with only an image; the row's kinds as the description of a text cell.
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void reload();

 private:
  std::shared_ptr<TableView> table_;
};

class CellPainter : public QStyledItemDelegate {
 public:
  CellPainter(std::shared_ptr<TableView> table, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::shared_ptr<TableView> table_;
};

class TableWidget : public QTableView, public TableViewObserver {
 public:
  TableWidget(std::shared_ptr<TableView> table, QWidget* parent);
  ~TableWidget() override;

  TableView& table() const { return *table_; }

  void tableViewDidReloadData(TableView& tableView) override;
  void tableViewSelectionDidChange(TableView& tableView) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A right click changes neither the selection nor the focus, as on the platform: it only
  // opens the context menu, with the clicked row set. Other clicks focus the table. A left
  // press on a row may start a drag; on a row of a selection of several, the selection
  // changes only on release, so that the whole selection can be dragged.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct ScrollPosition {
    int x = 0;
    int y = 0;
  };

  // Where a drop at `position` (in the viewport) lands: onto a row, or above a row (the
  // row count for after the last row).
  struct DropTarget {
    long row = 0;
    TableViewDropOperation operation = kTableViewDropAbove;
  };

  // Makes the widget's selection the table's, without scrolling.
  void showTableSelection();
  ScrollPosition scrollPosition() const;
  void restoreScrollPosition(ScrollPosition position);

  // Drags out of the table (table_widget_drag.cpp). Notes a left press; true when the
  // press is kept from the view until release.
  bool notePressForDrag(QMouseEvent* event);
  void startRowDrag();
  QPixmap dragImage(const IndexSet& rows) const;
  // Drops onto the table.
  DropTarget dropTargetAt(QPoint position) const;
  bool takesDataOf(const QMimeData* mime) const;
  DraggingInfo draggingInfoFor(const QDropEvent* event) const;
  // Asks the data source, shows or hides the drop indicator, and accepts or ignores.
  void validate(QDropEvent* event);
  void showDropIndicator(std::optional<DropTarget> target);

  std::shared_ptr<TableView> table_;
  TableModel* model_;
  bool following_ = false;  // true while the widget follows the table, so it reports nothing
  QPoint pressPosition_;
  long pressedRow_ = -1;        // the row of a left press that may start a drag, or -1
  bool pressDeferred_ = false;  // the press was kept from the view until release
  std::optional<DropTarget> dropIndicator_;
  DragOperation lastValidation_ = kDragOperationNone;
};

}  // namespace platform::qt
