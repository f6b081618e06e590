// Errors as the platform hands them to completions and alerts: a domain, a code, user info
// and a description a person can read. Errors are shared and immutable, so the one object
// that an operation produced can be passed on and recognised as that same object.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform {

struct Error;
using ErrorPtr = std::shared_ptr<const Error>;

// The domain of the file errors whose codes are listed in FileErrorCode.
inline constexpr const char* kFileErrorDomain = "platform.files";
// The domain of an underlying operating-system error; its code is the errno value.
inline constexpr const char* kPosixErrorDomain = "platform.posix";

// User-info keys.
inline constexpr const char* kFilePathKey = "FilePath";
inline constexpr const char* kLocalizedDescriptionKey = "LocalizedDescription";
inline constexpr const char* kLocalizedRecoverySuggestionKey = "LocalizedRecoverySuggestion";

// The file error codes that the file manager reports.
enum FileErrorCode : long {
  kFileNoSuchFileError = 4,
  kFileReadUnknownError = 256,
  kFileReadNoPermissionError = 257,
  kFileReadNoSuchFileError = 260,
  kFileReadUnsupportedSchemeError = 262,
  kFileWriteUnknownError = 512,
  kFileWriteNoPermissionError = 513,
  kFileWriteInvalidFileNameError = 514,
  kFileWriteFileExistsError = 516,
  kFileWriteUnsupportedSchemeError = 518,
  kFileWriteOutOfSpaceError = 640,
  kFileWriteVolumeReadOnlyError = 642,
};

struct Error {
  std::string domain;
  long code = 0;
  std::map<std::string, std::string> userInfo;
  ErrorPtr underlying;  // the error this one reports, if any (a POSIX error for file errors)

  // The text an alert shows: the user-info description when present, else a generic text
  // naming the domain and code.
  std::string localizedDescription() const;
  // What the user might do about it, from the user info; empty when there is none.
  std::string localizedRecoverySuggestion() const;

  static ErrorPtr make(std::string domain, long code, std::string description = {},
                       ErrorPtr underlying = nullptr);
};

// The kind of file operation that failed, which decides the code an errno maps to.
enum class FileOperation { Read, Write };

// A file error for `path` from the POSIX error `errnoValue`, with that error underneath.
// `action` names what was being done ("move", "create the folder", "list") for the
// description, which reads like: "Couldn't move “a” to “b”: Permission denied."
ErrorPtr fileError(int errnoValue, FileOperation operation, const std::string& description,
                   const std::string& path);

// The file error code for an errno value in an operation of the given kind.
long fileErrorCode(int errnoValue, FileOperation operation);

}  // namespace platform
