// The widget of a table view; see table_widget.h.
#include "table_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "images.h"
#include "menus.h"
#include "platform/image.h"
#include "platform/menu.h"

namespace platform::qt {
namespace {

// Clear space in pixels at the left and right edges of a cell, and between its picture and its
// text.
constexpr int kPadding = 4;

// A null string stands for a cell without an image, which data() leaves out of the joined
// description.
QString imageDescription(const CellContent& content) {
  return content.image ? QString::fromStdString(content.image->accessibilityDescription())
                       : QString();
}

}  // namespace

// Borrows a prepared view for the cell, copies out what it shows and hands the view back to the
// table. A column out of range returns before a view is borrowed, so there is none to hand back.
CellContent cellContent(TableView& table, int row, int column) {
  CellContent content;
  const auto& columns = table.tableColumns();
  if (column < 0 || static_cast<size_t>(column) >= columns.size()) return content;
  std::shared_ptr<View> view = table.preparedCellView(columns[column].get(), row);
  if (auto cell = std::dynamic_pointer_cast<TableCellView>(view)) {
    if (cell->textField()) {
      content.hasText = true;
      content.text = QString::fromUtf8(cell->textField()->stringValue());
    }
    if (cell->imageView() && cell->imageView()->image()) {
      // content.image is a plain pointer into what imageHold owns. The hold keeps the image alive
      // for the caller after the view has gone back to the table.
      content.imageHold = cell->imageView()->image();
      content.image = content.imageHold.get();
    }
  } else if (auto field = std::dynamic_pointer_cast<TextField>(view)) {
    content.hasText = true;
    content.text = QString::fromUtf8(field->stringValue());
  } else if (auto imageView = std::dynamic_pointer_cast<ImageView>(view)) {
    content.imageHold = imageView->image();
    content.image = content.imageHold.get();
  }
  // The text and image must be read before this, since the view is given up here and may come back
  // for another cell.
  table.reuseCellView(std::move(view));
  return content;
}

TableModel::TableModel(std::shared_ptr<TableView> table, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)) {}

// The table is flat, so a valid parent has no rows. Counts above INT_MAX are cut to it, because
// Qt's models count in int.
int TableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  long rows = table_->numberOfRows();
  return rows > INT_MAX ? INT_MAX : static_cast<int>(rows);
}

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_->tableColumns().size());
}

// Every answer needs a cell view from the table, so roles that are not served are turned away
// before cellContent() is called.
QVariant TableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole &&
      role != Qt::AccessibleDescriptionRole) {
    return {};
  }
  CellContent content = cellContent(*table_, index.row(), index.column());
  if (role == Qt::DisplayRole) return content.hasText ? QVariant(content.text) : QVariant();
  // A cell without text is read out by its image's description, so that an image-only column is
  // not silent.
  if (role == Qt::AccessibleTextRole)
    return content.hasText ? content.text : imageDescription(content);
  // The description of a text cell: what the row's images say (its kind).
  if (!content.hasText) return {};
  // Collects the image descriptions of the row's other columns. With an image described as
  // "Folder" in column 0 and text in column 1, column 1 gets "Folder"; column 0, having no text,
  // returned above.
  QStringList kinds;
  for (int column = 0; column < columnCount(); ++column) {
    if (column == index.column()) continue;
    QString kind = imageDescription(cellContent(*table_, index.row(), column));
    if (!kind.isEmpty()) kinds << kind;
  }
  return kinds.join(", ");
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto& columns = table_->tableColumns();
  if (orientation != Qt::Horizontal || section < 0 ||
      static_cast<size_t>(section) >= columns.size()) {
    // Row headers and sections out of range get Qt's default answer, so columns[section] below is
    // reached only with a valid index.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return QString::fromStdString(columns[section]->title());
  return {};
}

// A reset makes the view ask for its counts and cells again, and it also drops Qt's selection and
// current index. TableWidget therefore puts the table's selection back afterwards.
void TableModel::reload() {
  beginResetModel();
  endResetModel();
}

