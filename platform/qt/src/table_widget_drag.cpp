// Drag and drop of a table's widget: a left press on a row and a move past the desktop's
// drag distance start a drag of the rows under the pointer, which the table's data source
// writes onto a fresh pasteboard; over a table, a drag is validated by the target's data
// source with the proposed row and drop operation, shows the drop indicator only where
// validation answers an operation, and is dropped through the data source's acceptance;
// the source's data source hears the end of every drag that started in its table.
//
// Files travel between programs as text/uri-list; its bytes go to and from the pasteboard
// untouched, so that names that are not UTF-8 survive.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "platform/run_loop.h"
#include "table_widget.h"

namespace platform::qt {
namespace {

// Rows shown in a drag's image, at most.
constexpr int kRowsInDragImage = 6;

Qt::DropActions toDropActions(DragOperation operations) {
  Qt::DropActions actions;
  if (operations & kDragOperationCopy) actions |= Qt::CopyAction;
  if (operations & kDragOperationLink) actions |= Qt::LinkAction;
  if (operations & kDragOperationMove) actions |= Qt::MoveAction;
  return actions;
}

DragOperation toDragOperations(Qt::DropActions actions) {
  DragOperation operations = kDragOperationNone;
  if (actions & Qt::CopyAction) operations |= kDragOperationCopy;
  if (actions & Qt::LinkAction) operations |= kDragOperationLink;
  if (actions & (Qt::MoveAction | Qt::TargetMoveAction)) operations |= kDragOperationMove;
  return operations;
}

// The one action for an answer of validation among what the drag offers; the move first.
Qt::DropAction chosenAction(DragOperation answer, Qt::DropActions offered) {
  Qt::DropActions possible = toDropActions(answer) & offered;
  for (Qt::DropAction action : {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction}) {
    if (possible & action) return action;
  }
  return Qt::IgnoreAction;
}

// The format that data of the registered `type` has in a drag.
QString formatOf(const std::string& type) {
  return QString::fromStdString(type == kTypeURL ? kPasteboardTypeURIList : type);
}

}  // namespace

bool TableWidget::notePressForDrag(QMouseEvent* event) {
  pressPosition_ = event->position().toPoint();
  int row = rowAt(pressPosition_.y());
  pressedRow_ = row >= 0 && row < model_->rowCount() ? row : -1;
  pressDeferred_ = pressedRow_ >= 0 && event->modifiers() == Qt::NoModifier &&
                   table_->isRowSelected(pressedRow_) && table_->numberOfSelectedRows() > 1;
  return pressDeferred_;
}

void TableWidget::mouseMoveEvent(QMouseEvent* event) {
  if (pressedRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    QTableView::mouseMoveEvent(event);
    return;
  }
  // Until the drag starts, the pointer selects nothing on its way.
  if ((event->position().toPoint() - pressPosition_).manhattanLength() <
      QApplication::startDragDistance()) {
    return;
  }
  bool viewSawPress = !pressDeferred_;
  startRowDrag();
  pressedRow_ = -1;
  pressDeferred_ = false;
  if (viewSawPress) {
    // The drag took the release: the view ends its press where it began.
    QMouseEvent release(QEvent::MouseButtonRelease, pressPosition_,
                        viewport()->mapToGlobal(pressPosition_), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QTableView::mouseReleaseEvent(&release);
  }
}

void TableWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (pressDeferred_ && event->button() == Qt::LeftButton) {
    // No drag came of it: the press was a click after all.
    QMouseEvent press(QEvent::MouseButtonPress, pressPosition_,
                      viewport()->mapToGlobal(pressPosition_), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QTableView::mousePressEvent(&press);
  }
  pressedRow_ = -1;
  pressDeferred_ = false;
  QTableView::mouseReleaseEvent(event);
}

void TableWidget::startRowDrag() {
  IndexSet rows =
      table_->isRowSelected(pressedRow_) ? table_->selectedRowIndexes() : IndexSet{pressedRow_};
  std::shared_ptr<TableViewDataSource> source = table_->dataSource();
  if (!source) return;
  auto pasteboard = std::make_shared<Pasteboard>();
  if (!source->writeRowsWithIndexes(*table_, rows, *pasteboard)) return;

  auto* mime = new QMimeData;
  for (const std::string& type : pasteboard->types()) {
    std::string bytes = pasteboard->dataForType(type).value_or(std::string());
    mime->setData(QString::fromStdString(type), QByteArray(bytes.data(), qsizetype(bytes.size())));
  }
  auto* drag = new QDrag(this);  // Qt deletes it once the drag is over
  drag->setMimeData(mime);
  QPixmap image = dragImage(rows);
  if (!image.isNull()) {
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(pressPosition_.x(), static_cast<int>(table_->rowHeight()) / 2));
  }
  // Qt offers one set of actions to every target: what the table lets other applications
  // do, which also binds drops onto this application's own tables.
  DragOperation offered = table_->draggingSourceOperationMaskForLocal(false);
  if (offered == kDragOperationNone) offered = table_->draggingSourceOperationMaskForLocal(true);

  RunLoop::main().pushMode(RunLoop::kEventTrackingMode);
  Qt::DropAction result = drag->exec(toDropActions(offered));
  RunLoop::main().popMode();

  if (auto dataSource = table_->dataSource()) {
    DraggingSession session(pasteboard);
    QPoint end = QCursor::pos();
    dataSource->draggingSession(*table_, session, Point{double(end.x()), double(end.y())},
                                toDragOperations(result));
  }
}

QPixmap TableWidget::dragImage(const IndexSet& rows) const {
  int lastColumn = model_->columnCount() - 1;
  std::vector<QRect> shown;
  for (long row : rows) {
    if (static_cast<int>(shown.size()) == kRowsInDragImage) break;
    QRect area = visualRect(model_->index(static_cast<int>(row), 0))
                     .united(visualRect(model_->index(static_cast<int>(row), lastColumn)));
    if (area.intersects(viewport()->rect())) shown.push_back(area);
  }
  if (shown.empty()) return {};
  int height = shown.front().height();
  QPixmap image(viewport()->width(), height * static_cast<int>(shown.size()));
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setOpacity(0.8);
  for (size_t i = 0; i < shown.size(); ++i) {
    painter.drawPixmap(0, static_cast<int>(i) * height, viewport()->grab(shown[i]));
  }
  return image;
}

TableWidget::DropTarget TableWidget::dropTargetAt(QPoint position) const {
  int rows = model_->rowCount();
  int row = rowAt(position.y());
  if (row < 0 || row >= rows) return {rows, kTableViewDropAbove};
  QRect area = visualRect(model_->index(row, 0));
  int margin = std::max(2, area.height() / 4);
  int offset = position.y() - area.top();
  if (offset < margin) return {row, kTableViewDropAbove};
  if (offset >= area.height() - margin) return {row + 1, kTableViewDropAbove};
  return {row, kTableViewDropOn};
}

bool TableWidget::takesDataOf(const QMimeData* mime) const {
  if (mime == nullptr) return false;
  for (const std::string& type : table_->registeredDraggedTypes()) {
    if (mime->hasFormat(formatOf(type))) return true;
  }
  return false;
}

DraggingInfo TableWidget::draggingInfoFor(const QDropEvent* event) const {
  // Only the registered types: each type read from another application is a round trip
  // to it.
  auto pasteboard = std::make_shared<Pasteboard>();
  const QMimeData* mime = event->mimeData();
  for (const std::string& type : table_->registeredDraggedTypes()) {
    QString format = formatOf(type);
    if (!mime->hasFormat(format)) continue;
    QByteArray bytes = mime->data(format);
    pasteboard->setData(std::string(bytes.constData(), size_t(bytes.size())), format.toStdString());
  }
  // Qt names a widget of this process as the source of a local drag, and none for a drag
  // from another application.
  std::weak_ptr<Object> source;
  if (auto* sourceTable = dynamic_cast<TableWidget*>(event->source())) {
    source = sourceTable->table_;
  }
  return DraggingInfo(pasteboard, source, toDragOperations(event->possibleActions()));
}

void TableWidget::validate(QDropEvent* event) {
  std::shared_ptr<TableViewDataSource> dataSource = table_->dataSource();
  DropTarget target = dropTargetAt(event->position().toPoint());
  lastValidation_ = kDragOperationNone;
  if (dataSource) {
    DraggingInfo info = draggingInfoFor(event);
    lastValidation_ = dataSource->validateDrop(*table_, info, target.row, target.operation);
  }
  Qt::DropAction action = chosenAction(lastValidation_, event->possibleActions());
  if (action == Qt::IgnoreAction) {
    lastValidation_ = kDragOperationNone;
    showDropIndicator(std::nullopt);
    event->ignore();
    return;
  }
  showDropIndicator(target);
  event->setDropAction(action);
  event->accept();
}

void TableWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!takesDataOf(event->mimeData())) {
    event->ignore();
    return;
  }
  // Entered, the table hears every move over it, also where it refuses the drop; Qt sends
  // the first move, which validates, right after.
  lastValidation_ = kDragOperationNone;
  event->accept();
}

