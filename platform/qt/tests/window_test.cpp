// The real window under Qt's offscreen platform: launched from the package's main interface
// over a prepared temporary home, then looked at and driven as a user would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "images.h"
#include "keyboard_storage.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/process_info.h"
#include "qt_application.h"
#include "table_widget.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "window_fixture.h"
#include "window_widget.h"

using namespace platform;
using platform::qt::TableWidget;
using testing_support::writeFile;
using window_fixture::WindowTest;

namespace {

// How many pixels of `image` inside `area` differ clearly from the area's corner pixel.
int inkIn(const QImage& image, const QRect& area) {
  // The corner pixel stands for the background, so the caller must pass an area whose top left
  // corner holds no drawing. With a glyph or a border there, the blank pixels would be counted as
  // ink instead.
  QColor background = image.pixelColor(area.topLeft());
  int ink = 0;
  // The bounds are inclusive because QRect's bottom() and right() name the last pixel inside: an
  // area with left 1 and width 18 ends at x = 18.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      // The three channel differences are summed. A pixel that is 20 away in each channel gives 60
      // and is not counted, while 21 in each gives 63 and is, so faint shading stays out of the
      // count.
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) >
          60) {
        ++ink;
      }
    }
  }
  return ink;
}

}  // namespace

TEST_F(WindowTest, ShowsTheThreeListsWithNamesAndKindImages) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Quillfold");
  QStringList headings;
  for (QLabel* label : window->findChildren<QLabel*>()) headings << label->text();
  for (const char* heading :
       {"Uninstalled", "Installed for All Users", "Installed for Current User"}) {
    EXPECT_TRUE(headings.contains(heading)) << heading;
  }

  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  TableWidget* allUsers = tableWidget(window, controller().allUsersTable);
  TableWidget* currentUser = tableWidget(window, controller().currentUserTable);
  // The pointers are dereferenced from here on, so a table without a widget has to end the test
  // now.
  ASSERT_TRUE(uninstalled && allUsers && currentUser);
  EXPECT_EQ(window->findChildren<TableWidget*>().size(), 3);
  // Left to right: uninstalled, all users, current user.
  EXPECT_LT(uninstalled->mapTo(window, QPoint()).x(), allUsers->mapTo(window, QPoint()).x());
  // mapTo gives each list's top left corner in the window's coordinates, which makes positions
  // comparable even when the lists have different parents.
  EXPECT_LT(allUsers->mapTo(window, QPoint()).x(), currentUser->mapTo(window, QPoint()).x());

  // The list has two columns, so 1 - name is the other one, the kind column, whichever way round
  // they stand: 0 gives 1 and 1 gives 0.
  int name = nameColumn(uninstalled);
  // The fixture wrote four files and three rows are expected: notes.txt is no layout and stays
  // out. Just the last extension is dropped, so a.b.keylayout shows as "a.b". The order ignores
  // case, as a plain byte comparison would put "Extra" first.
  EXPECT_EQ(column(uninstalled, name), (QStringList{"a.b", "beta", "Extra"}));
  EXPECT_EQ(column(currentUser, name), QStringList{"Mine"});
  // The fixture puts no files into this list's folder, so the expected count is read from the
  // storage rather than written down here.
  EXPECT_EQ(
      allUsers->model()->rowCount(),
      static_cast<int>(QFKeyboardStorage::keyboardStorage()->systemKeyboards->collection.size()));
  // The kind column shows pictures, so its meaning is read through the accessible text instead of
  // the display text.
  EXPECT_EQ(column(uninstalled, 1 - name, Qt::AccessibleTextRole),
            (QStringList{"Keyboard layout", "Keyboard layout", "Collection"}));

  // The pictures are really drawn: the keyboard and the folder in the kind column, text in
  // the name column.
  EXPECT_FALSE(
      qt::iconForImage(Image::imageNamed(keyboardImageName).get()).pixmap(20, 20).isNull());
  // The viewport is grabbed, not the whole widget, because visualRect answers in viewport
  // coordinates and the rectangles below index straight into this image.
  QImage shot = uninstalled->viewport()->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    QRect kind = uninstalled->visualRect(uninstalled->model()->index(row, 1 - name));
    QRect text = uninstalled->visualRect(uninstalled->model()->index(row, name));
    // One pixel is cut from each side so that a line on the cell's border is neither taken for the
    // background nor counted as ink. The limits are low on purpose: they tell a drawn cell from a
    // blank one and do not check the shape.
    EXPECT_GT(inkIn(shot, kind.adjusted(1, 1, -1, -1)), 20);
    EXPECT_GT(inkIn(shot, text.adjusted(1, 1, -1, -1)), 10);
  }
}