CellPainter::CellPainter(std::shared_ptr<TableView> table, QObject* parent)
    : QStyledItemDelegate(parent), table_(std::move(table)) {}

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  // The row's background, selection and focus as the style draws them, without content.
  QStyleOptionViewItem background(option);
  // initStyleOption() fills in the text from the model. It has to be cleared again here, or the
  // style would draw the text a second time beneath the one painted below.
  initStyleOption(&background, index);
  background.text.clear();
  background.icon = QIcon();
  background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  CellContent content = cellContent(*table_, index.row(), index.column());
  QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
  bool selected = option.state & QStyle::State_Selected;
  QIcon::Mode mode = selected ? QIcon::Selected : QIcon::Normal;
  if (content.image) {
    // The picture is a square with 2 pixels free above and below, at most 20 wide: a 17 pixel row
    // gives 13, a 30 pixel row gives 20. Rows lower than 4 pixels give 0 instead of a negative
    // side.
    int side = std::max(0, std::min(area.height() - 4, 20));
    // A picture beside text stands at the left; one alone is centred in the cell.
    int x = content.hasText ? area.left() : area.left() + (area.width() - side) / 2;
    QRect target(x, area.top() + (area.height() - side) / 2, side, side);
    // The picture is rendered once and drawn on every row, centred as the icon would be.
    QPixmap picture =
        pixmapForImage(content.image, target.size(), painter->device()->devicePixelRatio(), mode);
    // The pixmap is measured in device pixels, so 40 of them at a ratio of 2 count as 20 here. The
    // picture may also be smaller than the target, hence the centring on its real size.
    QSize shown = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(
        QRect(target.x() + target.width() / 2 - shown.width() / 2,
              target.y() + target.height() / 2 - shown.height() / 2, shown.width(), shown.height()),
        picture);
    // QRect::right() is the last pixel inside, so the 1 steps past the picture. With the target at
    // 4 and 20 wide, right() is 23 and the text starts at 28.
    if (content.hasText) area.setLeft(target.right() + 1 + kPadding);
  }
  if (content.hasText) {
    QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The view uses the same painter for the cells that follow, so the pen and font must not leak
    // out of this one.
    painter->save();
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // The area has already lost the picture's width, so the text is shortened to the space that is
    // left. Cutting in the middle keeps both the start and the end of the text readable.
    QString shown = option.fontMetrics.elidedText(content.text, Qt::ElideMiddle, area.width());
    painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter->restore();
  }
}

// The width falls back to 100 when the index lies beyond the table's columns.
QSize CellPainter::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const auto& columns = table_->tableColumns();
  int width = index.column() < static_cast<int>(columns.size())
                  ? static_cast<int>(columns[index.column()]->width())
                  : 100;
  return {width, static_cast<int>(table_->rowHeight())};
}

