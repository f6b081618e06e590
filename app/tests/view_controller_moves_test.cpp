// The undoable move over real folders: the reverse move recorded before the move, sent
// again on undo and redo with the very same completion, and the action name left alone
// while undoing and redoing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/application.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using testing_support::exists;
using testing_support::writeFile;

namespace {

class MoveTest : public ControllerFixture {};

}  // namespace

TEST_F(MoveTest, UndoAndRedoSendTheSameMoveWithTheSameCompletion) {
  writeFile(documents() + "/German.keylayout", "de");
  auto controller = loadController();
  ASSERT_NE(controller, nullptr);
  UndoManager& undo = interface_->windows[0]->undoManager();

  std::vector<bool> outcomes;
  // Adds one entry per run, so the move, its undo and its redo should leave three; a lost
  // completion would leave fewer, and a failed move a false.
  Completion completion([&](bool success, ErrorPtr) { outcomes.push_back(success); });
  Url from = Url::fileURLWithPath(documents() + "/German.keylayout");
  Url to = Url::fileURLWithPath(userLayouts() + "/German.keylayout");
  controller->moveFileFrom(from, to, "Install for Current User", completion);
  // Ends by hand the group that holds the recorded move, so that the undo below takes it back as
  // one step.
  undo.endEventGroup();
  EXPECT_TRUE(exists(to.path()));
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Install for Current User");

  undo.undo();
  EXPECT_TRUE(exists(from.path()));
  EXPECT_FALSE(exists(to.path()));
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Install for Current User");
  undo.redo();
  EXPECT_TRUE(exists(to.path()));
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Install for Current User");
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true}));
}

TEST_F(MoveTest, TheMoveMessageTakesExactlyItsFourArgumentTypes) {
  auto controller = loadController();
  ASSERT_NE(controller, nullptr);
  Url url = Url::fileURLWithPath("/x");
  Completion completion;
  // The accepted list comes first, as the yardstick for the wrong ones: without it, a check that
  // refused everything would pass.
  EXPECT_TRUE(controller->canPerform(moveFileSelector, {url, url, std::string("n"), completion}));
  // Each list departs from the accepted one in one way: a literal for the name, the bare function
  // type for the completion, no completion, a path string for the first URL.
  const Arguments wrong[] = {
      {url, url, "literal", completion},
      {url, url, std::string("n"), Completion::Function()},
      {url, url, std::string("n")},
      {url.path(), url, std::string("n"), completion},
  };
  for (const Arguments& arguments : wrong) {
    EXPECT_FALSE(controller->canPerform(moveFileSelector, arguments));
    // Registering refuses the same lists, so a mismatch shows when the undo is recorded, not when
    // it is sent.
    EXPECT_FALSE(interface_->windows[0]->undoManager().registerUndo(controller, moveFileSelector,
                                                                    arguments));
  }
}