TEST_F(WindowTest, RowsTellAssistiveTechnologiesTheirNameAndKind) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(uninstalled);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), "Uninstalled layouts");
  QAccessibleTableInterface* cells = table->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->rowCount(), 3);
  int name = nameColumn(uninstalled);
  // The pairs stand in the list's sorted order, since the loop uses the row number as the index.
  const std::pair<const char*, const char*> expected[] = {
      {"a.b", "Keyboard layout"}, {"beta", "Keyboard layout"}, {"Extra", "Collection"}};
  for (int row = 0; row < 3; ++row) {
    QAccessibleInterface* cell = cells->cellAt(row, name);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), expected[row].first);
    EXPECT_EQ(cell->text(QAccessible::Description), expected[row].second);
    // The kind cell has a name of its own, so a reader that lands on the picture hears the same
    // words that describe the name cell.
    EXPECT_EQ(cells->cellAt(row, 1 - name)->text(QAccessible::Name), expected[row].second);
  }
}

TEST_F(WindowTest, FocusIsTheFirstResponderBothWays) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  Window& model = window->window();
  EXPECT_EQ(model.firstResponder(), controller().uninstalledTable.get());  // the first list
  TableWidget* allUsers = tableWidget(window, controller().allUsersTable);
  // From here the change starts in Qt and must reach the model; further down it starts in the
  // model and must reach Qt.
  allUsers->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(model.firstResponder(), controller().allUsersTable.get());

  ASSERT_TRUE(model.makeFirstResponder(controller().currentUserTable.get()));
  EXPECT_EQ(QApplication::focusWidget(), tableWidget(window, controller().currentUserTable));
  // Clearing the first responder makes the window itself the responder, and Qt is then left with
  // no focused widget.
  ASSERT_TRUE(model.makeFirstResponder(nullptr));
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(model.firstResponder(), &model);
}

// Tab goes from one list to the next, as it does between any other controls, rather than
// from cell to cell: with the cells in its way, a keyboard user passed two stops for each
// layout, and the selection with them, before reaching the next list.
TEST_F(WindowTest, TabMovesBetweenTheListsAndLeavesTheSelection) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  TableWidget* allUsers = tableWidget(window, controller().allUsersTable);
  TableWidget* currentUser = tableWidget(window, controller().currentUserTable);
  // Written after the launch, so the fourth row appears through the reload. The rows are then a.b,
  // beta, Extra and gamma.
  writeFile(documents() + "/gamma.keylayout");
  controller().reloadTableData();
  ASSERT_EQ(uninstalled->model()->rowCount(), 4);
  uninstalled->setFocus(Qt::TabFocusReason);
  // Row 1 has neighbours on both sides, so a Tab or Backtab that moved the selection by a row or a
  // cell would have somewhere to go and would show in the last check.
  uninstalled->table().selectRowIndexes({1}, false);

  // The key goes to whichever widget has the focus at that moment, as from a real keyboard, and
  // the result is the focus afterwards. The presses therefore build on one another and their order
  // matters.
  auto press = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    return QApplication::focusWidget();
  };
  EXPECT_EQ(press(Qt::Key_Tab), allUsers);
  EXPECT_EQ(press(Qt::Key_Tab), currentUser);
  EXPECT_EQ(press(Qt::Key_Backtab), allUsers);
  EXPECT_EQ(press(Qt::Key_Backtab), uninstalled);
  EXPECT_EQ(uninstalled->table().selectedRowIndexes(), IndexSet{1});
}

TEST_F(WindowTest, SelectionFollowsClicksAndTheApplication) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* widget = tableWidget(window, controller().uninstalledTable);
  TableView& table = widget->table();
  QRect row1 = widget->visualRect(widget->model()->index(1, nameColumn(widget)));
  // Mouse events go to the viewport, the child that receives them in a Qt scroll area and whose
  // coordinates visualRect uses.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, row1.center());
  EXPECT_EQ(table.selectedRow(), 1);
  EXPECT_EQ(table.selectedRowIndexes(), IndexSet{1});
  QRect row2 = widget->visualRect(widget->model()->index(2, nameColumn(widget)));
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ControlModifier, row2.center());
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{1, 2}));
  // A second Control click on a selected row takes it out again: {1, 2} becomes {2}, so the
  // selected row is now 2.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ControlModifier, row1.center());
  EXPECT_EQ(table.selectedRow(), 2);

  // Passing false replaces the selection instead of adding to it: {2} becomes {0}, and Qt's
  // selection model must follow with exactly one row.
  table.selectRowIndexes({0}, false);
  EXPECT_EQ(widget->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(widget->selectionModel()->selectedRows().front().row(), 0);
  controller().reloadTableData();
  EXPECT_EQ(widget->selectionModel()->selectedRows().size(), 1);
}

