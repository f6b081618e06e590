// URLs as the platform's URL type gives them to the application: file URLs built from
// paths, and any other URL that arrives from outside (a drag from another program).
//
// A file URL's path is absolute (unless made from a relative path while the current folder
// has no path: see path::absolutePath), has no trailing "/" ("/" stays "/") and keeps the
// exact bytes of the names it was made from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Url {
 public:
  // A file URL for `path`: "" is taken as ".", a relative path is resolved against the
  // current folder, and a leading "~" is NOT expanded (it is a name, as on the platform).
  static Url fileURLWithPath(std::string_view path, bool isDirectory = false);

  // Parses a URL text ("file:///a%20b", "https://host/x.keylayout"). The path's percent
  // escapes are decoded to bytes, whatever they make (not UTF-8, a "/", a zero byte); the
  // query and fragment are dropped. A file URL's host of "localhost" or of this computer's
  // own name (in any case) is dropped, as it names this computer. None for a text without
  // a scheme.
  static std::optional<Url> fromString(std::string_view text);

  // True for the scheme "file", whatever the host.
  bool isFileURL() const { return scheme_ == "file"; }
  // True for a file URL that names an item of this computer: no host left after parsing,
  // and an absolute path. The file manager works on no other URL.
  bool isLocalFileURL() const;
  const std::string& scheme() const { return scheme_; }
  // The authority as written (host, and user and port if given, still percent-encoded);
  // empty when there is none.
  const std::string& host() const { return authority_; }
  // The decoded path; for a file URL, the file-system path.
  const std::string& path() const { return path_; }
  bool hasDirectoryPath() const { return isDirectory_; }

  std::string lastPathComponent() const;
  // "" when the last component has no extension.
  std::string pathExtension() const;
  Url appendingPathComponent(std::string_view component, bool isDirectory = false) const;
  Url deletingLastPathComponent() const;

  // The URL as text, with every byte outside the unreserved set percent-encoded, so that
  // names that are not valid UTF-8 survive a round trip through fromString().
  std::string absoluteString() const;

  friend bool operator==(const Url& a, const Url& b) {
    return a.scheme_ == b.scheme_ && a.authority_ == b.authority_ && a.path_ == b.path_;
  }

 private:
  Url(std::string scheme, std::string authority, std::string path, bool isDirectory)
      : scheme_(std::move(scheme)),
        authority_(std::move(authority)),
        path_(std::move(path)),
        isDirectory_(isDirectory) {}

  std::string scheme_;
  std::string authority_;
  std::string path_;
  bool isDirectory_ = false;
};

}  // namespace platform
