// Privileged moves end to end: an ordinary user moves a layout into and out of a folder
// that only root may write, the move is refused, and the file mover, run with privileges
// raised for real, moves it. The raise asks no one: pkexec with a polkit rule that says
// yes to this user (on a system bus and polkitd started for the test), or sudo with a
// rule for exactly that command. The window's command and its undo take the same road.
// These tests need root to make the user, the rules and the daemons, and remove them all
// afterwards; they skip when not root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "file_operations.h"
#include "platform/menu.h"
#include "platform/script_service.h"
#include "platform/user_defaults.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "support/move_fixtures.h"
#include "testing/privileges.h"
#include "testing/tree.h"

using move_fixtures::describeCompletion;
using platform::Application;
using platform::ErrorPtr;
using platform::Menu;
using platform::ScriptService;
using platform::TableView;
using platform::UndoManager;
using platform::Url;
using platform::Window;
using testing_support::describeTree;
using testing_support::TempDir;
using testing_support::ThrowawayUser;
using testing_support::writeFile;

namespace {

#define REQUIRE_ROOT()                                                                          \
  if (!testing_support::runningAsRoot())                                                        \
  GTEST_SKIP() << "skipped: a privileged move end to end needs root to make a throwaway user, " \
                  "its rules and the daemons"

// An uninstalled folder the user owns and a folder for all users that only root may
// write, with a collection whose name means something to the shell.
struct Folders {
  TempDir dir;
  std::string documents = dir / "Documents";
  std::string system = dir / "Library/Keyboard Layouts";
  std::string name = "it's a \"Set\" $(id) `x`; \\.bundle";
  explicit Folders(const ThrowawayUser& user) {
    chmod(dir.path().c_str(), 0755);
    writeFile(documents + "/" + name + "/Contents/Resources/A.keylayout", "A");
    for (const std::string& item :
         {documents, documents + "/" + name, documents + "/" + name + "/Contents",
          documents + "/" + name + "/Contents/Resources",
          documents + "/" + name + "/Contents/Resources/A.keylayout"}) {
      user.own(item);
    }
    testing_support::makeFolders(system);
  }
};

std::string moveAs(const ThrowawayUser& user, const std::string& from, const std::string& to) {
  return testing_support::runInChild(
             [&] {
               QFFileOperations::performMove(
                   Url::fileURLWithPath(from), Url::fileURLWithPath(to),
                   [](bool success, ErrorPtr error) {
                     std::printf("%s", describeCompletion(success, error).c_str());
                   });
               return 0;
             },
             user.asUser())
      .out;
}

// Moves the collection into the folder for all users and back, checking each time that
// the user's own move was refused and that the file mover moved the collection whole.
void installAndUninstall(const ThrowawayUser& user, Folders& folders) {
  std::string uninstalled = folders.documents + "/" + folders.name;
  std::string installed = folders.system + "/" + folders.name;
  std::string collection = describeTree(uninstalled);
  EXPECT_EQ(moveAs(user, uninstalled, installed), "true 513 platform.files");
  EXPECT_EQ(describeTree(installed), collection);
  EXPECT_FALSE(testing_support::exists(uninstalled));
  EXPECT_EQ(moveAs(user, installed, uninstalled), "true 513 platform.files");
  EXPECT_EQ(describeTree(uninstalled), collection);
  EXPECT_FALSE(testing_support::exists(installed));
}

#define REQUIRE_NO_SYSTEM_BUS()                                                             \
  if (testing_support::systemBusRuns())                                                     \
  GTEST_SKIP() << "skipped: this machine runs a system bus of its own, and the test needs " \
                  "one that it starts with its own polkit rules"

std::unique_ptr<testing_support::PolkitDaemons> startPolkit() {
  std::string whyNot;
  auto daemons = testing_support::PolkitDaemons::start(&whyNot);
  if (!daemons) ADD_FAILURE() << "cannot start the system bus and polkitd: " << whyNot;
  return daemons;
}

}  // namespace

// The package with the real file mover, a throwaway user with its folders, a polkit rule
// that answers `answer` to that user's pkexec of the shell, and the daemons that apply it.
struct PolkitScene {
  explicit PolkitScene(const char* answer)
      : folders(user), rule(user.name(), "/bin/sh", answer), daemons(startPolkit()) {
    package.installRealMover();
  }

  move_fixtures::TestPackage package;
  ThrowawayUser user;
  Folders folders;
  testing_support::PolkitRule rule;
  std::unique_ptr<testing_support::PolkitDaemons> daemons;
};

TEST(PrivilegedMoveEndToEnd, PkexecRunsTheMoverWithRightsTheUserLacks) {
  REQUIRE_ROOT();
  REQUIRE_NO_SYSTEM_BUS();
  PolkitScene scene("yes");
  if (!scene.daemons) return;
  installAndUninstall(scene.user, scene.folders);
}

