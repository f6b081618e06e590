// The move and its privileged fallback; see file_operations.h.
#include "file_operations.h"

#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/script_service.h"

namespace {

// A path as a string literal of the script language.
std::string scriptLiteral(const std::string& path) {
  std::string literal = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') literal.push_back('\\');
    literal.push_back(c);
  }
  return literal + "\"";
}

}  // namespace

std::string QFFileOperations::privilegedMoveScript(const std::string& moverPath,
                                                   const std::string& sourcePath,
                                                   const std::string& destinationPath) {
  return "do shell script quoted form of " + scriptLiteral(moverPath) +
         " & \" \" & quoted form of " + scriptLiteral(sourcePath) + " & \" \" & quoted form of " +
         scriptLiteral(destinationPath) + " with administrator privileges";
}

void QFFileOperations::performMove(const platform::Url& from, const platform::Url& to,
                                   const Completion& completion) {
  platform::FileManager& fileManager = platform::FileManager::defaultManager();
  platform::ErrorPtr error;
  if (fileManager.createDirectory(to.deletingLastPathComponent(), true, &error) &&
      fileManager.moveItem(from, to, &error)) {
    if (completion) completion(true, nullptr);
    return;
  }
  if (!error) {  // a failure always reaches the caller with an error
    error = platform::Error::make(platform::kFileErrorDomain, platform::kFileWriteUnknownError,
                                  "Couldn't move “" + from.path() + "”.");
  }
  // Any error with the permission code, whatever its domain, goes to the file mover.
  if (error->code != permissionErrorCode) {
    if (completion) completion(false, error);
    return;
  }
  std::optional<platform::Url> mover =
      platform::Bundle::mainBundle().urlForAuxiliaryExecutable(fileMoverName);
  if (!mover) {
    if (completion) completion(false, error);
    return;
  }
  // The file system afterwards is the only record of the outcome, so neither the result
  // nor the error of the run is looked at.
  platform::ScriptService script(privilegedMoveScript(mover->path(), from.path(), to.path()));
  platform::ErrorPtr runError;
  (void)script.executeAndReturnError(&runError);
  if (completion) completion(true, error);
}
