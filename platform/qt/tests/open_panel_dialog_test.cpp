// The open panel's real dialog under Qt's offscreen platform, opened from the File menu of
// the launched application over a temporary home: where it opens, what it offers, and how
// a typed folder, Cancel and a name that is not UTF-8 reach the controller. The main run
// loop runs on a ManualClock, so the folder events' latency passes without waiting.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "keyboard_storage.h"
#include "open_panel_dialog.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/process_info.h"
#include "platform/run_loop.h"
#include "platform/user_defaults.h"
#include "qt_application.h"
#include "run_loop_host.h"
#include "table_widget.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "window_fixture.h"
#include "window_widget.h"

using namespace platform;
using testing_support::makeFolders;
using testing_support::writeFile;

namespace {

constexpr const char* kMessage = "Select the folder where uninstalled keyboard layouts are kept";

class OpenPanelDialogTest : public window_fixture::LaunchFixture {
 protected:
  OpenPanelDialogTest() {
    RunLoop::main().setClock(clock);
    writeFile(documents() + "/Doc.keylayout");
  }
  ~OpenPanelDialogTest() override {
    application_.reset();
    RunLoop::main().setClock(nullptr);
  }

  void launch() {
    qt::hostMainRunLoop();
    window = LaunchFixture::launch();
    ASSERT_NE(window, nullptr);
  }

  // Chooses File ▸ Choose Uninstalled Folder… and gives the dialog it opened.
  QFileDialog* chooseFolder() {
    QMenu* file = menuNamed(window, "File");
    QAction* item = file ? actionNamed(file, "Choose Uninstalled Folder…") : nullptr;
    EXPECT_NE(item, nullptr);
    if (item == nullptr) return nullptr;
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+O"));
    item->trigger();
    auto* dialog = window->findChild<QFileDialog*>();
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
  }

  // Clicks the button that confirms Qt's dialog.
  static void clickChoose(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton);
  }

  // Lets Qt deliver what is pending: the dialog's deletion, the run loop's sources.
  static void processEvents() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QFViewController& controller() {
    return dynamic_cast<QFViewController&>(*window->window().contentViewController());
  }
  int uninstalledRows() {
    return window->widgetForTable(controller().uninstalledTable.get())->model()->rowCount();
  }
  std::string uninstalledPath() {
    return QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->folderURL.path();
  }
  std::optional<std::string> stored() {
    return UserDefaults::standard().stringForKey(uninstalledFolderKey);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  qt::WindowWidget* window = nullptr;
};

TEST_F(OpenPanelDialogTest, OpensOnTheWindowInTheUninstalledFolderWhileTheListsGoOn) {
  launch();
  QFileDialog* dialog = chooseFolder();
  ASSERT_NE(dialog, nullptr);
  if (!dialog->layout()) GTEST_SKIP() << "the desktop's own chooser is in use";
  EXPECT_EQ(dialog->parentWidget(), window);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_EQ(dialog->directory().absolutePath(), qt::qtPath(documents()));
  auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
  ASSERT_NE(newFolder, nullptr);
  EXPECT_TRUE(newFolder->isVisible() && newFolder->isEnabled());
  auto* message = dialog->findChild<QLabel*>("panelMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), kMessage);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(message)->text(QAccessible::Name), kMessage);
  EXPECT_LT(message->mapTo(dialog, QPoint()).y(), newFolder->mapTo(dialog, QPoint()).y());

  // No nested loop runs: the folder events still reach the lists in the default mode.
  EXPECT_EQ(RunLoop::main().currentMode(), RunLoop::kDefaultMode);
  writeFile(documents() + "/Late.keylayout");
  // The latency runs from when the run loop reads the kernel's event, which may take a
  // moment under load: the clock moves on until the list has the new layout.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    clock->advance(std::chrono::seconds(2));
    RunLoop::main().wakeUp();
    processEvents();
    return uninstalledRows() == 2;
  }));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(OpenPanelDialogTest, TypedFolderBecomesTheUninstalledFolder) {
  writeFile(documents() + "/Chosen/A.keylayout");
  writeFile(documents() + "/Chosen/B.keylayout");
  launch();
  QFileDialog* dialog = chooseFolder();
  ASSERT_NE(dialog, nullptr);
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (!name) GTEST_SKIP() << "the desktop's own chooser is in use";
  QTest::keyClicks(name, "Chosen");
  if (name->completer() && name->completer()->popup()->isVisible()) {
    name->completer()->popup()->hide();
  }
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(uninstalledPath(), documents() + "/Chosen");
  EXPECT_EQ(stored(), documents() + "/Chosen");
  EXPECT_EQ(uninstalledRows(), 2);
  processEvents();
  EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr) << "the dialog is gone";

  dialog = chooseFolder();  // opens in the new folder the next time
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->directory().absolutePath(), qt::qtPath(documents() + "/Chosen"));
}

