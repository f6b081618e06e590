// The undo manager's stacks, grouping by event and action names.
#include "platform/undo_manager.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records "set:" calls and registers the reverse, as an undoable setter does.
class Value : public Object {
 public:
  explicit Value(UndoManager& undo) : undo_(undo) {
    registerTypedMethod<int>("set:", [this](int value) { set(value); });
  }
  // The old value is registered before it is overwritten. Going from 0 to 1 records "set:" with 0;
  // undoing calls set(0), which in turn records 1, and that entry becomes the redo.
  // shared_from_this() needs a Value owned by a shared_ptr, hence make_shared in the tests.
  void set(int value) {
    EXPECT_TRUE(undo_.registerUndo(shared_from_this(), "set:", {current}));
    current = value;
  }
  int current = 0;

 private:
  UndoManager& undo_;
};

}  // namespace

TEST(UndoManagerTest, UndoAndRedoSendTheMessagesAgain) {
  UndoManager undo;
  auto value = std::make_shared<Value>(undo);
  value->set(1);
  undo.setActionName("One");
  // Closes the first group, so that the next change can be undone on its own under its own name.
  undo.endEventGroup();
  value->set(2);
  undo.setActionName("Two");
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Two");

  undo.undo();  // closes the open group first
  EXPECT_EQ(value->current, 1);
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Two");
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo One");
  undo.redo();
  EXPECT_EQ(value->current, 2);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Two");
  EXPECT_FALSE(undo.canRedo());
  undo.undo();
  undo.undo();
  EXPECT_EQ(value->current, 0);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo One");
  undo.undo();  // nothing left: no change
  EXPECT_EQ(value->current, 0);
}

TEST(UndoManagerTest, OneEventIsOneGroup) {
  UndoManager undo;
  auto value = std::make_shared<Value>(undo);
  value->set(1);
  // The group now holds 0 and then 1. Undo replays it backwards, set(1) and then set(0), and ends
  // at 0; replayed forwards it would end at 1. The redo entries recorded meanwhile are reversed in
  // the same way and end at 2.
  value->set(2);
  undo.endEventGroup();
  undo.undo();
  EXPECT_EQ(value->current, 0);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
  undo.redo();
  EXPECT_EQ(value->current, 2);
}

TEST(UndoManagerTest, NewActionClearsRedoAndStateIsVisibleWhileReplaying) {
  UndoManager undo;
  auto value = std::make_shared<Value>(undo);
  value->set(1);
  undo.endEventGroup();
  undo.undo();
  EXPECT_TRUE(undo.canRedo());
  value->set(3);
  EXPECT_FALSE(undo.canRedo());

  struct Probe : Object {
    explicit Probe(UndoManager& manager) {
      registerMethod("look:", [this, &manager](const Arguments&) {
        seen.push_back(manager.isUndoing() ? "undoing" : manager.isRedoing() ? "redoing" : "none");
        // Registering during an undo fills the redo stack, and during a redo the undo stack. That
        // is why redo() finds an entry below and canUndo() holds at the end.
        manager.registerUndo(shared_from_this(), "look:", {});
      });
    }
    std::vector<std::string> seen;
  };
  // A separate manager, because `undo` still holds the group from set(3).
  UndoManager other;
  auto probe = std::make_shared<Probe>(other);
  other.registerUndo(probe, "look:", {});
  other.undo();
  other.redo();
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"undoing", "redoing"}));
  EXPECT_TRUE(other.canUndo());
}

TEST(UndoManagerTest, EntriesOfAGoneTargetAreSkipped) {
  UndoManager undo;
  {
    // The block drops the only shared_ptr the test holds, so the target is gone unless the manager
    // keeps it alive.
    auto value = std::make_shared<Value>(undo);
    value->set(1);
  }
  undo.endEventGroup();
  undo.undo();  // must not crash
  // Nothing was replayed, so no reverse message was registered either.
  EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, AMessageTheTargetWouldRefuseIsNotRecorded) {
  UndoManager undo;
  auto value = std::make_shared<Value>(undo);
  // No argument, a long instead of an int, one argument too many, and a string. The long is
  // refused as well: types must match exactly, without conversion.
  const Arguments wrong[] = {{}, {1L}, {1, 2}, {std::string("1")}};
  for (const Arguments& arguments : wrong) {
    EXPECT_FALSE(undo.registerUndo(value, "set:", arguments));
  }
  EXPECT_FALSE(undo.registerUndo(value, "unknown:", {1}));
  // Refused messages must not leave an empty group behind that could be undone.
  EXPECT_FALSE(undo.canUndo());
}
