// Drag and drop on the real window under Qt's offscreen platform: drag events that carry a
// text/uri-list reach the list's validation and acceptance with the row and drop
// operation under the pointer, and the pointer starts drags of the rows under it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "keyboard_storage.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/process_info.h"
#include "platform/window.h"
#include "qt_application.h"
#include "table_widget.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "window_fixture.h"
#include "window_widget.h"

using namespace platform;
using platform::qt::TableWidget;
using testing_support::listNames;
using testing_support::writeFile;

namespace {

// Hands every call on to the controller and notes the drop calls with their row and
// operation, which the controller itself does not look at.
class RecordingSource : public TableViewDataSource {
 public:
  explicit RecordingSource(std::shared_ptr<QFViewController> controller)
      : controller_(std::move(controller)) {}
  long numberOfRowsInTableView(TableView& table) override {
    return controller_->numberOfRowsInTableView(table);
  }
  std::optional<std::string> objectValueForTableColumn(TableView& table, const TableColumn* column,
                                                       long row) override {
    return controller_->objectValueForTableColumn(table, column, row);
  }
  DragOperation validateDrop(TableView& table, DraggingInfo& info, long row,
                             TableViewDropOperation operation) override {
    calls.push_back("validate " + describe(row, operation));
    return controller_->validateDrop(table, info, row, operation);
  }
  bool acceptDrop(TableView& table, DraggingInfo& info, long row,
                  TableViewDropOperation operation) override {
    calls.push_back("accept " + describe(row, operation));
    return controller_->acceptDrop(table, info, row, operation);
  }
  bool writeRowsWithIndexes(TableView& table, const IndexSet& rows,
                            Pasteboard& pasteboard) override {
    std::string call = "write";
    for (long row : rows) call += " " + std::to_string(row);
    calls.push_back(call);
    return controller_->writeRowsWithIndexes(table, rows, pasteboard);
  }
  void draggingSession(TableView& table, DraggingSession& session, Point point,
                       DragOperation operation) override {
    calls.push_back("ended " + std::to_string(operation));
    controller_->draggingSession(table, session, point, operation);
  }
  std::vector<std::string> calls;

 private:
  static std::string describe(long row, TableViewDropOperation operation) {
    return std::to_string(row) + (operation == kTableViewDropOn ? " on" : " above");
  }
  std::shared_ptr<QFViewController> controller_;
};

class DragTest : public window_fixture::LaunchFixture {
 protected:
  qt::WindowWidget* launch() { return window_ = LaunchFixture::launch(); }

  std::shared_ptr<QFViewController> controller() {
    return std::dynamic_pointer_cast<QFViewController>(
        Application::shared().windows()[0]->contentViewController());
  }
  TableWidget* widget(const std::shared_ptr<TableView>& table) {
    return window_->widgetForTable(table.get());
  }
  UndoManager& undo() { return Application::shared().windows()[0]->undoManager(); }

  // The uninstalled list launched over `names`, its data source recording what the pointer
  // makes it do; the controller is its source again when the test ends.
  struct PointerList {
    TableWidget* list;
    TableView* table;
    std::shared_ptr<RecordingSource> recorder;
    QWidget* viewport() const { return list->viewport(); }
    QPoint rowCenter(int row) const {
      return list->visualRect(list->model()->index(row, 1)).center();
    }
  };
  PointerList launchPointerList(std::initializer_list<const char*> names) {
    for (const char* name : names) writeFile(documents() + "/" + name);
    EXPECT_NE(launch(), nullptr);
    auto recorder = std::make_shared<RecordingSource>(controller());
    controller()->uninstalledTable->setDataSource(recorder);
    return {widget(controller()->uninstalledTable), controller()->uninstalledTable.get(),
            recorder};
  }
  void TearDown() override {
    if (window_ && controller()) controller()->uninstalledTable->setDataSource(controller());
  }

  qt::WindowWidget* window_ = nullptr;
};

QMimeData* uriList(const std::string& list) {
  auto* mime = new QMimeData;
  mime->setData("text/uri-list", QByteArray(list.data(), qsizetype(list.size())));
  return mime;
}

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

}  // namespace

