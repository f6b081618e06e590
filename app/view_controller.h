// The controller of the main window's view: its three lists (the uninstalled layouts,
// those installed for all users and those installed for the current user), which it
// feeds as their data source and delegate, and the folder-event stream that keeps them
// current.
//
// Its operations live in several files by concern: set-up and the table-to-folder mapping
// (view_controller.cpp), rows and cells (view_controller_data.cpp), the monitoring of the
// folders (view_controller_monitoring.cpp), the undoable move (view_controller_moves.cpp),
// the layout commands with their menu validation (view_controller_commands.cpp), the
// choice of the uninstalled folder (view_controller_folder.cpp) and drag and drop
// (view_controller_drag.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "keyboard_storage.h"
#include "platform/completion.h"
#include "platform/dragging.h"
#include "platform/error.h"
#include "platform/menu.h"
#include "platform/table_view.h"
#include "platform/view_controller.h"

namespace platform {
class Bundle;
class EventStream;
}  // namespace platform

// The identifiers of the two columns and their cell views, and the application's image of
// a single layout.
inline constexpr const char* layoutColumnID = "KeyboardLayout";
inline constexpr const char* kindColumnID = "Kind";
inline constexpr const char* keyboardImageName = "Keyboard";
// The message that the undo manager records for a move and sends again on undo and redo.
inline constexpr const char* moveFileSelector = "moveFileFrom:to:undoName:completion:";

class QFViewController : public platform::ViewController,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public platform::MenuItemValidation {
 public:
  // The initialiser that the main interface file uses: null when the base initialiser
  // fails. No folder is read and no stream is made.
  static std::shared_ptr<QFViewController> initWithCoder(const platform::Coder& coder);
  // The initialiser for code: the same, with a nib name (or none) and a bundle (or none).
  static std::shared_ptr<QFViewController> initWithNibName(std::optional<std::string> nibName,
                                                           const platform::Bundle* bundle);
  ~QFViewController() override;

  // Registers the three tables for dropped URLs and as sources of moves to other
  // applications, then sets up the folder monitoring.
  void viewDidLoad() override;
  void viewWillAppear() override;
  void viewDidDisappear() override;

  // Makes the folder-event stream anew over the three current folders, not started; the
  // stream it replaces is stopped, unscheduled and released first.
  void setupMonitor();
  // Schedules the stream on the current run loop in the default mode and starts it; a stream
  // that does not start is taken down and released. Does nothing without a stream.
  void startMonitor();
  // Rescans the three folders, reloads the three tables and selects again, in each, the
  // first layout named as the one that was selected.
  void reloadTableData();

  // The action "selectFolderWithSender:": selectUninstalledFolder(); the sender is ignored.
  void selectFolderWithSender(const std::shared_ptr<platform::Object>& sender);
  // Shows the open panel for the uninstalled folder as a sheet on the view's window and
  // returns at once. A folder the user confirms becomes the uninstalled folder, stored for
  // the next start, watched and listed; Cancel changes nothing. A view in no window shows
  // nothing and changes nothing.
  void selectUninstalledFolder();

  long numberOfRowsInTableView(platform::TableView& tableView) override;
  std::optional<std::string> objectValueForTableColumn(platform::TableView& tableView,
                                                       const platform::TableColumn* tableColumn,
                                                       long row) override;
  std::shared_ptr<platform::View> viewForTableColumn(platform::TableView& tableView,
                                                     const platform::TableColumn* tableColumn,
                                                     long row) override;

