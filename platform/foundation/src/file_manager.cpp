// The file manager's listing and home folder; see file_manager.h. Folder creation and
// moves are in file_manager_changes.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_manager.h"
#include "platform/path.h"

namespace platform {

// Lists folders and answers where the home folder is, through one shared manager made at first
// use. contentsOfDirectory() is built on visitContentsOfDirectory(), which hands over one name at
// a time as readdir() yields it, without sorting. A failure fills the caller's error, if one was
// passed, and returns false or an empty optional.
FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

std::optional<std::vector<Url>> FileManager::contentsOfDirectory(const Url& folder,
                                                                 unsigned options,
                                                                 ErrorPtr* error) const {
  std::vector<Url> items;
  bool listed = visitContentsOfDirectory(folder, options, error, [&](std::string_view name) {
    items.push_back(folder.appendingPathComponent(name));
  });
  // The names seen before a failure are dropped, so a caller gets a full listing or none.
  if (!listed) return std::nullopt;
  return items;
}

bool FileManager::visitContentsOfDirectory(
    const Url& folder, unsigned options, ErrorPtr* error,
    const std::function<void(std::string_view name)>& visit) const {
  const std::string& folderPath = folder.path();
  auto fail = [&](int failure) {
    if (error) {
      *error = fileError(failure, FileOperation::Read,
                         "Couldn't list the folder “" + folderPath + "”", folderPath);
    }
    return false;
  };
  DIR* dir = opendir(folderPath.c_str());
  if (dir == nullptr) return fail(errno);
  bool skipHidden = (options & kDirectoryEnumerationSkipsHiddenFiles) != 0;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    // The name lies in readdir()'s buffer, so a visitor has to copy what it wants to keep.
    const char* name = entry->d_name;
    if (name[0] == '.') {
      if (skipHidden) continue;
      if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) continue;
    }
    visit(name);
    errno = 0;  // whatever the visitor did, only readdir() may fail the listing
  }
  // Saved first, as closedir() may change errno.
  int failure = errno;
  closedir(dir);
  if (failure != 0) return fail(failure);
  return true;
}

Url FileManager::homeDirectoryForCurrentUser() const {
  return Url::fileURLWithPath(path::homeOfCurrentUser(), true);
}

std::string homeDirectory() { return path::homeFromEnvironment(); }

}  // namespace platform