TEST_F(DragTest, DropEventsReachValidationAndAcceptanceWithTheirRowAndOperation) {
  for (const char* name : {"A.keylayout", "B.keylayout", "C.keylayout"}) {
    writeFile(userLayouts() + "/" + name);
  }
  testing_support::TempDir outside;
  writeFile(outside / "Dropped \xFF.keylayout");
  ASSERT_NE(launch(), nullptr);
  TableWidget* list = widget(controller()->currentUserTable);
  auto recorder = std::make_shared<RecordingSource>(controller());
  controller()->currentUserTable->setDataSource(recorder);
  QWidget* viewport = list->viewport();
  const int height = list->rowHeight(0);
  ASSERT_EQ(list->model()->rowCount(), 3);

  std::unique_ptr<QMimeData> mime(
      uriList(Url::fileURLWithPath(outside / "Dropped \xFF.keylayout").absoluteString() + "\r\n"));
  QPoint x(viewport->width() / 2, 0);
  QDragEnterEvent enter(x + QPoint(0, 1), Qt::CopyAction | Qt::MoveAction, mime.get(),
                        Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());

  struct Case {
    int y;
    const char* call;
    bool taken;
  } cases[] = {
      {1, "validate 0 above", true},
      {height + 2, "validate 1 above", true},
      {height + height / 2, "validate 1 on", false},
      {2 * height - 2, "validate 2 above", true},
      {3 * height + 20, "validate 3 above", true},  // after the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    recorder->calls.clear();
    QDragMoveEvent move(x + QPoint(0, c.y), Qt::CopyAction | Qt::MoveAction, mime.get(),
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call});
    EXPECT_EQ(move.isAccepted(), c.taken);
    if (c.taken) {
      EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    }
  }

  recorder->calls.clear();
  QDropEvent drop(x + QPoint(0, 3 * height + 20), Qt::CopyAction | Qt::MoveAction, mime.get(),
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"accept 3 above"});
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  EXPECT_EQ(listNames(userLayouts()),
            (std::vector<std::string>{"A.keylayout", "B.keylayout", "C.keylayout",
                                      "Dropped \xFF.keylayout"}));
  EXPECT_EQ(list->model()->rowCount(), 4);

  // A drag that offers no move, and one that carries no URL list, are not taken.
  recorder->calls.clear();
  QDragEnterEvent again(x + QPoint(0, 1), Qt::CopyAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(viewport, &again);
  QDragMoveEvent copyOnly(x + QPoint(0, 1), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(viewport, &copyOnly);
  EXPECT_FALSE(copyOnly.isAccepted());
  QMimeData text;
  text.setText("A.keylayout");
  QDragEnterEvent textEnter(x + QPoint(0, 1), Qt::MoveAction, &text, Qt::LeftButton,
                            Qt::NoModifier);
  QApplication::sendEvent(viewport, &textEnter);
  EXPECT_FALSE(textEnter.isAccepted());
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"validate 0 above"});
  controller()->currentUserTable->setDataSource(controller());
}

