// String path operations; see path.h.
#include "platform/path.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::path {
namespace {

// Takes path strings apart and joins them as bytes, and asks the system only for the current
// folder and for home folders. The functions that look for a last component or extension first
// drop trailing slashes here, which always leaves one character, so "/" survives. The two public
// home functions try the same two sources in opposite order, with an empty string meaning that a
// source has no answer. The view returned here points into the caller's string.
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Offset of the dot that starts the extension of the last component, or npos.
size_t extensionDot(std::string_view path) {
  // Expects a path without trailing slashes; with one, the last component would seem empty and its
  // dot would be missed.
  size_t slash = path.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // One comparison rules out two cases: a dot that opens the component ("/x/.keylayout" has start
  // 3 and dot 3) and a dot in an earlier folder ("a.b/c" has start 4 and dot 1).
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}

std::string passwdHome(const passwd* entry) {
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return {};
  return entry->pw_dir;
}

std::string userDatabaseHome() {
  // The strings that the entry points to lie in this buffer, so the home must be copied out before
  // the function returns.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user who isn't in the database is no error: the call gives 0 and leaves found null, which
  // passwdHome handles.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) return {};
  return passwdHome(found);
}

std::string environmentHome() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : std::string(home);
}

}  // namespace

std::string lastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
  path = withoutTrailingSlashes(path);
  size_t dot = extensionDot(path);
  // For "name." the offset equals the length, which substr allows and answers with an empty view.
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path) {
  path = withoutTrailingSlashes(path);
  size_t dot = extensionDot(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string standardized(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  bool absolute = !path.empty() && path.front() == '/';
  size_t i = 0;
  // Each round skips slashes and takes one component. "/a//./b/" yields "a", ".", "b" and an empty
  // part after the last slash, and becomes "/a/b".
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    // This must come before the continue below, or a "." component would be read forever.
    i = end;
    if (part.empty() || part == ".") continue;
    // A relative path gets slashes only between its components, an absolute one also before the
    // first.
    if (!out.empty() || absolute) out.push_back('/');
    out.append(part);
  }
  // Nothing was kept: "//" gives "/", "./." gives "." and "" stays "".
  if (out.empty()) return absolute ? "/" : (path.empty() ? "" : ".");
  return out;
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
  std::string joined(path);
  joined.push_back('/');
  joined.append(component);
  // Collapse slashes only: a "." the caller names stays part of the name it gave.
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    // "a/" and "/b" are joined as "a///b" and come out as "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  // The slash added for joining goes only when the component brought none of its own: "" and "/a"
  // still give "/a".
  if (path.empty() && !out.empty() && out.front() == '/' && !component.starts_with('/')) {
    out.erase(0, 1);  // "" + "a" is "a", not "/a"
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string deletingLastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // For "/a" the text before the slash is empty, but the parent is the root.
  if (slash == 0) return "/";
  // "a//b" is cut to "a/" at its last slash, so the remaining slash has to go too.
  return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return standardized(path);
  std::string cwd;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE only means that the buffer is too small, so it is doubled and the call repeated. On
    // other errors, such as a current folder that was removed, the result stays relative.
    if (errno != ERANGE) return standardized(path.empty() ? std::string_view(".") : path);
    buffer.resize(buffer.size() * 2);
  }
  cwd = buffer.data();
  if (path.empty()) return standardized(cwd);
  return standardized(cwd + "/" + std::string(path));
}

std::string homeFromEnvironment() {
  std::string home = environmentHome();
  if (home.empty()) home = userDatabaseHome();
  return home.empty() ? "/" : home;
}

std::string homeOfCurrentUser() {
  std::string home = userDatabaseHome();
  if (home.empty()) home = environmentHome();
  return home.empty() ? "/" : home;
}

std::string expandingTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  size_t slash = path.find('/');
  // In "~name/x" the slash is at 5, so the user is the 4 characters after the tilde and the rest
  // is "/x". In "~/x" the length is 0 and the user is empty.
  std::string_view user =
      path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  std::string home;
  if (user.empty()) {
    home = homeFromEnvironment();
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwnam_r needs a terminated string, which a view into the path can't promise.
    std::string name(user);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0) {
      home = passwdHome(found);
    }
    // This covers an unknown user, a failed lookup and an entry without a home alike.
    if (home.empty()) return std::string(path);
  }
  // The rest keeps its slash, so "~/" first gives the home with a trailing "/", which the loop
  // then removes.
  std::string expanded = home + std::string(rest);
  while (expanded.size() > 1 && expanded.back() == '/') expanded.pop_back();
  return expanded;
}

}  // namespace platform::path
