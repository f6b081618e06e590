// Privileged moves end to end: an ordinary user moves a layout into and out of a folder
// that only root may write, the move is refused, and the file mover, run with privileges
// raised for real, moves it. The raise asks no one: pkexec with a polkit rule that says
// yes to this user (on a system bus and polkitd started for the test), or sudo with a
// rule for exactly that command. These tests need root to make the user, the rules and
// the daemons, and remove them all afterwards; they skip when not root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "file_operations.h"
#include "platform/script_service.h"
#include "support/move_fixtures.h"
#include "testing/privileges.h"
#include "testing/tree.h"

using move_fixtures::describeCompletion;
using platform::ErrorPtr;
using platform::ScriptService;
using platform::Url;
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