// An alert that a failing move of the drop shows runs a loop of its own; the drop's moves
// are one undo group all the same.
TEST_F(DragTest, ADropWithAFailingMoveIsOneUndoAfterItsAlert) {
  testing_support::TempDir outside;
  for (const char* name : {"A.keylayout", "B.keylayout", "C.keylayout"}) writeFile(outside / name);
  writeFile(userLayouts() + "/B.keylayout", "mine");
  ASSERT_NE(launch(), nullptr);
  TableWidget* list = widget(controller()->currentUserTable);
  std::string text;
  for (const char* name : {"A.keylayout", "B.keylayout", "C.keylayout"}) {
    text += Url::fileURLWithPath(outside / name).absoluteString() + "\r\n";
  }
  std::unique_ptr<QMimeData> mime(uriList(text));
  QPoint below(list->viewport()->width() / 2, list->viewport()->height() - 10);
  QDragEnterEvent enter(below, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  QDragMoveEvent move(below, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  ASSERT_TRUE(move.isAccepted());

  QString alertText;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      alertText = box->text();
      box->accept();
    }
  });
  QDropEvent drop(below, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_NE(alertText.indexOf("B.keylayout"), -1) << alertText.toStdString();
  EXPECT_EQ(listNames(outside.path()), std::vector<std::string>{"B.keylayout"});
  QApplication::processEvents();  // the pass of the drop ends

  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Drag and Drop");
  QTimer::singleShot(0, [] {  // B's reverse move finds B in its way
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  undo().undo();
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(listNames(outside.path()),
            (std::vector<std::string>{"A.keylayout", "B.keylayout", "C.keylayout"}));
  EXPECT_EQ(listNames(userLayouts()), std::vector<std::string>{"B.keylayout"});
}

// The pointer starts drags: past the drag distance, a press on a row of the selection drags
// the whole selection, which stays as it was; a press on another row drags that row alone.
// The offscreen platform's drag ends at once without a drop, so the source then hears the
// end of a drag that did nothing. Drops through Qt's own drag are tested under a real X
// server (app/tests/desktop).
TEST_F(DragTest, APressAndAMovePastTheDragDistanceDragTheRowsUnderThePointer) {
  PointerList pointer = launchPointerList({"A.keylayout", "B.keylayout", "C.keylayout"});
  ASSERT_NE(window_, nullptr);
  TableView& table = *pointer.table;
  auto& recorder = pointer.recorder;
  QWidget* viewport = pointer.viewport();
  auto rowCenter = [&](int row) { return pointer.rowCenter(row); };
  auto dragFrom = [&](int row, int distance) {
    QPoint start = rowCenter(row);
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, start + QPoint(0, distance), Qt::NoButton,
              Qt::LeftButton);
  };
  const int far = QApplication::startDragDistance() + 2;

  table.selectRowIndexes({0, 2}, false);
  dragFrom(2, QApplication::startDragDistance() - 1);
  EXPECT_TRUE(recorder->calls.empty());
  sendMouse(viewport, QEvent::MouseMove, rowCenter(2) + QPoint(far, 0), Qt::NoButton,
            Qt::LeftButton);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"write 0 2", "ended 0"}));

  recorder->calls.clear();
  dragFrom(1, far);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"write 1", "ended 0"}));
  EXPECT_EQ(table.selectedRowIndexes(), IndexSet{1});

  // Without a move, a press on a row of the selection is a click on release.
  recorder->calls.clear();
  table.selectRowIndexes({0, 2}, false);
  sendMouse(viewport, QEvent::MouseButtonPress, rowCenter(0), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{0, 2}));
  sendMouse(viewport, QEvent::MouseButtonRelease, rowCenter(0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(table.selectedRowIndexes(), IndexSet{0});
  EXPECT_TRUE(recorder->calls.empty());
}

// A reload while the button is held (a folder changed) can put another layout under the
// press: no drag comes of that press, which would take a layout the user never pressed.
TEST_F(DragTest, AReloadBetweenThePressAndTheDragStartsNoDrag) {
  PointerList pointer = launchPointerList({"French.keylayout", "German.keylayout"});
  ASSERT_NE(window_, nullptr);
  TableWidget* list = pointer.list;
  TableView& table = *pointer.table;
  auto& recorder = pointer.recorder;
  QWidget* viewport = pointer.viewport();
  auto rowCenter = [&](int row) { return pointer.rowCenter(row); };
  const QPoint beyond(QApplication::startDragDistance() + 2, 0);

  for (bool severalSelected : {false, true}) {
    SCOPED_TRACE(severalSelected ? "on a selection of several" : "on one row");
    recorder->calls.clear();
    table.selectRowIndexes(severalSelected ? IndexSet{0, 1} : IndexSet{}, false);
    QPoint german = rowCenter(static_cast<int>(list->model()->rowCount()) - 1);
    sendMouse(viewport, QEvent::MouseButtonPress, german, Qt::LeftButton, Qt::LeftButton);
    writeFile(documents() + (severalSelected ? "/Basque.keylayout" : "/Czech.keylayout"));
    controller()->reloadTableData();
    sendMouse(viewport, QEvent::MouseMove, german + beyond, Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, german + beyond, Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{});
  }
}
