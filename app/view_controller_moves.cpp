// The undoable move through which every layout changes folders, and the controller's
// completion for it: the reverse move goes to the window's undo manager before the move
// runs, so that undo and redo send the same message again with the same completion.
#include "file_operations.h"
#include "platform/application.h"
#include "platform/undo_manager.h"
#include "view_controller.h"

void QFViewController::registerMoveMethods() {
  registerTypedMethod<platform::Url, platform::Url, std::string, platform::Completion>(
      moveFileSelector,
      [this](const platform::Url& from, const platform::Url& to, const std::string& undoName,
             const platform::Completion& completion) {
        moveFileFrom(from, to, undoName, completion);
      });
}

void QFViewController::moveFileFrom(const platform::Url& from, const platform::Url& to,
                                    const std::string& undoName,
                                    const platform::Completion& completion) {
  if (platform::UndoManager* undo = undoManager()) {
    holdReloadsDuringReplays(*undo);
    // The reverse move, registered whatever becomes of this one.
    undo->registerUndo(shared_from_this(), moveFileSelector, {to, from, undoName, completion});
    if (!undo->isUndoing() && !undo->isRedoing()) undo->setActionName(undoName);
  }
  QFFileOperations::performMove(from, to, completion.function());
}

void QFViewController::finishMove(bool success, const platform::ErrorPtr& error) {
  if (success) {
    reloadTableData();
    return;
  }
  // The move operation never fails without an error; should one come, there is nothing
  // to tell the user beyond what the lists show.
  if (!error) return;
  makeWaitingReload();  // the alert shows the lists as they stand
  platform::Application::shared().presentError(error);
}

platform::Completion QFViewController::finishMoveCompletion() {
  auto controller = std::static_pointer_cast<QFViewController>(shared_from_this());
  return platform::Completion([controller](bool success, platform::ErrorPtr error) {
    controller->finishMove(success, error);
  });
}

void QFViewController::holdReloadsDuringReplays(platform::UndoManager& undo) {
  if (observedUndoManager_ == &undo) return;
  observedUndoManager_ = &undo;
  // The manager may outlive the controller: the observer holds it weakly.
  std::weak_ptr<QFViewController> weak =
      std::static_pointer_cast<QFViewController>(shared_from_this());
  auto wasHolding = std::make_shared<bool>(false);
  undo.addChangeObserver([weak, wasHolding](platform::UndoManager::Change change) {
    auto controller = weak.lock();
    if (!controller) return;
    using Change = platform::UndoManager::Change;
    if (change == Change::WillUndo || change == Change::WillRedo) {
      *wasHolding = controller->holdReloads();
    } else {
      controller->releaseReloads(*wasHolding);
    }
  });
}