// A refresh leaves each list where the user scrolled it, even when the selected row lies
// out of sight or moves, and leaves the focus alone.
TEST_F(WindowTest, RefreshKeepsEachListsScrollPosition) {
  // The files must exist before the launch so that both lists open already long. The zero-padded
  // numbers make the name order equal the number order, so L150 is row 150 of the current user's
  // list, where "Mine" sorts after all of the L names.
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "L%03d.keylayout", i);
    writeFile(home_.home() + "/Documents/" + name);
    writeFile(home_.home() + "/Library/Keyboard Layouts/" + name);
  }
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  TableWidget* currentUser = tableWidget(window, controller().currentUserTable);
  // The added names are chosen for where they sort. "A" comes before "a.b" and pushes it from row
  // 0 to row 1; "Z" comes after L150, which keeps row 150. The order of the cases matters too,
  // because the files are written further down by index: case 0 into Documents, case 1 into the
  // user's layouts.
  struct Case {
    TableWidget* widget;
    long selected;            // before the refresh
    const char* added;        // by another program
    long selectedAfterwards;  // the same layout
    bool toBottom;            // else to the middle
  } cases[] = {
      {uninstalled, 0, "A.keylayout", 1, true},       // "a.b" out of sight, moves down a row
      {currentUser, 150, "Z.keylayout", 150, false},  // L150, below the visible rows
  };
  // Selecting comes before scrolling, so that any scrolling a selection causes cannot disturb the
  // positions recorded next.
  for (const Case& c : cases) c.widget->table().selectRowIndexes({c.selected}, false);
  std::vector<int> positions;
  for (const Case& c : cases) {
    QScrollBar* bar = c.widget->verticalScrollBar();
    // A maximum of 0 means that all rows fit, and the position would then stay the same whatever
    // the refresh did.
    ASSERT_GT(bar->maximum(), 0) << "the list must be longer than its view";
    bar->setValue(c.toBottom ? bar->maximum() : bar->maximum() / 2);
    // The value is read back from the bar, so what is compared later is the position it really
    // took.
    positions.push_back(bar->value());
  }
  window->window().makeFirstResponder(controller().currentUserTable.get());
  writeFile(home_.home() + "/Documents/" + cases[0].added);
  writeFile(home_.home() + "/Library/Keyboard Layouts/" + cases[1].added);

  controller().reloadTableData();
  QApplication::processEvents();  // layouts that Qt defers to the event loop

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    EXPECT_EQ(c.widget->table().selectedRow(), c.selectedAfterwards);
    // The first list grows from 203 rows to 204, so its old bottom is no longer the end. The value
    // must stay as it was, neither following the new bottom nor jumping to the selected row.
    EXPECT_EQ(c.widget->verticalScrollBar()->value(), positions[i]);
  }
  EXPECT_EQ(window->window().firstResponder(), controller().currentUserTable.get());
  EXPECT_EQ(QApplication::focusWidget(), currentUser);
}

