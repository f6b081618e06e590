// Errors and the mapping of POSIX errors to file error codes; see error.h.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Builds shared errors and turns errno values into file error codes. Failed folder creations and
// moves come through fileError(), which wraps the errno in a POSIX error, picks the outer code
// with fileErrorCode() and puts text and path in the user info. The two text readers look only at
// the outer error, never at the underlying one.
std::string Error::localizedDescription() const {
  auto found = userInfo.find(kLocalizedDescriptionKey);
  if (found != userInfo.end()) return found->second;
  return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) +
         ".)";
}

std::string Error::localizedRecoverySuggestion() const {
  auto found = userInfo.find(kLocalizedRecoverySuggestionKey);
  return found == userInfo.end() ? std::string() : found->second;
}

ErrorPtr Error::make(std::string domain, long code, std::string description, ErrorPtr underlying) {
  auto error = std::make_shared<Error>();
  error->domain = std::move(domain);
  error->code = code;
  // An empty description leaves the key out, so localizedDescription() falls back to its generic
  // text instead of returning "".
  if (!description.empty()) error->userInfo[kLocalizedDescriptionKey] = std::move(description);
  error->underlying = std::move(underlying);
  return error;
}

long fileErrorCode(int errnoValue, FileOperation operation) {
  // These values are settled before the operation is looked at: EROFS gives 642 even for a Read.
  switch (errnoValue) {
    case EEXIST:
    case ENOTEMPTY:
      return kFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
      return kFileWriteOutOfSpaceError;
    case EROFS:
      return kFileWriteVolumeReadOnlyError;
    default:
      break;
  }
  if (operation == FileOperation::Read) {
    switch (errnoValue) {
      case ENOENT:
        return kFileReadNoSuchFileError;
      case EACCES:
      case EPERM:
        return kFileReadNoPermissionError;
      default:
        return kFileReadUnknownError;
    }
  }
  // Only writes get here, so ENOENT gives 4, where a Read gives 260.
  switch (errnoValue) {
    case ENOENT:
      return kFileNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileWriteNoPermissionError;
    case ENAMETOOLONG:
      return kFileWriteInvalidFileNameError;
    default:
      return kFileWriteUnknownError;
  }
}

ErrorPtr fileError(int errnoValue, FileOperation operation, const std::string& description,
                   const std::string& path) {
  // Copied at once, because a later strerror() call may overwrite the buffer.
  std::string reason = std::strerror(errnoValue);
  ErrorPtr posix = Error::make(kPosixErrorDomain, errnoValue, reason);
  auto error = std::make_shared<Error>();
  error->domain = kFileErrorDomain;
  error->code = fileErrorCode(errnoValue, operation);
  // The full stop is added here, so callers pass `description` without end punctuation.
  error->userInfo[kLocalizedDescriptionKey] = description + ": " + reason + ".";
  error->userInfo[kFilePathKey] = path;
  error->underlying = std::move(posix);
  return error;
}

}  // namespace platform
