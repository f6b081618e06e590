// The inotify side of the folder-event streams; see folder_watch.h.
//
// Each watched folder carries the roles it plays for each root: part of the root's tree,
// the nearest existing ancestor of a missing root, or a folder above a root. A folder that
// plays no role any more loses its watch. Masks only grow while a folder is watched (a
// folder that awaited a root and now only guards it keeps reporting its entries, which are
// then ignored); lowering a mask would mean dropping and re-adding the watch, with a gap.
#include "folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::events_detail {
namespace {

constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                    IN_MOVE_SELF;
constexpr std::uint32_t kAwaitMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kGuardMask = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kGoneMask = IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;
// Reads per readAll(): a writer that never stops must not hold the loop; what is left
// stays readable for the next pass.
constexpr int kMaxReadsPerPass = 64;

std::string normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string join(const std::string& folder, const char* name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// True when `path` is `base` or lies below it.
bool within(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  return path.size() >= base.size() && path.compare(0, base.size(), base) == 0 &&
         (path.size() == base.size() || path[base.size()] == '/');
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// How many folders the open folder `fd` holds, from its link count, on the file systems
// known to keep it as 2 + the number of subfolders; -1 where it does not tell (btrfs,
// overlays, network and FUSE file systems, or ext4 past its count's limit, where it is 1).
// Knowing it, a walk need not list a folder without subfolders, nor read on past the last.
long subfolderCount(int fd) {
  struct statfs fileSystem;
  if (fstatfs(fd, &fileSystem) != 0) return -1;
  switch (fileSystem.f_type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
      break;
    default:
      return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_nlink < 2) return -1;
  return static_cast<long>(info.st_nlink) - 2;
}

}  // namespace

FolderWatch::FolderWatch(std::vector<std::string> roots)
    : present_(roots.size(), false), buffer_(64 * 1024) {
  for (auto& root : roots) roots_.push_back(normalized(std::move(root)));
}

FolderWatch::~FolderWatch() {
  if (fd_ < 0) return;
  // Closing an instance that holds watches waits for the kernel to retire them (10 to
  // 20 ms here), which the window closing or a folder change need not wait for. The
  // thread shares nothing but the descriptor, which is nobody else's from here on.
  try {
    std::thread([fd = fd_] { close(fd); }).detach();
  } catch (const std::system_error&) {
    close(fd_);
  }
}

bool FolderWatch::open() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  for (std::size_t root = 0; root < roots_.size(); ++root) resolveRoot(root);
  return true;
}

int FolderWatch::watch(const std::string& path, std::uint32_t mask) {
  bool isRoot = false;
  for (const auto& root : roots_) isRoot = isRoot || root == path;
  // A root may be a link to its folder; links inside a tree are items, not folders.
  std::uint32_t flags = mask | IN_ONLYDIR | IN_EXCL_UNLINK | IN_MASK_ADD;
  if (!isRoot) flags |= IN_DONT_FOLLOW;
  int wd = inotify_add_watch(fd_, path.c_str(), flags);
  // ENOSPC (out of watches), EACCES, ENOENT, ENOTDIR: keep what is watched and go on.
  if (wd < 0) return -1;
  Dir& dir = dirs_[wd];
  dir.path = path;  // a watch follows its folder: the newest path is the folder's path
  dir.mask |= mask;
  return wd;
}

bool FolderWatch::resolveRoot(std::size_t root) {
  const std::string& path = roots_[root];
  if (!usable(root)) return false;
  std::set<int> visited;
  std::string at = path;
  while (at != "/" && !isFolder(at)) at = parentOf(at);
  const bool present = at == path && isFolder(path);
  if (present) {
    addTree(path, {root}, &visited, nullptr);
  } else if (int wd = watch(at, kAwaitMask); wd >= 0) {
    dirs_[wd].awaiting.insert(root);
    visited.insert(wd);
  }
  for (std::string up = parentOf(at); up != "/"; up = parentOf(up)) {
    if (int wd = watch(up, kGuardMask); wd >= 0) {
      dirs_[wd].guarding.insert(root);
      visited.insert(wd);
    }
  }
  std::vector<int> unused;
  for (auto& [wd, dir] : dirs_) {
    if (visited.contains(wd)) continue;
    dir.trees.erase(root);
    dir.awaiting.erase(root);
    dir.guarding.erase(root);
    if (dir.trees.empty() && dir.awaiting.empty() && dir.guarding.empty()) unused.push_back(wd);
  }
  for (int wd : unused) {
    inotify_rm_watch(fd_, wd);
    dirs_.erase(wd);
  }
  present_[root] = present;
  return present;
}

void FolderWatch::addTree(const std::string& path, const std::set<std::size_t>& trees,
                          std::set<int>* visited, const Sink* reportFilled) {
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    // Watch first, then list: entries made in between are then either listed or reported.
    int wd = watch(folder, kTreeMask);
    if (wd < 0) continue;
    dirs_[wd].trees.insert(trees.begin(), trees.end());
    if (visited) visited->insert(wd);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    // Counted after the watch exists: a folder made since then is reported, not listed.
    long unfound = subfolderCount(fd);
    if (unfound == 0 && !reportFilled) {
      close(fd);
      continue;
    }
    DIR* listing = fdopendir(fd);
    if (!listing) {
      close(fd);
      continue;
    }
    bool filled = false;
    while (dirent* entry = readdir(listing)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      filled = true;
      if (unfound == 0) break;
      bool subfolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info;
        subfolder = lstat(join(folder, name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      }
      if (!subfolder) continue;
      pending.push_back(join(folder, name));
      if (unfound > 0 && --unfound == 0) break;
    }
    closedir(listing);
    // A new folder that already holds something was filled before its watch existed.
    if (filled && reportFilled) (*reportFilled)({folder, {}, false});
  }
}

void FolderWatch::moveTree(const std::string& from, const std::string& to,
                           const std::set<std::size_t>& trees) {
  for (auto& [wd, dir] : dirs_) {
    if (!dir.trees.empty() && within(dir.path, from)) {
      dir.path = to + dir.path.substr(from.size());
      dir.trees = trees;
    }
  }
}

void FolderWatch::dropTree(const std::string& path) {
  std::vector<int> unused;
  for (auto& [wd, dir] : dirs_) {
    if (dir.trees.empty() || !within(dir.path, path)) continue;
    dir.trees.clear();
    if (dir.awaiting.empty() && dir.guarding.empty()) unused.push_back(wd);
  }
  for (int wd : unused) {
    inotify_rm_watch(fd_, wd);
    dirs_.erase(wd);
  }
}

void FolderWatch::rootsChanged(const std::set<std::size_t>& roots, const Sink& sink) {
  for (std::size_t root : roots) {
    const bool was = present_[root];
    if (resolveRoot(root) || was) sink({roots_[root], {}, false});
  }
}

void FolderWatch::overflow(const Sink& sink) {
  // The kernel dropped events: report every root and watch each tree afresh, which adds
  // the folders made meanwhile and lets go of those that went.
  for (std::size_t root = 0; root < roots_.size(); ++root) {
    if (!usable(root)) continue;
    sink({roots_[root], {}, true});
    resolveRoot(root);
  }
}

void FolderWatch::handle(int wd, std::uint32_t mask, std::uint32_t cookie, const char* name,
                         const Sink& sink) {
  // The overflow event has watch id -1: test for it before looking the id up.
  if (mask & IN_Q_OVERFLOW) return overflow(sink);
  auto found = dirs_.find(wd);
  if (found == dirs_.end()) return;
  const Dir& watched = found->second;
  const bool entryAdded = mask & (IN_CREATE | IN_MOVED_TO);
  const bool folderEntry = (mask & IN_ISDIR) && (entryAdded || (mask & IN_MOVED_FROM));
  const bool selfChange = mask & (kGoneMask | IN_MOVE_SELF);
  const std::string_view entry = name ? name : "";

  // The common case, a change to an item inside a tree: nothing to copy or update.
  if (!watched.trees.empty() && !folderEntry && !selfChange &&
      (watched.awaiting.empty() || !entryAdded)) {
    sink({watched.path, entry, false});
    return;
  }
  const std::string item = entry.empty() ? watched.path : join(watched.path, name);

  // Copies: what follows may erase this folder's entry.
  const Dir dir = watched;
  if (selfChange) {
    std::set<std::size_t> affected = dir.awaiting;
    affected.insert(dir.guarding.begin(), dir.guarding.end());
    for (std::size_t root : dir.trees) {
      if (roots_[root] == dir.path) affected.insert(root);
    }
    if (mask & kGoneMask) dirs_.erase(wd);  // the kernel has dropped this watch
    // A folder moved inside a tree is handled by its parent's moved-from and moved-to.
    rootsChanged(affected, sink);
    return;
  }

  if (!dir.trees.empty()) {
    if (folderEntry && (mask & IN_MOVED_FROM)) movedFrom_[cookie] = item;
    if (folderEntry && entryAdded) {
      auto from = (mask & IN_MOVED_TO) ? movedFrom_.find(cookie) : movedFrom_.end();
      std::set<std::size_t> touched;
      if (from != movedFrom_.end()) {
        moveTree(from->second, item, dir.trees);
        for (std::size_t root = 0; root < roots_.size(); ++root) {
          if (within(roots_[root], from->second)) touched.insert(root);
        }
        movedFrom_.erase(from);
      }
      // Also after a move: a folder made and renamed before its events were read has no
      // watch yet. Watches that exist are found again, not doubled.
      addTree(item, dir.trees, nullptr, &sink);
      for (std::size_t root = 0; root < roots_.size(); ++root) {
        if (within(roots_[root], item) && !dir.awaiting.contains(root)) touched.insert(root);
      }
      rootsChanged(touched, sink);
    }
    sink({dir.path, entry, false});
  }

  if (!dir.awaiting.empty() && entryAdded) {
    std::set<std::size_t> due;
    for (std::size_t root : dir.awaiting) {
      if (within(roots_[root], item)) due.insert(root);
    }
    rootsChanged(due, sink);
  }
}

void FolderWatch::readAll(const Sink& sink) {
  if (fd_ < 0) return;
  for (int reads = 0; reads < kMaxReadsPerPass; ++reads) {
    ssize_t length = read(fd_, buffer_.data(), buffer_.size());
    if (length <= 0) break;  // EAGAIN: everything queued has been read
    for (ssize_t offset = 0; offset < length;) {
      inotify_event event;
      std::memcpy(&event, buffer_.data() + offset, sizeof event);
      const char* name = event.len ? buffer_.data() + offset + sizeof event : nullptr;
      handle(event.wd, event.mask, event.cookie, name, sink);
      offset += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  // A folder moved out with no moved-to in a tree has left the trees.
  for (const auto& [cookie, path] : std::exchange(movedFrom_, {})) {
    dropTree(path);
    std::set<std::size_t> touched;
    for (std::size_t root = 0; root < roots_.size(); ++root) {
      if (within(roots_[root], path)) touched.insert(root);
    }
    rootsChanged(touched, sink);
  }
}

}  // namespace platform::events_detail