TableWidget::TableWidget(std::shared_ptr<TableView> table, QWidget* parent)
    : QTableView(parent), table_(std::move(table)) {
  // The rows' header is set up before the model comes, so that its sections are made at
  // their final height once instead of being resized one by one.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // A minimum of 1 keeps the header's own minimum from overriding a low rowHeight().
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(static_cast<int>(table_->rowHeight()));
  // So are the delegate and the scroll modes, each of which lays the rows out again.
  setItemDelegate(new CellPainter(table_, this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  model_ = new TableModel(table_, this);
  // The columns' header has sections only once the model is set, so the per-column sizing below
  // must come after this.
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(table_->allowsMultipleSelection() ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
  setShowGrid(false);
  setWordWrap(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAccessibleName(QString::fromStdString(table_->accessibilityLabel()));
  setFocusPolicy(Qt::TabFocus);  // clicks focus the table in mousePressEvent()
  setTabKeyNavigation(false);     // Tab goes to the next list; the arrows go between rows
  // Which drags the table takes is decided in dragEnterEvent(), by its registered types.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);  // drawn in paintEvent(), only where validation says move

  QHeaderView* header = horizontalHeader();
  header->setHighlightSections(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const auto& columns = table_->tableColumns();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    header->setSectionResizeMode(i, QHeaderView::Interactive);
    header->resizeSection(i, static_cast<int>(columns[i]->width()));
  }
  // Connected after the loop, so the initial sizes are not written back to the columns. Later
  // changes are, including those Qt makes when it stretches the last section.
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    const auto& all = table_->tableColumns();
    if (section >= 0 && section < static_cast<int>(all.size())) all[section]->setWidth(size);
  });
  // Registered last, because the callbacks use model_.
  table_->setObserver(this);
}

// The table is shared and may outlive this widget, so it must not keep a pointer to it.
TableWidget::~TableWidget() { table_->setObserver(nullptr); }

void TableWidget::tableViewDidReloadData(TableView&) {
  // The pressed row may now show another layout: that press drags nothing.
  pressedRow_ = -1;
  pressDeferred_ = false;
  // While following_ is set, selectionChanged() reports nothing to the table. Otherwise the
  // selection lost in the reset could be taken for the user's own change.
  following_ = true;
  model_->reload();
  following_ = false;
  showTableSelection();
}

void TableWidget::tableViewSelectionDidChange(TableView&) { showTableSelection(); }

TableWidget::ScrollPosition TableWidget::scrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// The scroll bars clamp each value to their current range, so a position past the end lands at the
// end.
void TableWidget::restoreScrollPosition(ScrollPosition position) {
  horizontalScrollBar()->setValue(position.x);
  verticalScrollBar()->setValue(position.y);
}

void TableWidget::showTableSelection() {
  // The application's selection scrolls nothing, as on the platform; Qt's current index
  // would otherwise bring its row into view.
  ScrollPosition kept = scrollPosition();
  following_ = true;
  QItemSelection selection;
  const IndexSet& rows = table_->selectedRowIndexes();
  int lastColumn = model_->columnCount() - 1;
  // Joins neighbouring rows into one range, relying on the set being in ascending order: rows 2,
  // 3, 4 and 7 become the ranges 2 to 4 and 7 to 7. An empty set leaves an empty selection, which
  // clears Qt's.
  for (auto row = rows.begin(); row != rows.end();) {
    long first = *row;
    long last = first;
    for (++row; row != rows.end() && *row == last + 1; ++row) last = *row;
    selection.select(model_->index(static_cast<int>(first), 0),
                     model_->index(static_cast<int>(last), lastColumn));
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (table_->selectedRow() >= 0) {
    // NoUpdate moves only the current index; the selection just made stays as it is.
    selectionModel()->setCurrentIndex(model_->index(static_cast<int>(table_->selectedRow()), 0),
                                      QItemSelectionModel::NoUpdate);
  }
  following_ = false;
  restoreScrollPosition(kept);
}

void TableWidget::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  // Changes that come from the table itself stop here, so they do not go back to it as the user's.
  if (following_) return;
  IndexSet rows;
  // Sends the whole selection, not the difference Qt passes in, with the current row or -1 when
  // there is none.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
  }
  QModelIndex current = selectionModel()->currentIndex();
  table_->setSelectionByUser(rows, current.isValid() ? current.row() : -1);
}

void TableWidget::mousePressEvent(QMouseEvent* event) {
  // A right press changes neither focus nor selection; contextMenuEvent() tells the table which
  // row was hit.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // When notePressForDrag() returns true, QTableView does not see the press and so does not change
  // the selection for it.
  if (event->button() == Qt::LeftButton && notePressForDrag(event)) return;
  QTableView::mousePressEvent(event);
}

void TableWidget::contextMenuEvent(QContextMenuEvent* event) {
  std::shared_ptr<Menu> menu = table_->menu();
  if (!menu) return;
  // rowAt() gives -1 below the last row, so a click on empty space counts as no row. The row must
  // stay set until runContextMenu() returns, because the chosen action runs within that call.
  table_->setClickedRow(rowAt(event->pos().y()));
  runContextMenu(menu, event->globalPos());
  table_->setClickedRow(-1);
}

}  // namespace platform::qt
