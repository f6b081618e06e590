// The file manager's listing and home folder; see file_manager.h. Folder creation and
// moves are in file_manager_changes.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_manager.h"
#include "platform/path.h"

namespace platform {

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

std::optional<std::vector<Url>> FileManager::contentsOfDirectory(const Url& folder,
                                                                 unsigned options,
                                                                 ErrorPtr* error) const {
  const std::string& folderPath = folder.path();
  DIR* dir = opendir(folderPath.c_str());
  if (dir == nullptr) {
    int failure = errno;
    if (error) {
      *error = fileError(failure, FileOperation::Read,
                         "Couldn't list the folder “" + folderPath + "”", folderPath);
    }
    return std::nullopt;
  }
  bool skipHidden = (options & kDirectoryEnumerationSkipsHiddenFiles) != 0;
  std::vector<Url> items;
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') {
      if (skipHidden) continue;
      if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) continue;
    }
    items.push_back(folder.appendingPathComponent(name));
  }
  int failure = errno;
  closedir(dir);
  if (failure != 0) {
    if (error) {
      *error = fileError(failure, FileOperation::Read,
                         "Couldn't list the folder “" + folderPath + "”", folderPath);
    }
    return std::nullopt;
  }
  return items;
}

Url FileManager::homeDirectoryForCurrentUser() const {
  return Url::fileURLWithPath(path::homeOfCurrentUser(), true);
}

std::string homeDirectory() { return path::homeFromEnvironment(); }

}  // namespace platform
