// The move that never replaces; see safe_move.h.
//
// Everything below works on folder descriptors and names relative to them, so that a
// folder swapped for a link while the move runs cannot redirect it elsewhere.
#include "platform/safe_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/path.h"

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; 0 or the error that close reported.
  int closeNow() {
    int result = close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// An open folder listing; the descriptor it reads is its own.
class Listing {
 public:
  explicit Listing(int folder) {
    int own = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own >= 0 && (dir_ = fdopendir(own)) == nullptr) close(own);
  }
  ~Listing() {
    if (dir_ != nullptr) closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  bool ok() const { return dir_ != nullptr; }
  // The next name other than "." and ".."; none at the end or on failure (errno says).
  const char* next() {
    errno = 0;
    while (dirent* entry = readdir(dir_)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return name;
    }
    return nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

Fd openFolder(const std::string& path) {
  return Fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Moves without the kernel's refusal to replace: a file is linked at the new name and
// unlinked at the old; a folder reserves the new name with an empty folder, which a plain
// rename replaces (it replaces nothing else).
int moveByLinkOrReservation(int fromDir, const char* fromName, int toDir, const char* toName) {
  struct stat info {};
  if (fstatat(fromDir, fromName, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    if (linkat(fromDir, fromName, toDir, toName, 0) != 0) return errno;
    if (unlinkat(fromDir, fromName, 0) != 0) {
      int error = errno;
      unlinkat(toDir, toName, 0);
      return error;
    }
    return 0;
  }
  if (mkdirat(toDir, toName, 0700) != 0) return errno;
  if (renameat(fromDir, fromName, toDir, toName) != 0) {
    int error = errno;
    unlinkat(toDir, toName, AT_REMOVEDIR);
    return error == ENOTEMPTY ? EEXIST : error;  // something was put in the reservation
  }
  return 0;
}

int renameOrFallback(int fromDir, const char* fromName, int toDir, const char* toName) {
  if (renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // Either the file system cannot refuse to replace, or a folder is moving into itself;
  // the fallback's plain rename gives EINVAL again for the latter.
  return moveByLinkOrReservation(fromDir, fromName, toDir, toName);
}

// Whether this process may remove entries from the folder `name` in `parent`: 0 or the
// error that its write and search rights give.
int entriesRemovable(int parent, const char* name) {
  return faccessat(parent, name, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The sticky bit's rule: in such a folder only root and the owners of the folder or of
// the item may remove the item.
int stickyAllows(const struct stat& folder, const struct stat& item) {
  uid_t self = geteuid();
  bool allowed =
      self == 0 || (folder.st_mode & S_ISVTX) == 0 || item.st_uid == self || folder.st_uid == self;
  return allowed ? 0 : EPERM;
}

// Whether the folder `folder` lies at or below the folder with identity (dev, ino).
bool liesWithin(int folder, dev_t dev, ino_t ino) {
  Fd current(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  while (current.ok()) {
    struct stat here {};
    if (fstat(current.get(), &here) != 0) return false;
    if (here.st_dev == dev && here.st_ino == ino) return true;
    Fd up(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!up.ok() || fstat(up.get(), &above) != 0) return false;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return false;  // the root
    current = std::move(up);
  }
  return false;
}

int copyData(int in, int out) {
  for (;;) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return errno;
    }
    break;  // not between these file systems: copy by hand from where it stopped
  }
  std::vector<char> buffer(size_t{1} << 17);
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// An item as it was when copied: a folder by its identity alone (removing its entries
// changes its times), anything else also by its size and modification time, so that an
// item replaced or written to while the copy ran is told apart.
using Identity = std::tuple<dev_t, ino_t, off_t, time_t, long>;

Identity identityOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return {info.st_dev, info.st_ino, 0, 0, 0};
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The copy of one item and everything below it, under a new name.
class TreeCopier {
 public:
  // Set once the top item of the copy exists, so that a failure knows there is a partial
  // copy to remove (and an EEXIST before that means the temporary name was taken).
  bool createdTop = false;
  std::string failedItem;
  // Every source item as it was read; only these may be removed once the copy stands.
  std::set<Identity> copied;

  int copy(int fromDir, const char* fromName, const struct stat& info, int toDir,
           const char* toName, const std::string& fromPath, bool top) {
    int error = copyOne(fromDir, fromName, info, toDir, toName, fromPath, top);
    if (error != 0 && failedItem.empty()) failedItem = fromPath;
    return error;
  }

 private:
  int copyOne(int fromDir, const char* fromName, const struct stat& info, int toDir,
              const char* toName, const std::string& fromPath, bool top) {
    if (S_ISDIR(info.st_mode))
      return copyFolder(fromDir, fromName, info, toDir, toName, fromPath, top);
    if (S_ISREG(info.st_mode)) return copyFile(fromDir, fromName, info, toDir, toName, top);
    if (S_ISLNK(info.st_mode)) return copyLink(fromDir, fromName, info, toDir, toName, top);
    copied.insert(identityOf(info));
    // Pipes, sockets and devices are made anew (devices only by root).
    if (mknodat(toDir, toName, info.st_mode & (S_IFMT | 0600), info.st_rdev) != 0) return errno;
    created(top);
    keepOwner(-1, toDir, toName, info);
    if (fchmodat(toDir, toName, permittedMode(-1, toDir, toName, info), 0) != 0) return errno;
    return keepTimes(-1, toDir, toName, info);
  }

  void created(bool top) {
    if (top) createdTop = true;
  }

  // The item as it is read from the open `fd`, not as its name named it a moment before;
  // EBUSY when another kind of item has taken its name meanwhile.
  int noteCopied(int fd, mode_t kind) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return errno;
    if ((now.st_mode & S_IFMT) != kind) return EBUSY;
    copied.insert(identityOf(now));
    return 0;
  }

  int copyFolder(int fromDir, const char* fromName, const struct stat& info, int toDir,
                 const char* toName, const std::string& fromPath, bool top) {
    Fd in(openat(fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok()) return errno;
    if (int error = noteCopied(in.get(), S_IFDIR); error != 0) return error;
    Listing listing(in.get());
    if (!listing.ok()) return errno;
    // Owner-only until whole, so nobody can reach into the copy meanwhile.
    if (mkdirat(toDir, toName, 0700) != 0) return errno;
    created(top);
    Fd out(openat(toDir, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.ok()) return errno;
    // The source's entries are removed once the copy is in place: each must be removable.
    int removable = entriesRemovable(fromDir, fromName);
    while (const char* name = listing.next()) {
      std::string itemPath = fromPath + "/" + name;
      struct stat item {};
      if (fstatat(in.get(), name, &item, AT_SYMLINK_NOFOLLOW) != 0) {
        failedItem = itemPath;
        return errno;
      }
      if (int error = removable != 0 ? removable : stickyAllows(info, item); error != 0) {
        failedItem = itemPath;
        return error;
      }
      if (int error = copy(in.get(), name, item, out.get(), name, itemPath, false); error != 0) {
        return error;
      }
    }
    if (errno != 0) return errno;
    keepOwner(out.get(), -1, "", info);
    if (fchmod(out.get(), permittedMode(out.get(), -1, "", info)) != 0) return errno;
    return keepTimes(out.get(), -1, "", info);
  }

  int copyFile(int fromDir, const char* fromName, const struct stat& info, int toDir,
               const char* toName, bool top) {
    // Not waiting: the name may stand for a pipe by now, which would wait for a writer.
    Fd in(openat(fromDir, fromName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.ok()) return errno;
    if (int error = noteCopied(in.get(), S_IFREG); error != 0) return error;
    Fd out(openat(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok()) return errno;
    created(top);
    if (int error = copyData(in.get(), out.get()); error != 0) return error;
    keepOwner(out.get(), -1, "", info);
    if (fchmod(out.get(), permittedMode(out.get(), -1, "", info)) != 0) return errno;
    if (int error = keepTimes(out.get(), -1, "", info); error != 0) return error;
    return out.closeNow();  // the last chance to hear of a lost write
  }

  int copyLink(int fromDir, const char* fromName, const struct stat& info, int toDir,
               const char* toName, bool top) {
    std::vector<char> target(static_cast<size_t>(info.st_size) + 2);
    for (;;) {
      ssize_t length = readlinkat(fromDir, fromName, target.data(), target.size());
      if (length < 0) return errno;
      if (static_cast<size_t>(length) < target.size()) {
        target[static_cast<size_t>(length)] = '\0';
        break;
      }
      target.resize(target.size() * 2);
    }
    if (symlinkat(target.data(), toDir, toName) != 0) return errno;
    copied.insert(identityOf(info));
    created(top);
    keepOwner(-1, toDir, toName, info);
    return keepTimes(-1, toDir, toName, info);  // a link's own mode means nothing here
  }

  // Gives the copy the source's owner and group where this process may (as root); the
  // copy otherwise belongs to whoever runs the move, as with any new file.
  static void keepOwner(int fd, int dir, const char* name, const struct stat& info) {
    if (geteuid() != 0) return;
    if (fd >= 0) {
      (void)fchown(fd, info.st_uid, info.st_gid);
    } else {
      (void)fchownat(dir, name, info.st_uid, info.st_gid, AT_SYMLINK_NOFOLLOW);
    }
  }

  // The source's mode, less set-user and set-group bits that the copy's owner and group
  // would not justify: a root-run copy that failed to take the owner must not be
  // set-user-root.
  static mode_t permittedMode(int fd, int dir, const char* name, const struct stat& info) {
    mode_t mode = info.st_mode & 07777;
    struct stat now {};
    int got = fd >= 0 ? fstat(fd, &now) : fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW);
    if (got != 0 || now.st_uid != info.st_uid) mode &= ~mode_t{S_ISUID};
    if (got != 0 || now.st_gid != info.st_gid) mode &= ~mode_t{S_ISGID};
    return mode;
  }

  static int keepTimes(int fd, int dir, const char* name, const struct stat& info) {
    const timespec times[2] = {info.st_atim, info.st_mtim};
    int done = fd >= 0 ? futimens(fd, times) : utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW);
    return done == 0 ? 0 : errno;
  }
};

// Removes `name` in `dir` and everything below it; the first failure's error, after
// removing all that could be. `failedItem` names where it failed. With `only`, an item
// that is not in it stays, with its folders, and fails with EBUSY: whatever another
// program put in the source while it was copied is in no copy.
int removeTree(int dir, const char* name, const std::string& path, std::string& failedItem,
               const std::set<Identity>* only = nullptr) {
  auto fail = [&](int error) {
    if (failedItem.empty()) failedItem = path;  // the first failure, as the error is
    return error;
  };
  struct stat info {};
  if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
  if (only && !only->contains(identityOf(info))) return fail(EBUSY);
  int first = 0;
  if (S_ISDIR(info.st_mode)) {
    Fd folder(openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok()) return fail(errno);
    struct stat opened {};
    if (fstat(folder.get(), &opened) != 0) return fail(errno);
    if (only && !only->contains(identityOf(opened))) return fail(EBUSY);
    Listing listing(folder.get());
    if (!listing.ok()) return fail(errno);
    std::vector<std::string> names;
    while (const char* entry = listing.next()) names.emplace_back(entry);
    for (const std::string& entry : names) {
      int error = removeTree(folder.get(), entry.c_str(), path + "/" + entry, failedItem, only);
      if (first == 0) first = error;
    }
  }
  if (unlinkat(dir, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 && first == 0) {
    first = errno;
    failedItem = path;
  }
  return first;
}

std::string temporaryName() {
  static std::mt19937_64 generator(std::random_device{}());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".qf-move-";
  for (int i = 0; i < 10; ++i) name.push_back(kLetters[generator() % (sizeof(kLetters) - 1)]);
  return name;
}

MoveResult copyAcross(int fromDir, const std::string& from, const std::string& name, int toDir,
                      const std::string& to, const std::string& toName,
                      const TemporaryItemObserver& observer) {
  MoveResult result;
  struct stat item {};
  struct stat fromFolder {};
  if (fstatat(fromDir, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0 ||
      fstat(fromDir, &fromFolder) != 0) {
    result.error = errno;
    return result;
  }
  // A source that could be copied but not removed would end up in two places.
  std::string fromParent = path::deletingLastPathComponent(from);
  int error = entriesRemovable(AT_FDCWD, fromParent.c_str());
  if (error == 0) error = stickyAllows(fromFolder, item);
  if (error != 0) {
    result.error = error;
    return result;
  }
  if (S_ISDIR(item.st_mode) && liesWithin(toDir, item.st_dev, item.st_ino)) {
    result.error = EINVAL;
    return result;
  }

  std::string toParent = path::deletingLastPathComponent(to);
  std::string temporary;
  TreeCopier copier;
  error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST && !copier.createdTop; ++attempt) {
    temporary = temporaryName();
    if (observer) observer(path::appendingPathComponent(toParent, temporary));
    copier.failedItem.clear();
    error = copier.copy(fromDir, name.c_str(), item, toDir, temporary.c_str(), from, true);
  }
  if (error != 0) {
    if (copier.createdTop) {
      std::string ignored;
      removeTree(toDir, temporary.c_str(), temporary, ignored);
    }
    result.error = error;
    result.step = MoveResult::Step::Copy;
    result.item = copier.failedItem;
    return result;
  }
  if (int error = renameOrFallback(toDir, temporary.c_str(), toDir, toName.c_str()); error != 0) {
    std::string ignored;
    removeTree(toDir, temporary.c_str(), temporary, ignored);
    result.error = error;
    return result;
  }
  std::string failedItem;
  if (int removal = removeTree(fromDir, name.c_str(), from, failedItem, &copier.copied);
      removal != 0) {
    result.error = removal;
    result.step = MoveResult::Step::RemoveSource;
    result.item = failedItem;
  }
  return result;
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

MoveResult safeMove(const std::string& from, const std::string& to,
                    const TemporaryItemObserver& observer) {
  MoveResult result;
  std::string name = path::lastPathComponent(from);
  std::string toName = path::lastPathComponent(to);
  // "/" and ".." name no entry that can move; across devices they would copy a parent.
  if (!isPlainName(name) || !isPlainName(toName)) {
    result.error = EBUSY;
    return result;
  }
  Fd fromDir = openFolder(path::deletingLastPathComponent(from));
  if (!fromDir.ok()) {
    result.error = errno;
    return result;
  }
  Fd toDir = openFolder(path::deletingLastPathComponent(to));
  if (!toDir.ok()) {
    result.error = errno;
    return result;
  }
  result.error = renameOrFallback(fromDir.get(), name.c_str(), toDir.get(), toName.c_str());
  if (result.error != EXDEV) return result;
  return copyAcross(fromDir.get(), from, name, toDir.get(), to, toName, observer);
}

int moveWithoutNoReplaceRename(const std::string& from, const std::string& to) {
  std::string name = path::lastPathComponent(from);
  std::string toName = path::lastPathComponent(to);
  if (!isPlainName(name) || !isPlainName(toName)) return EBUSY;
  Fd fromDir = openFolder(path::deletingLastPathComponent(from));
  if (!fromDir.ok()) return errno;
  Fd toDir = openFolder(path::deletingLastPathComponent(to));
  if (!toDir.ok()) return errno;
  return moveByLinkOrReservation(fromDir.get(), name.c_str(), toDir.get(), toName.c_str());
}

}  // namespace platform
