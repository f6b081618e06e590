// The file manager: listings, folder creation, moves and the home folder.
//
// Every failure gives an Error in kFileErrorDomain with the POSIX error underneath (see
// error.h). All calls are synchronous and made on the main thread.
//
// Folder creation and moves work only on local file URLs (Url::isLocalFileURL()): any
// other URL, such as a web URL or a file URL of another computer that was dropped from
// another program, fails with kFileWriteUnsupportedSchemeError before anything is
// touched, so that it never stands for the local item that happens to lie at its path. A
// path with a zero byte fails with kFileWriteInvalidFileNameError, as the system would
// otherwise read only the part before it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

enum DirectoryEnumerationOptions : unsigned {
  kDirectoryEnumerationNone = 0,
  kDirectoryEnumerationSkipsHiddenFiles = 4,
};

class FileManager {
 public:
  static FileManager& defaultManager();

  // The items directly inside `folder`, in the order the file system gives them; "." and
  // ".." never appear, and with kDirectoryEnumerationSkipsHiddenFiles names that begin with
  // "." are left out. On failure (missing, not a folder, unreadable) gives none and sets
  // *error when `error` is not null.
  std::optional<std::vector<Url>> contentsOfDirectory(const Url& folder, unsigned options,
                                                      ErrorPtr* error) const;

  // The same listing as contentsOfDirectory(), handing each item's name (its last path
  // component) to `visit` instead of making a URL for it; the name is valid only during the
  // call. On failure gives false and sets *error as contentsOfDirectory() does; names handed
  // over before a failure to read on belong to no listing, and the caller drops them. The
  // platform has no such call: its listings always make URLs.
  bool visitContentsOfDirectory(const Url& folder, unsigned options, ErrorPtr* error,
                                const std::function<void(std::string_view name)>& visit) const;

  // Creates `folder`; with `withIntermediateDirectories` every missing folder on the way,
  // and an existing folder is then no error. An existing file in the way is an error.
  // On failure gives false and sets *error: kFileWriteNoPermissionError when refused,
  // kFileWriteFileExistsError for a file in the way (naming it), and so on. Folders made
  // before a failure stay, as on the platform.
  bool createDirectory(const Url& folder, bool withIntermediateDirectories, ErrorPtr* error);

  // Moves the item at `from` to `to` (the item's new path, name included). Never replaces
  // anything: an item at `to`, even an empty folder, is kFileWriteFileExistsError. A folder
  // moves with its contents, a link as a link; across file systems the item is copied and
  // the source removed only once the copy stands whole under its final name. On failure
  // gives false and sets *error: kFileWriteNoPermissionError when refused,
  // kFileNoSuchFileError for a missing source or destination folder; the description
  // names the item and, across file systems, the item inside it that failed.
  bool moveItem(const Url& from, const Url& to, ErrorPtr* error);

  // The current user's home folder from the user database.
  Url homeDirectoryForCurrentUser() const;
};

// The current user's home folder as a path, as the process environment gives it ($HOME),
// or from the user database when $HOME is unset or empty.
std::string homeDirectory();

}  // namespace platform
