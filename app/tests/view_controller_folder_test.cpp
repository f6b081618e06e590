// Choosing the uninstalled folder, headless: the open panel is answered in advance through
// its test answer (the real dialog is tested with the Qt backend), over real folders in a
// temporary home, with real inotify under a ManualClock on the main run loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/event_stream.h"
#include "platform/menu.h"
#include "platform/open_panel.h"
#include "platform/run_loop.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using namespace std::chrono_literals;
using testing_support::makeFolders;
using testing_support::writeFile;

namespace {

class FolderChoiceTest : public ClockedControllerFixture {
 protected:
  FolderChoiceTest() { writeFile(documents() + "/Doc.keylayout"); }
  ~FolderChoiceTest() override {
    OpenPanel::setAnswererForTesting(nullptr);
    pass();
  }

  // Loads the window and puts it on screen, with the focus on the uninstalled list.
  void show() {
    controller = loadController();
    ASSERT_NE(controller, nullptr);
    window().makeKeyAndOrderFront();
    window().makeFirstResponder(controller->uninstalledTable.get());
    controller->uninstalledTable->setObserver(&reloads);
  }
  Window& window() { return *interface_->windows.at(0); }

  // Every panel from now on gets `answer`; the panels shown are kept in `panels`.
  void answerWith(long response, std::optional<std::string> path) {
    OpenPanel::setAnswererForTesting([this, response, path](const OpenPanel& panel) {
      panels.push_back(&panel);
      directories.push_back(panel.directoryURL() ? panel.directoryURL()->path() : "none");
      OpenPanelAnswer answer;
      answer.response = response;
      if (path) answer.url = Url::fileURLWithPath(*path, true);
      return answer;
    });
  }

  std::vector<std::string> uninstalledNames() { return shownNames(*controller->uninstalledTable); }
  std::string uninstalledPath() {
    return QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->folderURL.path();
  }
  std::optional<std::string> stored() {
    return UserDefaults::standard().stringForKey(uninstalledFolderKey);
  }

