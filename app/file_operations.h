// The one operation by which the application changes the file system: moving a layout
// item to a new path, with the move handed to QFFileMover, run with administrator rights,
// when the user's own rights do not allow it.
#pragma once

#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/url.h"

class QFFileOperations {
 public:
  QFFileOperations() = delete;

  // The name under which the application package holds the file mover.
  static constexpr const char* fileMoverName = "QFFileMover";
  // The file manager's code for a write refused for lack of permission.
  static constexpr long permissionErrorCode = platform::kFileWriteNoPermissionError;

  using Completion = std::function<void(bool success, platform::ErrorPtr error)>;

  // Creates the folder of `to` (with every missing folder on the way) and moves the item
  // at `from` to `to`, the item's new path. Calls `completion` exactly once, before it
  // returns: true and no error after a direct move; false and the file manager's error
  // when that failed for another reason than permission; on a refusal, true and the
  // permission error after running the file mover with raised privileges, whatever that
  // run did, or false and the permission error when the package holds no file mover.
  static void performMove(const platform::Url& from, const platform::Url& to,
                          const Completion& completion);

  // The script that runs the file mover at `moverPath` on the two paths with
  // administrator privileges: each path becomes one word of the shell command, whatever
  // it holds.
  static std::string privilegedMoveScript(const std::string& moverPath,
                                          const std::string& sourcePath,
                                          const std::string& destinationPath);
};
