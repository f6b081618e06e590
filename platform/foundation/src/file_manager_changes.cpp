// Folder creation and moves of the file manager; see file_manager.h.
//
// Each change is announced as the process's own (own_changes.h) with the paths it may
// touch, so that folder-event streams can tell it from the changes of other processes.
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/file_manager.h"
#include "platform/own_changes.h"
#include "platform/path.h"
#include "platform/safe_move.h"

namespace platform {
namespace {

std::string quoted(const std::string& path) { return "“" + path + "”"; }

bool isFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The highest folder on the way to `folder` that does not exist yet; creating `folder`
// changes nothing outside it. Empty when `folder` exists.
std::string topmostMissing(const std::string& folder) {
  std::string missing;
  struct stat info {};
  for (std::string at = folder; lstat(at.c_str(), &info) != 0 && errno == ENOENT;) {
    missing = at;
    std::string parent = path::deletingLastPathComponent(at);
    if (parent == at) break;
    at = parent;
  }
  return missing;
}

// Makes `folder` and, with `intermediates`, each missing folder above it. 0 or the POSIX
// error, with `failedAt` the folder that could not be made.
int makeFolder(const std::string& folder, bool intermediates, std::string& failedAt) {
  if (mkdir(folder.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error == EEXIST && intermediates && isFolder(folder)) return 0;
  // ENOTDIR: a file stands somewhere above; the walk up finds it and names it.
  if ((error == ENOENT || error == ENOTDIR) && intermediates) {
    std::string parent = path::deletingLastPathComponent(folder);
    if (parent != folder) {
      if (int above = makeFolder(parent, true, failedAt); above != 0) return above;
      if (mkdir(folder.c_str(), 0777) == 0) return 0;
      error = errno;
      if (error == EEXIST && isFolder(folder)) return 0;  // made meanwhile by another
    }
  }
  failedAt = folder;
  return error;
}

std::string moveDescription(const std::string& from, const std::string& to,
                            const MoveResult& result) {
  std::string text = "Couldn't move " + quoted(from) + " to " + quoted(to);
  switch (result.step) {
    case MoveResult::Step::Move:
      break;
    case MoveResult::Step::Copy:
      if (result.item != from) text += ", because " + quoted(result.item) + " couldn't be copied";
      break;
    case MoveResult::Step::RemoveSource:
      text = "Moved " + quoted(from) + " to " + quoted(to) + ", but couldn't remove " +
             quoted(result.item) + " from where it was";
      break;
  }
  return text;
}

// A URL as an alert names it: its path when that is a plain local path, else its text.
std::string shown(const Url& url) {
  bool plain = url.isLocalFileURL() && url.path().find('\0') == std::string::npos;
  return quoted(plain ? url.path() : url.absoluteString());
}

// The error for a URL that names no path of this computer, or none when it does.
// `action` says what could not be done; it is asked only for an error, as every move
// passes here.
template <typename Action>
ErrorPtr unusable(const Url& url, Action action) {
  if (!url.isLocalFileURL()) {
    return Error::make(
        kFileErrorDomain, kFileWriteUnsupportedSchemeError,
        "Couldn't " + action() + ", because " + shown(url) + " is not a file on this computer.");
  }
  if (url.path().find('\0') != std::string::npos) {
    return Error::make(
        kFileErrorDomain, kFileWriteInvalidFileNameError,
        "Couldn't " + action() + ", because the name of " + shown(url) + " holds a zero byte.");
  }
  return nullptr;
}

bool refuse(ErrorPtr refusal, ErrorPtr* error) {
  if (error) *error = std::move(refusal);
  return false;
}

}  // namespace

bool FileManager::createDirectory(const Url& folder, bool withIntermediateDirectories,
                                  ErrorPtr* error) {
  if (ErrorPtr refusal = unusable(folder, [&] { return "create the folder " + shown(folder); })) {
    return refuse(refusal, error);
  }
  const std::string& target = folder.path();
  std::string missing = topmostMissing(target);
  std::optional<OwnChange> change;
  if (!missing.empty()) change.emplace(std::vector<std::string>{missing});
  std::string failedAt;
  int failure = makeFolder(target, withIntermediateDirectories, failedAt);
  if (failure == 0) return true;
  if (error) {
    std::string description = "Couldn't create the folder " + quoted(target);
    if (failedAt != target) description += " at " + quoted(failedAt);
    *error = fileError(failure, FileOperation::Write, description, failedAt);
  }
  return false;
}

bool FileManager::moveItem(const Url& from, const Url& to, ErrorPtr* error) {
  for (const Url* url : {&from, &to}) {
    if (ErrorPtr refusal =
            unusable(*url, [&] { return "move " + shown(from) + " to " + shown(to); })) {
      return refuse(refusal, error);
    }
  }
  OwnChange change({from.path(), to.path()});
  // A copy across file systems stands under a temporary name beside the destination.
  std::vector<std::unique_ptr<OwnChange>> temporaries;
  MoveResult result = safeMove(from.path(), to.path(), [&](const std::string& temporary) {
    temporaries.push_back(std::make_unique<OwnChange>(std::vector<std::string>{temporary}));
  });
  if (result) return true;
  if (error) {
    *error = fileError(result.error, FileOperation::Write,
                       moveDescription(from.path(), to.path(), result),
                       result.step == MoveResult::Step::Move ? from.path() : result.item);
  }
  return false;
}

}  // namespace platform