  ReloadCounter reloads;
  std::vector<const OpenPanel*> panels;
  std::vector<std::string> directories;
};

TEST_F(FolderChoiceTest, PanelAsksForAFolderAndOpensInTheCurrentOne) {
  const std::string chosen = home_.home() + "/Chosen";
  makeFolders(chosen);
  show();
  bool checked = false;
  OpenPanel::setAnswererForTesting([&](const OpenPanel& panel) {
    EXPECT_TRUE(panel.canChooseDirectories());
    EXPECT_FALSE(panel.canChooseFiles());
    EXPECT_TRUE(panel.canCreateDirectories());
    EXPECT_FALSE(panel.allowsMultipleSelection());
    EXPECT_EQ(panel.message(), "Select the folder where uninstalled keyboard layouts are kept");
    checked = true;
    return OpenPanelAnswer{kModalResponseCancel, std::nullopt};
  });
  controller->selectFolderWithSender(nullptr);
  pass();
  EXPECT_TRUE(checked);

  answerWith(kModalResponseCancel, std::nullopt);
  controller->selectFolderWithSender(nullptr);
  controller->selectFolderWithSender(nullptr);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_NE(panels[0], panels[1]) << "a fresh panel for every call";
  pass();

  directories.clear();
  answerWith(kModalResponseOK, chosen);
  controller->selectFolderWithSender(nullptr);
  pass();
  controller->selectFolderWithSender(nullptr);
  pass();
  EXPECT_EQ(directories, (std::vector<std::string>{documents(), chosen}));
}

// What the completion does with each answer: a confirmed folder becomes the uninstalled
// folder, is stored, watched by a new running stream and listed; anything else changes
// nothing.
TEST_F(FolderChoiceTest, AnswersOfThePanel) {
  const std::string home = home_.home();
  writeFile(home + "/Chosen/A.keylayout");
  writeFile(home + "/Chosen/B.bundle/Contents/Info");
  makeFolders(home + "/Made");
  writeFile(home + "/plain.txt");
  struct Case {
    const char* name;
    long response;
    std::optional<std::string> chosen;
    bool changes;
    std::vector<std::string> listed;  // the uninstalled list afterwards
  };
  const Case cases[] = {
      {"a folder with layouts", kModalResponseOK, home + "/Chosen", true, {"A", "B"}},
      {"a new, empty folder", kModalResponseOK, home + "/Made", true, {}},
      {"the folder in use: scanned again", kModalResponseOK, documents(), true, {"Doc", "Late"}},
      {"a folder that does not exist", kModalResponseOK, home + "/Missing", true, {}},
      {"a file", kModalResponseOK, home + "/plain.txt", true, {}},
      {"Cancel", kModalResponseCancel, home + "/Chosen", false, {"Doc"}},
      {"OK without a folder", kModalResponseOK, std::nullopt, false, {"Doc"}},
      {"another response", -1001, home + "/Chosen", false, {"Doc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFKeyboardStorage::resetSharedForTesting();
    UserDefaults::resetStandardForTesting();
    unlink((home_.configFolder() + "/org.tolvane.Quillfold.conf").c_str());
    unlink((documents() + "/Late.keylayout").c_str());
    show();
    std::shared_ptr<EventStream> before = controller->eventStream;
    ASSERT_NE(before, nullptr);
    writeFile(documents() + "/Late.keylayout");  // not yet seen by the list
    reloads.reloads = 0;
    answerWith(c.response, c.chosen);

    controller->selectFolderWithSender(nullptr);
    EXPECT_EQ(uninstalledPath(), documents()) << "changed before the answer came";
    pass();
    if (c.changes) {
      EXPECT_EQ(uninstalledPath(), *c.chosen);
      EXPECT_EQ(stored(), *c.chosen);
      EXPECT_NE(controller->eventStream, before) << "the stream is built anew";
      ASSERT_NE(controller->eventStream, nullptr);
      EXPECT_TRUE(controller->eventStream->isStarted());
      EXPECT_EQ(controller->eventStream->pathsToWatch().front(), *c.chosen);
      EXPECT_EQ(reloads.reloads, 1);
    } else {
      EXPECT_EQ(uninstalledPath(), documents());
      EXPECT_EQ(stored(), std::nullopt);
      EXPECT_EQ(controller->eventStream, before);
      EXPECT_TRUE(before->isStarted());
      EXPECT_EQ(reloads.reloads, 0);
    }
    EXPECT_EQ(uninstalledNames(), c.listed);
  }
}

// The all-users folder is accepted as any folder: its layouts are then listed twice.
TEST_F(FolderChoiceTest, AllUsersFolderCanBeChosen) {
  useTemporaryAllUsersFolder();
  writeFile(allUsers() + "/Everyone.keylayout");
  show();
  answerWith(kModalResponseOK, allUsers());
  controller->selectFolderWithSender(nullptr);
  pass();
  auto storage = QFKeyboardStorage::keyboardStorage();
  EXPECT_EQ(uninstalledPath(), allUsers());
  EXPECT_EQ(stored(), allUsers());
  ASSERT_EQ(storage->systemKeyboards->collection.size(), 1u);
  EXPECT_EQ(controller->uninstalledTable->numberOfRows(),
            static_cast<long>(storage->systemKeyboards->collection.size()));
}

TEST_F(FolderChoiceTest, TheFileMenuItemChoosesAFolder) {
  const std::string chosen = home_.home() + "/Chosen";
  writeFile(chosen + "/A.keylayout");
  show();
  std::shared_ptr<MenuItem> item = fileMenu()->itemWithTag(4);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->action(), "selectFolderWithSender:");
  answerWith(kModalResponseOK, chosen);
  EXPECT_TRUE(Menu::performActionForItem(item));
  pass();
  EXPECT_EQ(uninstalledNames(), std::vector<std::string>{"A"});
}

// Names as the file system has them: line breaks and bytes that are not UTF-8 are stored
// and found again at the next start, byte for byte.
TEST_F(FolderChoiceTest, ChosenPathIsFoundAgainAtTheNextStart) {
  const std::string names[] = {"two\nlines", "bad\xFF\xFE bytes", "caf\xC3\xA9 ~ #;=\"x\""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string chosen = home_.home() + "/" + name;
    writeFile(chosen + "/Here.keylayout");
    show();
    answerWith(kModalResponseOK, chosen);
    controller->selectFolderWithSender(nullptr);
    pass();
    EXPECT_EQ(uninstalledNames(), std::vector<std::string>{"Here"});

    // The next start: a fresh store read from the file, a fresh storage.
    controller.reset();
    interface_.reset();
    UserDefaults::resetStandardForTesting();
    QFKeyboardStorage::resetSharedForTesting();
    EXPECT_EQ(uninstalledPath(), chosen);
    EXPECT_EQ(QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->collection.size(), 1u);
  }
}

// The new folder is watched: deleted, its list empties; made again, the list follows it.
TEST_F(FolderChoiceTest, ChosenFolderIsFollowedWhenDeletedAndMadeAgain) {
  const std::string chosen = home_.home() + "/Chosen";
  writeFile(chosen + "/A.keylayout");
  show();
  answerWith(kModalResponseOK, chosen);
  controller->selectFolderWithSender(nullptr);
  pass();
  EXPECT_EQ(uninstalledNames(), std::vector<std::string>{"A"});

  writeFile(documents() + "/InTheOldFolder.keylayout");
  testing_support::removeTree(chosen);
  settle();
  EXPECT_EQ(uninstalledNames(), std::vector<std::string>{});
  writeFile(chosen + "/Back.keylayout");
  settle();
  EXPECT_EQ(uninstalledNames(), std::vector<std::string>{"Back"});
}

// The completion holds the panel and the controller while the sheet shows, and both go
// once it has run.
TEST_F(FolderChoiceTest, SheetKeepsTheControllerAliveUntilItsAnswer) {
  const std::string chosen = home_.home() + "/Chosen";
  makeFolders(chosen);
  show();
  std::weak_ptr<QFViewController> weak = controller;
  answerWith(kModalResponseOK, chosen);
  controller->selectFolderWithSender(nullptr);
  window().setContentViewController(nullptr);
  interface_.reset();
  controller.reset();
  EXPECT_FALSE(weak.expired()) << "held by the panel's completion";
  pass();
  EXPECT_EQ(uninstalledPath(), chosen);
  EXPECT_TRUE(weak.expired()) << "released with the completion";
}

TEST_F(FolderChoiceTest, ViewInNoWindowShowsNothingAndChangesNothing) {
  controller = QFViewController::initWithNibName(std::nullopt, nullptr);
  ASSERT_NE(controller, nullptr);
  controller->view();
  answerWith(kModalResponseOK, home_.home());
  controller->selectFolderWithSender(nullptr);
  pass();
  EXPECT_TRUE(panels.empty());
  EXPECT_EQ(uninstalledPath(), documents());
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
