// Keeping the lists current: the folder-event stream and the refresh of the lists. For
// now the stream is not made and the refresh rescans and reloads without more.
#include "view_controller.h"

void QFViewController::viewWillAppear() { ViewController::viewWillAppear(); }

void QFViewController::viewDidDisappear() { ViewController::viewDidDisappear(); }

void QFViewController::setupMonitor() {}

void QFViewController::reloadTableData() {
  auto storage = QFKeyboardStorage::keyboardStorage();
  for (const auto& folder :
       {storage->uninstalledKeyboards, storage->systemKeyboards, storage->userKeyboards}) {
    folder->collection.clear();
    folder->readFolder();
  }
  for (const auto& table : {uninstalledTable, allUsersTable, currentUserTable}) {
    if (table) table->reloadData();
  }
}
