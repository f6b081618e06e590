// Folder creation and moves of the file manager; see file_manager.h.
#include <cerrno>

#include "platform/file_manager.h"

namespace platform {

bool FileManager::createDirectory(const Url& folder, bool, ErrorPtr* error) {
  if (error)
    *error = fileError(ENOSYS, FileOperation::Write, "Couldn't create the folder", folder.path());
  return false;
}

bool FileManager::moveItem(const Url& from, const Url&, ErrorPtr* error) {
  if (error) *error = fileError(ENOSYS, FileOperation::Write, "Couldn't move", from.path());
  return false;
}

}  // namespace platform