TEST_F(WindowTest, ContextMenuKnowsTheClickedRowAndIsValidatedFirst) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* widget = tableWidget(window, controller().uninstalledTable);
  TableView& table = widget->table();
  // The selection (row 0), the focus (another list) and the clicked row (2) are all different, so
  // a right click that changed one of them would be noticed.
  table.selectRowIndexes({0}, false);
  window->window().makeFirstResponder(controller().currentUserTable.get());
  QRect row2 = widget->visualRect(widget->model()->index(2, 0));
  // The right button changes neither the selection nor the focus.
  QTest::mousePress(widget->viewport(), Qt::RightButton, {}, row2.center());
  QTest::mouseRelease(widget->viewport(), Qt::RightButton, {}, row2.center());
  EXPECT_EQ(table.selectedRowIndexes(), IndexSet{0});
  EXPECT_EQ(window->window().firstResponder(), controller().currentUserTable.get());
  // -2 is neither a row nor the -1 of a click on no row, so a callback that did not run cannot
  // pass for a result.
  long seenRow = -2;
  QStringList seenItems;
  // The timer has to be set before the event is sent: sendEvent comes back after the menu has
  // closed, and the callback runs in the meantime, from the menu's own event processing.
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    seenRow = table.clickedRow();
    for (QAction* action : popup->actions()) {
      // The suffix records whether the item was enabled while the menu was open: "+" for enabled,
      // "-" for disabled.
      seenItems << action->text() + (action->isEnabled() ? "+" : "-");
    }
    popup->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, row2.center(),
                          widget->viewport()->mapToGlobal(row2.center()));
  QApplication::sendEvent(widget->viewport(), &click);
  EXPECT_EQ(seenRow, 2);
  // A clicked row of the uninstalled list enables both of its commands.
  EXPECT_EQ(seenItems, (QStringList{"Install for All Users+", "Install for Current User+"}));
  // The clicked row lasts as long as the menu does and is back at -1 once it has closed.
  EXPECT_EQ(table.clickedRow(), -1);
  EXPECT_EQ(table.selectedRowIndexes(), IndexSet{0});

  // Below the last row: the clicked row is -1.
  QTimer::singleShot(0, [&] {
    // seenRow still holds 2 from the first menu, so finding -1 below also proves that this
    // callback ran.
    seenRow = table.clickedRow();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  // Row 2 is the last of the three, so a point 40 pixels under its bottom edge lies on no row.
  QPoint below(row2.center().x(), row2.bottom() + 40);
  QContextMenuEvent empty(QContextMenuEvent::Mouse, below, widget->viewport()->mapToGlobal(below));
  QApplication::sendEvent(widget->viewport(), &empty);
  EXPECT_EQ(seenRow, -1);
}

TEST_F(WindowTest, MainMenuIsValidatedBeforeItShows) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  QMenu* file = nullptr;
  QMenu* edit = nullptr;
  QStringList titles;
  for (QAction* action : window->menuBar()->actions()) {
    titles << action->text();
    if (action->text() == "File") file = action->menu();
    if (action->text() == "Edit") edit = action->menu();
  }
  EXPECT_EQ(titles, (QStringList{"Quillfold", "File", "Edit"}));
  ASSERT_TRUE(file && edit);

  Window& model = window->window();
  // The undo is registered to give the Edit menu something to name and is not performed here; its
  // selector would end the application.
  model.undoManager().registerUndo(Application::sharedPointer(), "terminate:", {});
  model.undoManager().setActionName("Install for All Users");
  // popup returns at once, unlike exec, so the items can be examined while the menu is showing.
  edit->popup(window->geometry().center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
  // The first item joins "Undo" with the action name set above. The second stays disabled, because
  // nothing has been undone that could be redone.
  EXPECT_EQ(edit->actions()[0]->text(), "Undo Install for All Users");
  EXPECT_TRUE(edit->actions()[0]->isEnabled());
  EXPECT_FALSE(edit->actions()[1]->isEnabled());
  edit->close();
  // The pending undo is dropped before the test goes on, so that nothing later can carry it out.
  model.undoManager().removeAllActions();

  file->popup(window->geometry().center());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  for (QAction* action : file->actions()) {
    if (!action->isSeparator()) {
      // Only the choice of the uninstalled folder is answered by the controller yet.
      EXPECT_EQ(action->isEnabled(), action->text() == "Choose Uninstalled Folder…")
          << action->text().toStdString();
    }
  }
  file->close();
}

TEST_F(WindowTest, ClosingTheLastWindowEndsTheEventLoop) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  Window& model = window->window();
  // The close is queued so that it happens once exec is running; an exit requested before that
  // would not end the loop. With the window as its context, the call is dropped if the widget is
  // destroyed first.
  QTimer::singleShot(0, window, &QWidget::close);
  QTimer guard;  // ends the loop with 1 had it not ended; gone with the test
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
  guard.start(10000);
  // The exit code tells the two endings apart: 0 when closing the window ended the loop, 1 when
  // the guard did after ten seconds.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(model.isVisible());
}

TEST_F(WindowTest, ErrorsAreShownInAnAlert) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  QString shown;
  QString suggestion;
  // presentError blocks until the alert is dismissed, so the code that reads and accepts it must
  // be queued beforehand and runs inside the alert's own event loop. Without the accept, the test
  // would hang.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    suggestion = box->informativeText();
    box->accept();
  });
  // The made error is copied into a new shared object, whose userInfo can then be filled in before
  // it is presented.
  auto error = std::make_shared<Error>(*Error::make("test", 1, "The layout could not be moved."));
  error->userInfo[kLocalizedRecoverySuggestionKey] = "Move the other layout away first.";
  Application::shared().presentError(error);
  EXPECT_EQ(shown, "The layout could not be moved.");
  EXPECT_EQ(suggestion, "Move the other layout away first.");
}

TEST_F(WindowTest, QuitFromTheApplicationMenuEndsTheEventLoop) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  QMenu* application = menuNamed(window, "Quillfold");
  ASSERT_NE(application, nullptr);
  QAction* quit = actionNamed(application, "Quit Quillfold");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
  // Triggering the menu's own action tests the whole path from the item to the end of the loop,
  // not just the application's quit call.
  QTimer::singleShot(0, quit, &QAction::trigger);
  QTimer guard;  // ends the loop with 1 had it not ended; gone with the test
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
  guard.start(10000);
  EXPECT_EQ(QApplication::exec(), 0);
}
