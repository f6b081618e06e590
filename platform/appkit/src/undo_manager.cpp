// The undo manager; see undo_manager.h.
#include "platform/undo_manager.h"

namespace platform {

// Records messages into one open group and replays finished groups from one stack while collecting
// their reversals for the other. registerUndo() fills the open group, endEventGroup() moves it to
// the undo stack, and undo() and redo() both run replay(), which opens a group of its own. The
// state tells the two uses of the open group apart, and decides whether a registration clears the
// redo stack.
bool UndoManager::registerUndo(const std::shared_ptr<Object>& target, std::string selector,
                               Arguments arguments) {
  if (!target || !target->canPerform(selector, arguments)) return false;
  if (!open_) open_ = std::make_unique<Group>();
  open_->entries.push_back({target, std::move(selector), std::move(arguments)});
  if (state_ == State::Normal) redoStack_.clear();
  return true;
}

void UndoManager::endEventGroup() {
  // During a replay the open group belongs to replay(), which files it itself; closing it here
  // would put redo entries on the undo stack.
  if (state_ != State::Normal || !open_) return;
  if (!open_->entries.empty()) undoStack_.push_back(std::move(*open_));
  open_.reset();
}

void UndoManager::replay(std::vector<Group>& from, std::vector<Group>& to, State state) {
  // Files what the current event has recorded so far, so that an undo within the same event
  // reverses that first.
  endEventGroup();
  if (from.empty()) return;
  // Taken off its stack before any message is sent; what the targets register goes to the open
  // group and cannot disturb the loop below.
  Group group = std::move(from.back());
  from.pop_back();
  open_ = std::make_unique<Group>();
  open_->actionName = group.actionName;
  bool undoing = state == State::Undoing;
  notify(undoing ? Change::WillUndo : Change::WillRedo);
  state_ = state;
  // Messages recorded as A, B are sent as B, A. Their reversals are recorded in that order, so the
  // opposite replay sends A's before B's.
  for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry) {
    if (auto target = entry->target.lock()) target->perform(entry->selector, entry->arguments);
  }
  state_ = State::Normal;
  // When the messages registered nothing, no group is added and there is nothing to replay the
  // other way.
  if (!open_->entries.empty()) to.push_back(std::move(*open_));
  open_.reset();
  notify(undoing ? Change::DidUndo : Change::DidRedo);
}

void UndoManager::addChangeObserver(std::function<void(Change)> observer) {
  if (observer) observers_.push_back(std::move(observer));
}

void UndoManager::notify(Change change) {
  // A copy: an observer may add another while it is told.
  std::vector<std::function<void(Change)>> observers = observers_;
  for (const auto& observer : observers) observer(change);
}

void UndoManager::undo() { replay(undoStack_, redoStack_, State::Undoing); }

void UndoManager::redo() { replay(redoStack_, undoStack_, State::Redoing); }

bool UndoManager::canUndo() const {
  // An open group counts because undo() closes it first, but not during a replay, when it holds
  // the reversals.
  return !undoStack_.empty() || (open_ && !open_->entries.empty() && state_ == State::Normal);
}

void UndoManager::setActionName(std::string name) {
  if (open_) {
    open_->actionName = std::move(name);
  } else if (!undoStack_.empty()) {
    undoStack_.back().actionName = std::move(name);
  }
}

std::string UndoManager::undoActionName() const {
  if (open_ && state_ == State::Normal && !open_->entries.empty()) return open_->actionName;
  return undoStack_.empty() ? std::string() : undoStack_.back().actionName;
}

std::string UndoManager::redoActionName() const {
  return redoStack_.empty() ? std::string() : redoStack_.back().actionName;
}

std::string UndoManager::undoMenuItemTitle() const {
  std::string name = undoActionName();
  return name.empty() ? "Undo" : "Undo " + name;
}

std::string UndoManager::redoMenuItemTitle() const {
  std::string name = redoActionName();
  return name.empty() ? "Redo" : "Redo " + name;
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  open_.reset();
}

}  // namespace platform
