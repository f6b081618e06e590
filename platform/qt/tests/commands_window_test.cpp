// The layout commands in the real window under Qt's offscreen platform: chosen from the
// menus and undone by menu and key as a user would, the Edit menu's titles, the error
// alert, the grouping of each event's moves for undo, menu shortcuts that validation
// disables, the focus while the menu bar has the keys, and the context menus as
// assistive technologies find them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "menus.h"
#include "platform/menu.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "run_loop_host.h"
#include "window_fixture.h"

using namespace platform;
using namespace std::chrono_literals;
using platform::qt::TableWidget;
using testing_support::exists;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class CommandsWindowTest : public window_fixture::WindowTest {
 protected:
  CommandsWindowTest() {
    qt::hostMainRunLoop();
    RunLoop::main().setClock(clock_);
    QFKeyboardStorage::setSystemFolderForTesting(allUsers());
    testing_support::makeFolders(allUsers());
  }
  ~CommandsWindowTest() override { RunLoop::main().setClock(nullptr); }

  std::string allUsers() const { return home_.root() / "all users"; }

  // The texts of `menu`'s items as it shows them, each followed by "+" when enabled.
  static QStringList shownItems(qt::WindowWidget* window, QMenu* menu) {
    menu->popup(window->geometry().center());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList items;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) items << action->text() + (action->isEnabled() ? "+" : "");
    }
    menu->close();
    return items;
  }
  // Chooses the item `text` of the menu bar's menu `title` with the mouse.
  static void choose(qt::WindowWidget* window, const QString& title, const QString& text) {
    QMenu* menu = menuNamed(window, title);
    ASSERT_NE(menu, nullptr);
    menu->popup(window->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* action = actionNamed(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }
  void clickRow(TableWidget* widget, int row) {
    QRect cell = widget->visualRect(widget->model()->index(row, nameColumn(widget)));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Runs `during` once the context menu of `widget`'s `row` shows, then closes it if it
  // still shows; returns when the menu has closed.
  static void withContextMenu(TableWidget* widget, int row, const std::function<void()>& during) {
    QRect cell = widget->visualRect(widget->model()->index(row, 0));
    QTimer::singleShot(0, [&] {
      during();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(),
                            widget->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(widget->viewport(), &click);
  }
  // Runs `answer` on the next alert once it shows (it must close the alert).
  static void whenAlertShows(std::function<void(QMessageBox*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll->stop();
      poll->deleteLater();
      answer(box);
    });
    poll->start(5);
  }
  // Lets the folder-event stream's latency pass and its batch arrive.
  void letFolderEventsArrive() {
    QTest::qWait(50);  // the kernel's events reach the stream
    clock_->advance(3s);
    RunLoop::main().wakeUp();
    QTest::qWait(50);
  }
  // The same until `arrived` holds: under load the kernel's events may reach the stream
  // only after the clock has moved once, and the latency runs from then.
  bool waitForFolderEvents(const std::function<bool()>& arrived) {
    return QTest::qWaitFor([&] {
      letFolderEventsArrive();
      return arrived();
    });
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

// Answers the action "mark:", enabled or not as the test says; each mark registers its
// undo with the window, as a command does.
class Marker : public Object, public MenuItemValidation {
 public:
  explicit Marker(Window& window) : window_(window) {
    registerMethod("mark:", [this](const Arguments&) {
      ++marks;
      window_.undoManager().registerUndo(shared_from_this(), "unmark:", {});
    });
    registerMethod("unmark:", [this](const Arguments&) { --marks; });
  }
  bool validateMenuItem(MenuItem&) override { return enabled; }

  int marks = 0;
  bool enabled = true;

 private:
  Window& window_;
};

// A marker behind a menu of one item, "Mark" (Ctrl+M), built for `window` and owned by it.
struct MarkMenu {
  explicit MarkMenu(qt::WindowWidget* window) : marker(std::make_shared<Marker>(window->window())) {
    auto item = std::make_shared<MenuItem>("Mark", "mark:");
    item->setTarget(marker);
    item->setKeyEquivalent("Ctrl+M");
    menu->addItem(item);
    built = qt::buildMenu(menu, window);
  }
  ~MarkMenu() { delete built; }

  std::shared_ptr<Marker> marker;
  std::shared_ptr<Menu> menu = std::make_shared<Menu>("Marks");
  QMenu* built = nullptr;
};

}  // namespace

TEST_F(CommandsWindowTest, AFileMenuCommandMovesTheSelectedLayoutAndEditUndoesIt) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  TableWidget* currentUser = tableWidget(window, controller().currentUserTable);
  QMenu* edit = menuNamed(window, "Edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(shownItems(window, edit), (QStringList{"Undo", "Redo"}));

  clickRow(uninstalled, 1);  // beta
  choose(window, "File", "Install for Current User");
  QTest::qWait(10);
  EXPECT_TRUE(exists(userLayouts() + "/beta.keylayout"));
  EXPECT_EQ(column(currentUser, nameColumn(currentUser)), (QStringList{"beta", "Mine"}));
  EXPECT_EQ(shownItems(window, edit), (QStringList{"Undo Install for Current User+", "Redo"}));

  choose(window, "Edit", "Undo Install for Current User");
  EXPECT_TRUE(exists(documents() + "/beta.keylayout"));
  EXPECT_EQ(column(currentUser, nameColumn(currentUser)), QStringList{"Mine"});
  EXPECT_EQ(shownItems(window, edit), (QStringList{"Undo", "Redo Install for Current User+"}));

  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(exists(userLayouts() + "/beta.keylayout"));
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(exists(documents() + "/beta.keylayout"));
  EXPECT_FALSE(exists(userLayouts() + "/beta.keylayout"));
  EXPECT_EQ(column(uninstalled, nameColumn(uninstalled)), (QStringList{"a.b", "beta", "Extra"}));
}

TEST_F(CommandsWindowTest, AFailedMoveShowsTheAlertAndFolderEventsWaitUntilItIsDismissed) {
  writeFile(documents() + "/Mine.keylayout", "uninstalled");
  writeFile(userLayouts() + "/Mine.keylayout", "installed");
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  clickRow(uninstalled, 3);  // Mine

  QString text;
  QStringList buttons;
  QAccessible::Role role = QAccessible::NoRole;
  std::string mode;
  int rowsWhileShown = -1;
  whenAlertShows([&](QMessageBox* box) {
    text = box->text();
    for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
    role = QAccessible::queryAccessibleInterface(box)->role();
    mode = RunLoop::main().currentMode();
    EXPECT_EQ(box->parentWidget(), window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Another program adds a layout: the lists do not follow while the alert shows.
    writeFile(documents() + "/Added.keylayout");
    letFolderEventsArrive();
    rowsWhileShown = uninstalled->model()->rowCount();
    box->accept();
  });
  choose(window, "File", "Install for Current User");
  EXPECT_TRUE(text.contains("Mine.keylayout")) << text.toStdString();
  EXPECT_EQ(buttons, QStringList{"OK"});
  EXPECT_EQ(role, QAccessible::AlertMessage);
  EXPECT_EQ(mode, RunLoop::kModalPanelMode);
  EXPECT_EQ(rowsWhileShown, 4);
  EXPECT_EQ(readFile(documents() + "/Mine.keylayout"), "uninstalled");
  EXPECT_EQ(readFile(userLayouts() + "/Mine.keylayout"), "installed");

  const QStringList afterwards{"a.b", "Added", "beta", "Extra", "Mine"};
  EXPECT_TRUE(waitForFolderEvents([&] {
    return column(uninstalled, nameColumn(uninstalled)) == afterwards;
  })) << column(uninstalled, nameColumn(uninstalled)).join(", ").toStdString();
}

TEST_F(CommandsWindowTest, TheMovesOfOneEventAreOneUndoGroupAlsoAcrossAnAlert) {
  for (const char* name : {"One", "Two", "Three"}) {
    writeFile(documents() + "/" + name + ".keylayout");
  }
  writeFile(documents() + "/Mine.keylayout", "uninstalled");
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  QFViewController& moves = controller();
  auto move = [&](const std::string& name) {
    moves.moveFileFrom(Url::fileURLWithPath(documents() + "/" + name),
                       Url::fileURLWithPath(userLayouts() + "/" + name), "Drag and Drop",
                       moves.finishMoveCompletion());
  };
  bool alerted = false;
  QTimer::singleShot(0, [&] {  // one event that moves four items, one of which clashes
    move("One.keylayout");
    whenAlertShows([&](QMessageBox* box) {
      alerted = true;
      box->accept();
    });
    move("Mine.keylayout");
    move("Two.keylayout");
    move("Three.keylayout");
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return exists(userLayouts() + "/Three.keylayout"); }));
  EXPECT_TRUE(alerted);
  EXPECT_TRUE(exists(userLayouts() + "/One.keylayout"));
  EXPECT_TRUE(exists(userLayouts() + "/Three.keylayout"));

  window->activateWindow();  // the offscreen platform gives it back to no window
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  alerted = false;
  whenAlertShows([&](QMessageBox* box) {  // the clash, undone, clashes again
    alerted = true;
    box->accept();
  });
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(alerted);
  for (const char* name : {"One", "Two", "Three"}) {
    EXPECT_TRUE(exists(documents() + "/" + name + ".keylayout")) << name;
  }
  EXPECT_FALSE(window->window().undoManager().canUndo());
}

TEST_F(CommandsWindowTest, TwoEventsNeverShareAnUndoGroup) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  MarkMenu marks(window);
  auto& marker = marks.marker;
  // Two presses that Qt handles in one go, with no wait in between.
  QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(marker->marks, 2);
  window->window().undoManager().undo();
  EXPECT_EQ(marker->marks, 1);
}

TEST_F(CommandsWindowTest, AnItemThatValidationDisablesDoesNothingThroughItsShortcut) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  MarkMenu marks(window);
  auto& marker = marks.marker;
  QMenu* built = marks.built;
  built->popup(window->geometry().center());  // shown and closed while enabled
  ASSERT_TRUE(QTest::qWaitForWindowExposed(built));
  built->close();

  marker->enabled = false;
  QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(marker->marks, 0);
  marker->enabled = true;
  QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(marker->marks, 1);
}

TEST_F(CommandsWindowTest, WhileTheMenuBarHasTheKeysTheFirstResponderStays) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* allUsersWidget = tableWidget(window, controller().allUsersTable);
  writeFile(allUsers() + "/Shared.keylayout");
  controller().reloadTableData();
  clickRow(allUsersWidget, 0);
  ASSERT_EQ(window->window().firstResponder(), controller().allUsersTable.get());

  QTest::keyClick(window, Qt::Key_Alt);
  ASSERT_EQ(QApplication::focusWidget(), window->menuBar());
  EXPECT_EQ(window->window().firstResponder(), controller().allUsersTable.get());
  QMenu* file = menuNamed(window, "File");
  EXPECT_EQ(shownItems(window, file),
            (QStringList{"Install for All Users", "Install for Current User+", "Uninstall+",
                         "Choose Uninstalled Folder…+"}));
}

TEST_F(CommandsWindowTest, AContextMenuIsInTheAccessibleTreeAndItsItemsCanBeChosen) {
  qt::WindowWidget* window = launch();
  ASSERT_NE(window, nullptr);
  TableWidget* uninstalled = tableWidget(window, controller().uninstalledTable);
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_NE(application, nullptr);
  const int windows = application->childCount();

  QStringList items;
  bool closedWhenChosen = false;
  withContextMenu(uninstalled, 0, [&] {
    ASSERT_EQ(application->childCount(), windows + 1);
    QAccessibleInterface* menu = application->child(windows);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    EXPECT_EQ(application->indexOfChild(menu), windows);
    EXPECT_EQ(menu->parent()->object(), qApp);
    QAccessibleInterface* install = nullptr;
    for (int i = 0; i < menu->childCount(); ++i) {
      QAccessibleInterface* item = menu->child(i);
      items << item->text(QAccessible::Name);
      if (item->text(QAccessible::Name) == "Install for Current User") install = item;
    }
    ASSERT_NE(install, nullptr);
    ASSERT_NE(install->actionInterface(), nullptr);
    install->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    closedWhenChosen = QApplication::activePopupWidget() == nullptr;
  });
  EXPECT_EQ(items, (QStringList{"Install for All Users", "Install for Current User"}));
  EXPECT_TRUE(closedWhenChosen);
  EXPECT_TRUE(exists(userLayouts() + "/a.b.keylayout"));
  EXPECT_EQ(controller().uninstalledTable->clickedRow(), -1);
  EXPECT_EQ(application->childCount(), windows);
}