  // Drag and drop. Rows leave as the file URLs of their layouts, in ascending row order, in
  // one writeObjects(); true whatever was written, false only for a table that stands for
  // no folder. Rows past the end of the list are left out.
  bool writeRowsWithIndexes(platform::TableView& tableView, const platform::IndexSet& rowIndexes,
                            platform::Pasteboard& pasteboard) override;
  // Move for a drop between rows (or after the last row) that carries at least one layout
  // URL, from another list or another application; none onto a row, none for a drag that
  // started in this very table, none without a layout URL.
  platform::DragOperation validateDrop(platform::TableView& tableView, platform::DraggingInfo& info,
                                       long proposedRow,
                                       platform::TableViewDropOperation dropOperation) override;
  // Moves each dragged layout URL into the table's folder under its own name, each as its
  // own undoable move under "Drag and Drop" with finishMove() as its completion; true when
  // at least one dragged URL was a layout, whatever became of the moves. The lists are
  // reloaded once when the drop returns, and before the alert of a move that failed.
  bool acceptDrop(platform::TableView& tableView, platform::DraggingInfo& info, long row,
                  platform::TableViewDropOperation dropOperation) override;
  // Reloads the lists, however the drag ended.
  void draggingSession(platform::TableView& tableView, platform::DraggingSession& session,
                       platform::Point screenPoint, platform::DragOperation operation) override;

  // Registers the reverse move (`to` back to `from`, under `undoName`, with this very
  // completion) with the window's undo manager, names the undo action unless undoing or
  // redoing, then moves the item; the completion has run when this returns. Without an
  // undo manager the move still runs. Also answers moveFileSelector, with exactly a Url,
  // a Url, a std::string and a platform::Completion as its arguments.
  void moveFileFrom(const platform::Url& from, const platform::Url& to, const std::string& undoName,
                    const platform::Completion& completion);
  // The controller's move completion: reloads the lists after a success and presents the
  // error after a failure.
  void finishMove(bool success, const platform::ErrorPtr& error);
  // finishMove() as a completion that holds this controller alive as long as it is held.
  platform::Completion finishMoveCompletion();

  // The layout commands, also answered as actions: each moves the layout that `sender` (a
  // menu item) points at, the clicked row of a source table's context menu or the selected
  // row of the focused source table for the "File" menu, and does nothing for any other
  // sender or when there is no such layout.
  void uninstallKeyboardLayoutWithSender(const std::shared_ptr<platform::Object>& sender);
  void installForAllUsersWithSender(const std::shared_ptr<platform::Object>& sender);
  void installForCurrentUserWithSender(const std::shared_ptr<platform::Object>& sender);
  // Enables a command's item by its tag where the command has a layout to act on; the
  // choice of the uninstalled folder always, any other tag never.
  bool validateMenuItem(platform::MenuItem& item) override;

  // The layout folder of the shared storage that `tableView` shows: matched by identity
  // against the uninstalled, all-users and current-user tables in that order; null for any
  // other table. Read from the storage at each call.
  std::shared_ptr<QFKeyboardCollection> keyboardFolder(const platform::TableView* tableView) const;

  // Outlets, connected by the main interface file.
  std::shared_ptr<platform::TableView> uninstalledTable;
  std::shared_ptr<platform::TableView> allUsersTable;
  std::shared_ptr<platform::TableView> currentUserTable;
  // The folder-event stream, owned by the controller; null when there is none.
  std::shared_ptr<platform::EventStream> eventStream;

 private:
  QFViewController();
  void registerMoveMethods();
  void registerCommandMethods();
  void registerFolderActions();
  // Makes the reload that waited while reloads were held, if one did.
  void makeWaitingReload();
  // Holds reloads until releaseReloads() with what this returned, which then makes the
  // reload that waited, if any, unless an outer hold is still on.
  bool holdReloads();
  void releaseReloads(bool wasHolding);
  // Holds reloads while `undo` sends a group of moves back or forth, as for a drop.
  void holdReloadsDuringReplays(platform::UndoManager& undo);

  // While a drop is taken or an undo or redo runs, reloadTableData() only notes that the
  // lists are to be reloaded: nothing shows the lists until the event's work returns,
  // unless a move's alert is about to, and makeWaitingReload() runs first.
  bool holdingReloads_ = false;
  bool reloadWaiting_ = false;
  const platform::UndoManager* observedUndoManager_ = nullptr;  // compared, never followed
};