TEST_F(OpenPanelDialogTest, EscapeChangesNothing) {
  writeFile(documents() + "/Chosen/A.keylayout");
  launch();
  QFileDialog* dialog = chooseFolder();
  ASSERT_NE(dialog, nullptr);
  dialog->selectFile(qt::qtPath(documents() + "/Chosen"));
  QTest::keyClick(dialog, Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr);
  EXPECT_EQ(uninstalledPath(), documents());
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(uninstalledRows(), 1);
}

// Where Qt's own dialog cannot show the folder in use (a name that is not UTF-8, a folder
// gone or a file in its place), it opens in the nearest folder that it can show: not in
// whatever folder the process runs in, which a Return would then choose.
TEST_F(OpenPanelDialogTest, FolderThatCannotBeShownOpensItsNearestShowableFolder) {
  struct Case {
    const char* name;
    std::string current;
    std::string opens;
  };
  // Each case opens elsewhere: Qt's dialog may fall back on the folder it showed last.
  const std::string home = home_.home();
  const Case cases[] = {
      {"a name that is not UTF-8", documents() + "/bad\xFF\xFE/inside", documents()},
      {"a folder that is gone", home + "/Kept/gone", home + "/Kept"},
      {"a folder that is gone, inside one gone too", home + "/gone/deeper", home},
      {"a file", documents() + "/Set/Doc.keylayout", documents() + "/Set"},
  };
  makeFolders(documents() + "/bad\xFF\xFE/inside");
  makeFolders(home + "/Kept");
  writeFile(documents() + "/Set/Doc.keylayout");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    application_.reset();
    QFKeyboardStorage::resetSharedForTesting();
    UserDefaults::standard().setObject(c.current, uninstalledFolderKey);
    launch();
    ASSERT_EQ(uninstalledPath(), c.current);
    QFileDialog* dialog = chooseFolder();
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name) GTEST_SKIP() << "the desktop's own chooser is in use";
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), c.opens);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(uninstalledPath(), c.opens) << "Return chooses the folder shown";
  }
}

TEST_F(OpenPanelDialogTest, NewFolderMadeInTheDialogCanBeChosen) {
  makeFolders(documents() + "/Older");
  launch();
  QFileDialog* dialog = chooseFolder();
  ASSERT_NE(dialog, nullptr);
  auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
  auto* list = dialog->findChild<QAbstractItemView*>("listView");
  if (!newFolder || !list) GTEST_SKIP() << "the desktop's own chooser is in use";
  // A user clicks once the folder's contents show. Qt's folder model reads them in a thread
  // of its own, and a listing that arrives after the new folder was made takes its row
  // away again, with the editor of its name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 1; }));
  QTest::mouseClick(newFolder, Qt::LeftButton);
  // The dialog's folder model reads the disk in a thread of its own, so the new folder's
  // row, and its name's editor in the list, may come a moment later.
  QLineEdit* editor = nullptr;
  bool editing = QTest::qWaitFor([&] {
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QWidget* viewport = editor ? editor->parentWidget() : nullptr;
    return viewport && qobject_cast<QAbstractItemView*>(viewport->parentWidget());
  });
  ASSERT_TRUE(editing) << "the new folder's name is being edited";
  editor->selectAll();
  QTest::keyClicks(editor, "Made");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing_support::exists(documents() + "/Made"); }));
  clickChoose(dialog);
  EXPECT_EQ(uninstalledPath(), documents() + "/Made");
  EXPECT_EQ(uninstalledRows(), 0);
}

TEST_F(OpenPanelDialogTest, DialogGoneUnansweredChangesNothing) {
  launch();
  ASSERT_NE(chooseFolder(), nullptr);
  application_.reset();  // the window and its dialog go
  EXPECT_EQ(uninstalledPath(), documents());
  EXPECT_EQ(stored(), std::nullopt);
}

// What a chooser answers, as the panel's URL: the exact bytes of the path, also those that
// a desktop's chooser passes percent-encoded because they are not UTF-8.
TEST(OpenPanelURLs, ChosenURLKeepsThePathsBytes) {
  struct Case {
    const char* name;
    QUrl url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"text", QUrl::fromLocalFile(QString::fromUtf8("/a/caf\xC3\xA9 #?%/two\nlines")),
       "/a/caf\xC3\xA9 #?%/two\nlines"},
      {"bytes that are not UTF-8", QUrl::fromEncoded("file:///a/bad%FF%FE/x"), "/a/bad\xFF\xFE/x"},
      {"a trailing slash", QUrl::fromEncoded("file:///a/b/"), "/a/b"},
      {"not a local file", QUrl("https://example.org/a"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Url> url = qt::chosenFileURL(c.url);
    ASSERT_EQ(url.has_value(), c.path.has_value());
    if (url) {
      EXPECT_EQ(url->path(), *c.path);
    }
  }
}

}  // namespace
