// Moving one item without ever replacing what lies at its new path.
//
// Shared by the file manager and by QFFileMover, which runs as root: std and POSIX only.
// A move is one rename that refuses to replace anything, so there is no window between a
// check and the rename in which a concurrent item at the destination could be lost. Across
// file systems the item is copied under a temporary name beside its new path (links as
// links, with modes, owners where allowed, and times), renamed into place the same way,
// and only then is the source removed; a failure on the way removes the partial copy and
// leaves the source as it was. No folder is ever created on the way.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct MoveResult {
  // Where a failed move stopped.
  enum class Step {
    Move,          // the move itself: nothing changed
    Copy,          // copying across file systems, at `item`: nothing changed
    RemoveSource,  // the item stands whole at its new path, but `item` of the source stayed
  };

  int error = 0;  // the POSIX error; 0 when the item stands at its new path and nowhere else
  Step step = Step::Move;
  std::string item;  // for Copy and RemoveSource: the path of the item the step failed at

  explicit operator bool() const { return error == 0; }
};

// Called with the path of each temporary item before a move across file systems creates
// it, so that a caller can announce that change as its own.
using TemporaryItemObserver = std::function<void(const std::string& path)>;

// Moves the item at `from` to `to`, both absolute paths, `to` naming the item's new path
// (not the folder to move it into). An item at `to` of any kind, even an empty folder or a
// dangling link, fails with EEXIST; a missing source or destination folder with ENOENT;
// a folder into itself with EINVAL. A link moves as a link, a folder with all it holds.
// Across file systems, a source that could be copied but not removed afterwards fails
// before anything is copied (EACCES, EPERM, EROFS).
MoveResult safeMove(const std::string& from, const std::string& to,
                    const TemporaryItemObserver& observer = {});

// The move within one file system that safeMove falls back to where the rename cannot
// refuse to replace (EINVAL or ENOSYS from the kernel): a file is linked at `to` and then
// unlinked at `from`; a folder reserves `to` with an empty folder that a plain rename then
// replaces. Public so that it can be tested on file systems that never need it.
// Gives 0 or the POSIX error.
int moveWithoutNoReplaceRename(const std::string& from, const std::string& to);

}  // namespace platform
