// Drag and drop on the real window under Qt's offscreen platform: drag events that carry a
// text/uri-list reach the list's validation and acceptance with the row and drop
// operation under the pointer, and a row dragged with the mouse onto another list moves
// there through Qt's own drag.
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
#include "platform/run_loop.h"
#include "platform/window.h"
#include "qt_application.h"
#include "table_widget.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "window_widget.h"

using namespace platform;
using platform::qt::TableWidget;
using testing_support::listNames;
using testing_support::writeFile;

namespace {

const Bundle& package() {
  static Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  return bundle;
}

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
  std::vector<std::string> calls;

 private:
  static std::string describe(long row, TableViewDropOperation operation) {
    return std::to_string(row) + (operation == kTableViewDropOn ? " on" : " above");
  }
  std::shared_ptr<QFViewController> controller_;
};

class DragTest : public ::testing::Test {
 protected:
  DragTest() {
    QFKeyboardStorage::resetSharedForTesting();
    setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    Image::setBundleForTesting(&package());
  }
  ~DragTest() override {
    application_.reset();
    Image::setBundleForTesting(nullptr);
    QFKeyboardStorage::resetSharedForTesting();
    clearOperatingSystemVersionForTesting();
  }

  std::string documents() const { return home_.home() + "/Documents"; }
  std::string userLayouts() const { return home_.home() + "/Library/Keyboard Layouts"; }

  // Launches the application and gives its window's widget, shown and active.
  qt::WindowWidget* launch() {
    application_ = std::make_unique<qt::QtApplication>();
    std::string error;
    EXPECT_TRUE(application_->launch(package(), &error)) << error;
    if (Application::shared().windows().empty()) return nullptr;
    window_ = application_->widgetFor(Application::shared().windows()[0].get());
    if (window_ && QTest::qWaitForWindowExposed(window_)) {
      window_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    return window_;
  }

  std::shared_ptr<QFViewController> controller() {
    return std::dynamic_pointer_cast<QFViewController>(
        Application::shared().windows()[0]->contentViewController());
  }
  TableWidget* widget(const std::shared_ptr<TableView>& table) {
    return window_->widgetForTable(table.get());
  }
  UndoManager& undo() { return Application::shared().windows()[0]->undoManager(); }

  testing_support::TemporaryHome home_;
  std::unique_ptr<qt::QtApplication> application_;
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

// The mouse, as a user drags: three selected rows onto the list of the current user, one
// of which is already there and gets its alert. Qt runs the drag in a loop of its own.
TEST_F(DragTest, RowsDraggedOntoAnotherListMoveThereAsOneUndo) {
  for (const char* name : {"A.keylayout", "B.keylayout", "C.keylayout"}) {
    writeFile(documents() + "/" + name);
  }
  writeFile(userLayouts() + "/B.keylayout", "mine");
  ASSERT_NE(launch(), nullptr);
  TableWidget* from = widget(controller()->uninstalledTable);
  TableWidget* to = widget(controller()->currentUserTable);
  controller()->uninstalledTable->selectRowIndexes({0, 1, 2}, false);
  ASSERT_EQ(controller()->uninstalledTable->numberOfSelectedRows(), 3);

  QPoint start = from->visualRect(from->model()->index(1, 1)).center();
  sendMouse(from->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(controller()->uninstalledTable->numberOfSelectedRows(), 3);

  std::string modeDuringDrag;
  QString alertText;
  QTimer::singleShot(0, [&] {
    modeDuringDrag = std::string(RunLoop::main().currentMode());
    QPoint below(to->viewport()->width() / 2, to->viewport()->height() - 10);
    // The drop shows the alert of the one move that fails; it is dismissed from inside.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        alertText = box->text();
        box->accept();
      }
    });
    sendMouse(to->viewport(), QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    sendMouse(to->viewport(), QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
  });
  QPoint away = start + QPoint(QApplication::startDragDistance() + 5, 0);
  sendMouse(from->viewport(), QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);

  EXPECT_EQ(modeDuringDrag, RunLoop::kEventTrackingMode);
  EXPECT_NE(alertText.indexOf("B.keylayout"), -1) << alertText.toStdString();
  EXPECT_EQ(listNames(userLayouts()),
            (std::vector<std::string>{"A.keylayout", "B.keylayout", "C.keylayout"}));
  EXPECT_EQ(listNames(documents()), std::vector<std::string>{"B.keylayout"});
  EXPECT_EQ(from->model()->rowCount(), 1);
  EXPECT_EQ(to->model()->rowCount(), 3);
  EXPECT_EQ(RunLoop::main().currentMode(), RunLoop::kDefaultMode);

  // Back in the application's own loop, the drop's moves are one undo group.
  QApplication::processEvents();
  undo().endEventGroup();
  EXPECT_EQ(undo().undoMenuItemTitle(), "Undo Drag and Drop");
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  undo().undo();
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(listNames(documents()),
            (std::vector<std::string>{"A.keylayout", "B.keylayout", "C.keylayout"}));
}
