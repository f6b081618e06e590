// Path strings as the platform's string path operations treat them.
//
// A path is a byte string: names need not be valid UTF-8, and every function here keeps
// the bytes it does not change. Nothing here touches the disk except where it says so
// (the current folder, the user database, the environment).
#pragma once

#include <string>
#include <string_view>

namespace platform::path {

// The last component; a trailing "/" is ignored ("X.bundle/" gives "X.bundle"), "/" gives
// "/", "" gives "".
std::string lastPathComponent(std::string_view path);

// The text after the last "." of the last component, without the dot. Empty when there is
// none: no dot, or a single dot that is the component's first character (".keylayout").
// "name." also gives "", as the platform does.
std::string pathExtension(std::string_view path);

// Removes the last ".ext" of the last component (a trailing "/" goes first). A component
// whose only dot is its first character is left as it is ("a.b.keylayout" gives "a.b").
std::string deletingPathExtension(std::string_view path);

// Joins with a single "/"; runs of "/" collapse and the result has no trailing "/" ("/"
// stays "/").
std::string appendingPathComponent(std::string_view path, std::string_view component);

// Removes the last component; "/" stays "/", a single relative component gives "".
std::string deletingLastPathComponent(std::string_view path);

// Collapses runs of "/", drops "." components and a trailing "/" ("/" stays "/").
std::string standardized(std::string_view path);

// The absolute path that a file URL made from `path` names: "" is taken as ".", and a
// relative path is resolved against the process's current folder. ".." is kept as it
// stands, since resolving it by text could name another item through a link. When the
// current folder has no path any more (it was deleted), a relative path stays relative.
std::string absolutePath(std::string_view path);

// The current user's home as the process environment gives it ($HOME), falling back to
// the user database when $HOME is unset or empty, then to "/".
std::string homeFromEnvironment();

// The current user's home from the user database, falling back to $HOME, then to "/".
std::string homeOfCurrentUser();

// Expands a leading "~" (the home of homeFromEnvironment()) or "~name" (that user's home
// from the user database). An unknown user, or a tilde anywhere else, leaves the string
// as it is.
std::string expandingTilde(std::string_view path);

}  // namespace platform::path
