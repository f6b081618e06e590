// Tree descriptions and a second device; see tree.h.
#include "testing/tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "testing/temp_dir.h"

namespace testing_support {
namespace {

// Turns a file tree into text that tests can compare, and finds a folder on a second device.
// describeTree starts the recursion at the root, and describeInto appends each entry, taking
// children in the sorted order of listNames so that equal trees give equal text. Paths are
// relative to the root, so trees in different places can match. A file f holding hi with mode 0644
// gives "f file hi 0644".
void describeInto(const std::string& root, const std::string& relative, bool withTimes,
                  std::string& out) {
  std::string full = relative.empty() ? root : root + "/" + relative;
  struct stat info {};
  // Covers an entry that vanishes between being listed and being examined.
  if (lstat(full.c_str(), &info) != 0) {
    out += relative + " absent\n";
    return;
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  out += (relative.empty() ? "." : relative) + " ";
  if (S_ISDIR(info.st_mode)) {
    out += "folder ";
  } else if (S_ISLNK(info.st_mode)) {
    std::vector<char> target(static_cast<size_t>(info.st_size) + 1);
    // readlink adds no terminator, so the returned length bounds the text; a failure gives an
    // empty target.
    ssize_t length = readlink(full.c_str(), target.data(), target.size());
    out += "link -> " + std::string(target.data(), length > 0 ? static_cast<size_t>(length) : 0);
  } else if (S_ISREG(info.st_mode)) {
    out += "file " + readFile(full).value_or("<unreadable>") + " ";
  } else {
    out += "other ";
  }
  if (!S_ISLNK(info.st_mode)) out += mode;
  if (withTimes) {
    // Nanoseconds are not zero-padded: 5 s and 7 ns print as @5.7.
    out += " @" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  out += "\n";
  if (S_ISDIR(info.st_mode)) {
    for (const auto& name : listNames(full)) {
      describeInto(root, relative.empty() ? name : relative + "/" + name, withTimes, out);
    }
  }
}

}  // namespace

std::string describeTree(const std::string& path, bool withTimes) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "absent";
  std::string out;
  describeInto(path, "", withTimes, out);
  return out;
}

// Device numbers are compared after following links. The result is nullopt if either path can't be
// examined, both share a device, or /dev/shm isn't writable.
std::optional<std::string> otherDeviceThan(const std::string& path) {
  struct stat here {};
  struct stat there {};
  if (stat(path.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0) return std::nullopt;
  if (here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0) return std::nullopt;
  return std::string("/dev/shm");
}

}  // namespace testing_support
