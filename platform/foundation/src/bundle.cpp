// The application package; see bundle.h.
#include "platform/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/path.h"

namespace platform {
namespace {

// Gives an empty string when the link cannot be read.
std::string runningExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long path silently and adds no terminator. A result that fills the buffer
    // may be cut, so 4096 bytes in a 4096-byte buffer leads to a retry with 8192.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// Empty means no override is set.
std::optional<Bundle>& bundleForTesting() {
  static std::optional<Bundle> bundle;
  return bundle;
}

}  // namespace

// For /opt/Q.app/Contents/MacOS/q the bundle is /opt/Q.app and the resources lie in
// /opt/Q.app/Contents/Resources. For /usr/bin/q all three paths are /usr/bin. The .app suffix is
// not checked.
Bundle::Bundle(std::string executablePath) {
  executablesPath_ = path::deletingLastPathComponent(path::absolutePath(executablePath));
  std::string contents = path::deletingLastPathComponent(executablesPath_);
  if (path::lastPathComponent(executablesPath_) == "MacOS" &&
      path::lastPathComponent(contents) == "Contents") {
    bundlePath_ = path::deletingLastPathComponent(contents);
    resourcesPath_ = path::appendingPathComponent(contents, "Resources");
  } else {
    bundlePath_ = executablesPath_;
    resourcesPath_ = executablesPath_;
  }
}

Bundle& Bundle::mainBundle() {
  // Checked on every call, so an override also wins after the real bundle was built.
  if (bundleForTesting()) return *bundleForTesting();
  static Bundle bundle(runningExecutablePath());
  return bundle;
}

void Bundle::setMainBundleForTesting(const std::string& executablePath) {
  // Destroys any earlier override, so references to it from mainBundle() end here.
  bundleForTesting().emplace(executablePath);
}

void Bundle::resetMainBundleForTesting() { bundleForTesting().reset(); }

std::optional<Url> Bundle::urlForAuxiliaryExecutable(std::string_view name) const {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string candidate = path::appendingPathComponent(executablesPath_, name);
  struct stat info {};
  // Folders usually pass the X_OK test too, so only regular files go on; stat follows links to
  // their target.
  if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (access(candidate.c_str(), X_OK) != 0) return std::nullopt;
  return Url::fileURLWithPath(candidate);
}

std::optional<Url> Bundle::urlForResource(std::string_view name) const {
  // Unlike the lookup above, "/" is allowed, so "a/b" names an item in a subfolder, and a folder
  // counts as found.
  if (name.empty()) return std::nullopt;
  std::string candidate = path::appendingPathComponent(resourcesPath_, name);
  if (access(candidate.c_str(), F_OK) != 0) return std::nullopt;
  return Url::fileURLWithPath(candidate);
}

}  // namespace platform