void TableWidget::dragMoveEvent(QDragMoveEvent* event) { validate(event); }

void TableWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  showDropIndicator(std::nullopt);
  lastValidation_ = kDragOperationNone;
  event->accept();
}

void TableWidget::dropEvent(QDropEvent* event) {
  showDropIndicator(std::nullopt);
  std::shared_ptr<TableViewDataSource> dataSource = table_->dataSource();
  Qt::DropAction action = chosenAction(lastValidation_, event->possibleActions());
  lastValidation_ = kDragOperationNone;
  if (!dataSource || action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  DropTarget target = dropTargetAt(event->position().toPoint());
  DraggingInfo info = draggingInfoFor(event);
  if (!dataSource->acceptDrop(*table_, info, target.row, target.operation)) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

void TableWidget::showDropIndicator(std::optional<DropTarget> target) {
  bool same = target.has_value() == dropIndicator_.has_value() &&
              (!target || (target->row == dropIndicator_->row &&
                           target->operation == dropIndicator_->operation));
  if (same) return;
  dropIndicator_ = target;
  viewport()->update();
}

void TableWidget::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (!dropIndicator_) return;
  QPainter painter(viewport());
  QPen pen(palette().color(QPalette::Highlight), 2);
  painter.setPen(pen);
  int rows = model_->rowCount();
  int row = static_cast<int>(dropIndicator_->row);
  if (dropIndicator_->operation == kTableViewDropOn && row < rows) {
    QRect area = visualRect(model_->index(row, 0));
    painter.drawRect(1, area.top() + 1, viewport()->width() - 3, area.height() - 3);
    return;
  }
  int y = row < rows ? visualRect(model_->index(row, 0)).top()
                     : (rows > 0 ? visualRect(model_->index(rows - 1, 0)).bottom() + 1 : 1);
  painter.drawLine(2, y, viewport()->width() - 3, y);
}

}  // namespace platform::qt
