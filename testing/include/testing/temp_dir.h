// Test helpers: temporary folders removed with everything in them, small file-tree
// builders, and environment variables set for one scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under $TMPDIR (or /tmp); removed with its contents when destroyed.
class TempDir {
 public:
  TempDir();
  // A fresh folder under `parent` instead.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Removes `path` and everything below it; links are removed, never followed.
void removeTree(const std::string& path);
// Writes `contents` to `path`, creating the missing folders on the way.
void writeFile(const std::string& path, std::string_view contents = "");
// Creates the folder and the missing folders on the way.
void makeFolders(const std::string& path);
// The contents of the file, or none.
std::optional<std::string> readFile(const std::string& path);
bool exists(const std::string& path);
// The names directly inside `folder`, sorted by bytes; hidden names included.
std::vector<std::string> listNames(const std::string& folder);

// Sets (or, with none, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// While it lives, `folder` is the process's current folder; the previous one comes back
// after. Throws when the folder cannot be entered.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  int previous_ = -1;
};

// While it lives, the process's current folder is one that has been deleted, so that no
// relative path can be resolved against it.
class DeletedCurrentFolder {
 public:
  DeletedCurrentFolder();  // throws when the folder cannot be entered or removed

 private:
  std::optional<TempDir> folder_;
  ScopedCurrentFolder entered_;
};

// A temporary home and settings folder for one test: HOME and XDG_CONFIG_HOME point into a
// fresh TempDir, and the user defaults start empty.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  const std::string& home() const { return home_; }
  const std::string& configFolder() const { return config_; }
  const TempDir& root() const { return root_; }

 private:
  TempDir root_;
  std::string home_;
  std::string config_;
  ScopedEnv homeEnv_;
  ScopedEnv configEnv_;
};

}  // namespace testing_support
