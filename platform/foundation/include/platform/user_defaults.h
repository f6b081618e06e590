// The user's defaults: a persistent per-user store of values by key, one domain per
// application (the bundle identifier). The file lives at
// $XDG_CONFIG_HOME/<domain>.conf ($XDG_CONFIG_HOME defaults to ~/.config), one
// "key=value" a line, so that a person may edit it: a value reads exactly as written
// (less blanks at its ends), unless it is wholly in double quotes, where backslash escapes
// apply; values are written plain wherever they would read back the same.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserDefaults {
 public:
  // The store of the running application's domain, opened on first use.
  static UserDefaults& standard();
  // Forgets the standard store, so that the next standard() opens it again (tests only).
  static void resetStandardForTesting();

  explicit UserDefaults(std::string domain);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The string under `key`; a number reads as its text; none when absent or of another
  // kind. An unreadable or corrupt file reads as empty.
  std::optional<std::string> stringForKey(std::string_view key) const;

  // Stores `value` under `key`: at once for this process, and in the file for the next
  // start. A file that cannot be written keeps the value for this process only.
  void setObject(std::string_view value, std::string_view key);

 private:
  struct Store;
  std::unique_ptr<Store> store_;
};

}  // namespace platform
