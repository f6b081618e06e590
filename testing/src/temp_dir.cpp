// Test helpers; see temp_dir.h.
#include "testing/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/user_defaults.h"

namespace testing_support {

namespace {

// Builds and removes the files, folders and process settings a test needs, restoring what was
// there when the owning object is destroyed. Temporary folders are made with mkdtemp and taken
// down by a recursive removal that ignores errors, so a caller that depends on the result has to
// check it. The scope classes record the old environment value or current folder in the
// constructor and put it back in the destructor. The larger ones are composed from these, and rely
// on the order in which members are constructed. The environment and current folder belong to the
// whole process, so such scopes must nest.
std::string defaultParent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(defaultParent()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/qf-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void removeTree(const std::string& path) {
  struct stat info {};
  // lstat sees a link itself, so a link to a folder goes to unlink below and its target stays
  // untouched.
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);  // a test may have taken the rights away
    if (DIR* dir = opendir(path.c_str())) {
      // The names are gathered and the folder closed before descending, so removal doesn't disturb
      // the listing and deep trees don't hold a descriptor per level.
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
      for (const auto& name : names) removeTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void makeFolders(const std::string& path) {
  // For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4; starting at 1 skips the root. mkdir
  // results are ignored because existing folders are expected to fail.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

void writeFile(const std::string& path, std::string_view contents) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets only the failure state of `text`, so the result is an empty string, not
  // none.
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat info {};
  // A link whose target is missing still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, since setenv may invalidate the pointer. An empty value stays distinct from an
  // unset one.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Holding a descriptor instead of a path lets the destructor return even if the old folder was
// renamed meanwhile.
ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0) throw std::runtime_error("cannot open the current folder");
  if (chdir(folder.c_str()) != 0) {
    // The destructor doesn't run when the constructor throws.
    close(previous_);
    throw std::runtime_error("cannot enter " + folder);
  }
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (fchdir(previous_) != 0) std::perror("fchdir");
  close(previous_);
}

// The folder is created, entered, then removed while current. If the check below throws, entered_
// is already built, so its destructor still restores the previous folder.
DeletedCurrentFolder::DeletedCurrentFolder() : folder_(std::in_place), entered_(folder_->path()) {
  std::string path = folder_->path();
  folder_.reset();
  if (exists(path)) throw std::runtime_error("cannot remove " + path);
}

// root_ is declared first, so it exists before the paths derived from it and is removed only after
// both variables are restored.
TemporaryHome::TemporaryHome()
    : home_(root_ / "home"),
      config_(root_ / "config"),
      homeEnv_("HOME", home_),
      configEnv_("XDG_CONFIG_HOME", config_) {
  makeFolders(home_);
  makeFolders(config_);
  platform::UserDefaults::resetStandardForTesting();
}

TemporaryHome::~TemporaryHome() { platform::UserDefaults::resetStandardForTesting(); }

}  // namespace testing_support
