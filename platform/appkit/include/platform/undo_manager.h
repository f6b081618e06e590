// The undo manager: records messages that reverse what the user did, grouped by user
// event, and sends them again on undo and redo.
//
// An entry names its target (not owned, as on the platform), a selector text and the
// arguments, which the entry owns. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace platform {

class UndoManager {
 public:
  // Records `selector` with `arguments` to be sent to `target` on undo. While undoing it
  // becomes part of the redo group; while redoing, of the next undo group; at other times
  // it joins the group of the current event (opening one) and clears the redo stack.
  // False, and nothing recorded, when `target` would not perform the message with these
  // arguments (no such method, or arguments of other types), so that a wrong registration
  // fails where it is made instead of giving an undo that does nothing.
  bool registerUndo(const std::shared_ptr<Object>& target, std::string selector,
                    Arguments arguments);

  // Closes the group of the current event; the backend calls it when a pass of the run
  // loop ends. An empty group is dropped.
  void endEventGroup();

  // Sends the messages of the last group in reverse order of registration; what they
  // register becomes the redo group under the same action name. Nothing when there is
  // nothing to undo. An entry whose target is gone is skipped.
  void undo();
  // The same for the last redo group; what it registers becomes the next undo group.
  void redo();

  bool canUndo() const;
  bool canRedo() const { return !redoStack_.empty(); }
  bool isUndoing() const { return state_ == State::Undoing; }
  bool isRedoing() const { return state_ == State::Redoing; }

  // Names the group being recorded (or, with none open, the last undo group).
  void setActionName(std::string name);
  std::string undoActionName() const;
  std::string redoActionName() const;
  // "Undo <name>", or "Undo" for a group without a name; the same for "Redo".
  std::string undoMenuItemTitle() const;
  std::string redoMenuItemTitle() const;

  void removeAllActions();

  // What observers hear, right before and right after each undo and redo that has a
  // group to send (the platform posts these as notifications).
  enum class Change { WillUndo, DidUndo, WillRedo, DidRedo };
  // Adds `observer` for the life of the manager; called on the main thread.
  void addChangeObserver(std::function<void(Change)> observer);

 private:
  struct Entry {
    std::weak_ptr<Object> target;
    std::string selector;
    Arguments arguments;
  };
  struct Group {
    std::vector<Entry> entries;
    std::string actionName;
  };
  enum class State { Normal, Undoing, Redoing };

  void replay(std::vector<Group>& from, std::vector<Group>& to, State state);
  void notify(Change change);

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  std::unique_ptr<Group> open_;  // the group being recorded, if any
  State state_ = State::Normal;
  std::vector<std::function<void(Change)>> observers_;
};

}  // namespace platform