TEST(PrivilegedMoveEndToEnd, RightsRefusedByPolkitMoveNothing) {
  REQUIRE_ROOT();
  REQUIRE_NO_SYSTEM_BUS();
  PolkitScene scene("no");
  if (!scene.daemons) return;
  Folders& folders = scene.folders;
  std::string uninstalled = folders.documents + "/" + folders.name;
  std::string before = describeTree(folders.dir.path());
  EXPECT_EQ(moveAs(scene.user, uninstalled, folders.system + "/" + folders.name),
            "true 513 platform.files");
  EXPECT_EQ(describeTree(folders.dir.path()), before);
}

TEST(PrivilegedMoveEndToEnd, SudoRunsExactlyTheMoveCommand) {
  REQUIRE_ROOT();
  move_fixtures::TestPackage package;
  package.installRealMover();
  ThrowawayUser user;
  Folders folders(user);
  // sudo matches the command's words as text; this name keeps to characters that its
  // rules take literally.
  std::string from = folders.documents + "/Plain.keylayout";
  std::string to = folders.system + "/Plain.keylayout";
  writeFile(from, "plain");
  user.own(from);
  testing_support::SudoRule rule(
      user.name(), "/bin/sh -c '" + package.moverPath() + "' '" + from + "' '" + to + "'");
  ScriptService::setPrivilegeRaiseForTesting({"/usr/bin/sudo", "-n"});
  EXPECT_EQ(moveAs(user, from, to), "true 513 platform.files");
  ScriptService::resetPrivilegeRaiseForTesting();
  EXPECT_EQ(testing_support::readFile(to), "plain");
  EXPECT_FALSE(testing_support::exists(from));
}

namespace {

// The window's commands, headless, in the scene above: the controller is made as root
// before the user's part runs in a child.
class PrivilegedCommandTest : public ControllerFixture {
 protected:
  // The names that the table shows, joined by ", ".
  std::string shown(TableView& table) {
    std::string names;
    for (long row = 0; row < table.numberOfRows(); ++row) {
      names += (row ? ", " : "") + table.objectValueForRow(nullptr, row).value_or("?");
    }
    return names;
  }
};

}  // namespace

TEST_F(PrivilegedCommandTest, InstallForAllUsersAndItsUndoRunTheMoverThroughPkexec) {
  REQUIRE_ROOT();
  REQUIRE_NO_SYSTEM_BUS();
  PolkitScene scene("yes");
  if (!scene.daemons) return;
  Folders& folders = scene.folders;
  // A name that the folder for all users holds already: refused as taken, which the
  // kernel tells before it looks at rights, so with an alert and no privileged run.
  writeFile(folders.documents + "/Clash.keylayout", "the user's");
  scene.user.own(folders.documents + "/Clash.keylayout");
  writeFile(folders.system + "/Clash.keylayout", "everyone's");
  QFKeyboardStorage::setSystemFolderForTesting(folders.system);
  platform::UserDefaults::standard().setObject(folders.documents, uninstalledFolderKey);
  auto controller = loadController();
  ASSERT_NE(controller, nullptr);
  std::string collection = describeTree(folders.documents + "/" + folders.name);
  std::shared_ptr<Menu> file = fileMenu();
  ASSERT_NE(file, nullptr);

  auto userPart = testing_support::runInChild(
      [&] {
        int alerts = 0;
        Application::shared().setErrorPresenterForTesting([&](const ErrorPtr&) { ++alerts; });
        Window& window = *interface_->windows[0];
        TableView& uninstalled = *controller->uninstalledTable;
        UndoManager& undo = window.undoManager();
        window.makeFirstResponder(&uninstalled);
        auto install = file->itemWithTag(2);
        for (long row : {1L, 0L}) {  // the collection, then the clashing name
          uninstalled.selectRowIndexes({row}, false);
          Menu::performActionForItem(install);
          endEvent();
        }
        std::printf("installed: %s\n", shown(*controller->allUsersTable).c_str());
        std::printf("%s\n", describeTree(folders.system + "/" + folders.name).c_str());
        undo.undo();  // the clash: refused again
        undo.undo();
        std::printf("undone: %s; %s\n", shown(uninstalled).c_str(),
                    undo.redoMenuItemTitle().c_str());
        std::printf("alerts: %d\n", alerts);
        return 0;
      },
      scene.user.asUser());
  EXPECT_EQ(userPart.status, 0) << userPart.err;
  const std::string name = folders.name.substr(0, folders.name.rfind('.'));
  EXPECT_EQ(userPart.out, "installed: Clash, " + name + "\n" + collection + "\n" +
                              "undone: Clash, " + name + "; Redo Install for All Users\n" +
                              "alerts: 2\n");
  EXPECT_EQ(describeTree(folders.documents + "/" + folders.name), collection);
  EXPECT_FALSE(testing_support::exists(folders.system + "/" + folders.name));
  EXPECT_EQ(testing_support::readFile(folders.documents + "/Clash.keylayout"), "the user's");
  EXPECT_EQ(testing_support::readFile(folders.system + "/Clash.keylayout"), "everyone's");
}
