// The move that never replaces, over real folders: within one file system and across two
// (the memory file system against the temporary folder), with faults injected part-way
// and a concurrent creator racing the move for the destination.
#include "platform/safe_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "testing/privileges.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/tree.h"

using platform::MoveResult;
using platform::safeMove;
using testing_support::describeTree;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Builds items on disk, moves them, and compares descriptions of the trees taken before and after.
// A successful move must give the same description at the new path and leave nothing at the old; a
// refused one must leave both sides as they were. Tests that need a second file system skip
// without one, while others just drop that half of their cases. Faults that need a process limit
// or another user run in a child process, which reports through its output and exit status.
void makeLink(const std::string& target, const std::string& at) {
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
}

// A small collection: files, a subfolder, a link inside, modes that are not the defaults,
// and fixed times.
void makeCollection(const std::string& at) {
  writeFile(at + "/Contents/Info.plist", "info");
  writeFile(at + "/Contents/Resources/A.keylayout", "layout A");
  writeFile(at + "/Contents/Resources/tool", "#!/bin/sh\n");
  chmod((at + "/Contents/Resources/tool").c_str(), 0751);
  chmod((at + "/Contents/Info.plist").c_str(), 0604);
  chmod((at + "/Contents/Resources").c_str(), 0750);
  makeLink("Resources/A.keylayout", at + "/Contents/Current");
  // The access time comes first, then the modification time. Both carry nanoseconds, so rounding
  // to whole seconds would change them.
  const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
  // The times are set after everything has been created, because adding an entry to a folder
  // renews that folder's modification time.
  for (const char* item : {"/Contents/Info.plist", "/Contents/Resources/A.keylayout",
                           "/Contents/Resources", "/Contents", ""}) {
    utimensat(AT_FDCWD, (at + item).c_str(), times, 0);
  }
  // Without AT_SYMLINK_NOFOLLOW this would stamp the file that the link points to and leave the
  // link's own times as they were.
  utimensat(AT_FDCWD, (at + "/Contents/Current").c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Folders on two file systems, or a skip.
struct TwoDevices {
  TempDir here;
  // Stays empty when no second file system is found, so it must be tested before it is
  // dereferenced.
  std::optional<TempDir> there;
  TwoDevices() {
    if (auto other = testing_support::otherDeviceThan(here.path())) there.emplace(*other);
  }
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of the first use of the second folder.
#define REQUIRE_TWO_DEVICES(devices)                                                      \
  if (!(devices).there)                                                                   \
  GTEST_SKIP() << "needs two file systems: /dev/shm is missing or on the same device as " \
               << (devices).here.path()

// Whether `folder` holds anything but `expected` names (a leftover temporary copy).
std::vector<std::string> namesIn(const std::string& folder) {
  return testing_support::listNames(folder);
}

}  // namespace

TEST(SafeMove, MovesEachKindOfItemWithinOneFileSystem) {
  TempDir dir;
  writeFile(dir / "file.keylayout", "layout");
  makeCollection(dir / "Set.bundle");
  makeLink("nowhere", dir / "dangling");
  testing_support::makeFolders(dir / "target");
  // Following this link would mean moving "target" into itself, so the case succeeds only if the
  // link itself is what moves.
  makeLink("target", dir / "folder-link");
  for (const char* name : {"file.keylayout", "Set.bundle", "dangling", "folder-link"}) {
    SCOPED_TRACE(name);
    std::string before = describeTree(dir / name, true);
    MoveResult result = safeMove(dir / name, dir / "target/moved");
    // A failed move ends the test here, since the later cases need "target/moved" to be free
    // again.
    ASSERT_TRUE(result) << std::strerror(result.error);
    EXPECT_EQ(describeTree(dir / "target/moved", true), before);
    EXPECT_FALSE(testing_support::exists(dir / name));
    ASSERT_TRUE(safeMove(dir / "target/moved", dir / name));  // back, for the next case
  }
}

TEST(SafeMove, NeverReplacesWhatIsAtTheDestination) {
  TwoDevices devices;
  std::vector<std::string> destinationFolders = {devices.here / "in"};
  if (devices.there) destinationFolders.push_back(devices.there->path());
  struct Case {
    const char* name;
    void (*make)(const std::string& at);
  } occupants[] = {
      {"file", [](const std::string& at) { writeFile(at, "theirs"); }},
      {"empty folder", [](const std::string& at) { testing_support::makeFolders(at); }},
      {"folder", [](const std::string& at) { writeFile(at + "/inner", "theirs"); }},
      {"link", [](const std::string& at) { makeLink("/", at); }},
      {"dangling link", [](const std::string& at) { makeLink("missing", at); }},
  };
  // Numbers the cases so that none meets another's leftovers. With two destination folders, five
  // occupants and two kinds of source, it runs from 0 to 19; with one folder it stops at 9.
  int n = 0;
  for (const auto& folder : destinationFolders) {
    testing_support::makeFolders(folder);
    for (const auto& occupant : occupants) {
      for (bool sourceIsFolder : {false, true}) {
        SCOPED_TRACE(folder + ", " + occupant.name + (sourceIsFolder ? ", folder" : ", file"));
        std::string source = devices.here / ("source" + std::to_string(n));
        std::string destination = folder + "/taken" + std::to_string(n++);
        if (sourceIsFolder) {
          makeCollection(source);
        } else {
          writeFile(source, "mine");
        }
        occupant.make(destination);
        std::string sourceBefore = describeTree(source);
        std::string destinationBefore = describeTree(destination);
        std::vector<std::string> namesBefore = namesIn(folder);
        MoveResult result = safeMove(source, destination);
        EXPECT_EQ(result.error, EEXIST);
        // Across devices the source has already been copied when the final rename is refused. It
        // survives because its removal comes only after that rename succeeds.
        EXPECT_EQ(describeTree(source), sourceBefore);
        EXPECT_EQ(describeTree(destination), destinationBefore);
        // Across devices the refused move had a complete temporary copy in this folder, so an
        // unchanged list of names shows that the copy was removed.
        EXPECT_EQ(namesIn(folder), namesBefore);
      }
    }
  }
}

// The move of a folder into itself goes furthest. The first rename gives EINVAL, which could also
// mean that the file system cannot refuse to replace, so the fallback reserves the new name with
// an empty folder. Its plain rename gives EINVAL again, and the reservation is removed. The ".."
// and "/" cases stop earlier, at the check of the names, before any folder is opened.
TEST(SafeMove, FailsWithoutChangingAnything) {
  TempDir dir;
  makeCollection(dir / "Set.bundle");
  writeFile(dir / "file", "x");
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    int error;
  } cases[] = {
      {"missing source", dir / "missing", dir / "new", ENOENT},
      {"missing destination folder", dir / "file", dir / "no/such/folder/file", ENOENT},
      {"destination folder is a file", dir / "file", dir / "file/inner", ENOTDIR},
      {"folder into itself", dir / "Set.bundle", dir / "Set.bundle/Contents/Set.bundle", EINVAL},
      {"parent by ..", dir / "Set.bundle/..", dir / "elsewhere", EBUSY},
      {"root", "/", dir / "root", EBUSY},
  };
  // One description serves all the cases, because none of them may change anything.
  std::string before = describeTree(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(safeMove(c.from, c.to).error, c.error);
    EXPECT_EQ(describeTree(dir.path()), before);
  }
}

TEST(SafeMove, AcrossFileSystemsCopiesWholeThenRemovesTheSource) {
  TwoDevices devices;
  REQUIRE_TWO_DEVICES(devices);
  // The file of 300000 bytes exceeds the 131072-byte buffer of the copy by hand. Where
  // copy_file_range is not available between the two file systems, reading it takes at least three
  // rounds, so a mistake in joining the pieces would show.
  struct Case {
    const char* name;
    void (*make)(const std::string& at);
  } cases[] = {
      {"Set.bundle", makeCollection},
      {"A.keylayout", [](const std::string& at) { writeFile(at, std::string(300000, 'k')); }},
      {"link", [](const std::string& at) { makeLink("../somewhere/else", at); }},
  };
  // Each direction makes its own source, so the second pass does not depend on what the first one
  // left.
  for (bool outward : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (outward ? " outward" : " inward"));
      std::string fromFolder = outward ? devices.here.path() : devices.there->path();
      std::string toFolder = outward ? devices.there->path() : devices.here.path();
      std::string from = fromFolder + "/" + c.name;
      std::string to = toFolder + "/moved-" + c.name;
      c.make(from);
      std::string before = describeTree(from, true);
      // The observer hears of a temporary path before each attempt to create it, so a second entry
      // would mean that the first name was taken.
      std::vector<std::string> temporaries;
      MoveResult result =
          safeMove(from, to, [&](const std::string& path) { temporaries.push_back(path); });
      ASSERT_TRUE(result) << std::strerror(result.error);
      EXPECT_EQ(describeTree(to, true), before);
      EXPECT_FALSE(testing_support::exists(from));
      // The copy was made under a hidden name beside its final one, which is gone now.
      ASSERT_EQ(temporaries.size(), 1u);
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // that the path begins with this prefix.
      EXPECT_EQ(temporaries[0].rfind(toFolder + "/.qf-move-", 0), 0u) << temporaries[0];
      EXPECT_FALSE(testing_support::exists(temporaries[0]));
    }
  }
}

TEST(SafeMove, AFailedCopyLeavesTheSourceWholeAndNoPartialCopy) {
  TwoDevices devices;
  REQUIRE_TWO_DEVICES(devices);
  std::string from = devices.here / "Set.bundle";
  makeCollection(from);
  writeFile(from + "/Contents/Resources/Z-large.keylayout", std::string(200000, 'z'));
  std::string before = describeTree(from, true);
  std::string to = devices.there->path() + "/Set.bundle";
  // The limit on file size makes the large file's write fail after others were copied;
  // with SIGXFSZ ignored, as QFFileMover ignores it, the write fails instead of the process.
  testing_support::ChildOptions limited;
  limited.fileSizeLimit = 100000;
  auto child = testing_support::runInChild(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        MoveResult result = safeMove(from, to);
        std::printf("%d %d %s", result.error, static_cast<int>(result.step), result.item.c_str());
        return 0;
      },
      limited);
  EXPECT_EQ(child.out,
            std::to_string(EFBIG) + " 1 " + from + "/Contents/Resources/Z-large.keylayout");
  EXPECT_EQ(describeTree(from, true), before);
  EXPECT_TRUE(namesIn(devices.there->path()).empty());
}

// The faults that only an ordinary user meets: an unreadable file inside the folder, and
// a source folder that may be read but not emptied. As root the test runs the move as a
// throwaway user.
TEST(SafeMove, UnreadableOrUnremovableSourceFailsBeforeAnythingStays) {
  TwoDevices devices;
  REQUIRE_TWO_DEVICES(devices);
  std::optional<testing_support::ThrowawayUser> user;
  testing_support::ChildOptions options;
  // Root passes the permission checks that these cases rely on, so the expected EACCES would not
  // come.
  if (testing_support::runningAsRoot()) {
    user.emplace();
    options = user->asUser();
    // The other user has to pass through the first folder to reach the source, and has to create
    // the copy in the second.
    chmod(devices.here.path().c_str(), 0755);
    chmod(devices.there->path().c_str(), 0777);
  }
  // Without root this does nothing, as the items already belong to the user running the test.
  auto give = [&](const std::string& path) {
    if (user) user->own(path);
  };
  struct Case {
    const char* what;
    // The path is relative to the collection; an empty one means the folder that holds the
    // collection.
    const char* closed;  // the item the user may not use
    mode_t mode;
    int error;
    // True when the error comes from the copying itself, false when the checks on the source's
    // parent folder refuse before a temporary name is tried.
    bool copyStarted;
    bool othersItem;  // the collection is not the user's own (needs root to set up)
  } cases[] = {
      {"unreadable file", "Contents/Resources/A.keylayout", 0200, EACCES, true, false},
      {"folder that cannot be emptied", "Contents/Resources", 0555, EACCES, true, false},
      {"source folder that cannot be emptied", "", 0555, EACCES, false, false},
      {"another's item in a sticky folder", "", 01777, EPERM, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersItem && !user) continue;
    // The pointer difference is the index of the case, which gives each its own folder, from
    // "holder-0" on.
    std::string holder = devices.here / (std::string("holder-") + std::to_string(&c - cases));
    std::string from = holder + "/Set.bundle";
    makeCollection(from);
    for (const char* item :
         {"", "/Set.bundle", "/Set.bundle/Contents", "/Set.bundle/Contents/Info.plist",
          "/Set.bundle/Contents/Current", "/Set.bundle/Contents/Resources",
          "/Set.bundle/Contents/Resources/A.keylayout", "/Set.bundle/Contents/Resources/tool"}) {
      // In the sticky case everything stays with root. Mode 01777 lets the user write in the
      // holder, but they own neither the holder nor the collection, so removal is refused with
      // EPERM.
      if (!c.othersItem) give(holder + item);
    }
    std::string closed = *c.closed ? from + "/" + c.closed : holder;
    // Described before the mode is changed, while everything can still be read.
    std::string before = describeTree(from, true);
    struct stat original {};
    lstat(closed.c_str(), &original);
    chmod(closed.c_str(), c.mode);
    std::string to = devices.there->path() + "/Set.bundle";
    auto child = testing_support::runInChild(
        [&] {
          MoveResult result = safeMove(from, to);
          std::printf("%d %s", result.error, result.item.c_str());
          // The exit status carries whether the copy step was reached, and is compared with
          // copyStarted below.
          return result.step == MoveResult::Step::Copy ? 1 : 0;
        },
        options);
    // The output is the error number, a space and the item's path, so the text before the first
    // space is the number. The space is printed even when the item is empty.
    EXPECT_EQ(child.out.substr(0, child.out.find(' ')), std::to_string(c.error)) << child.out;
    EXPECT_EQ(child.status, c.copyStarted ? 1 : 0);
    // The old mode must return before the comparison, since the description was taken with it. The
    // mask keeps the permission bits and drops the file type.
    chmod(closed.c_str(), original.st_mode & 07777);
    EXPECT_EQ(describeTree(from, true), before);
    EXPECT_TRUE(namesIn(devices.there->path()).empty());
  }
}

// A creator that puts an empty folder (which a plain rename would silently replace) or a
// file at the destination while the move runs: exactly one of the two wins, and the
// loser's item is untouched.
TEST(SafeMove, AConcurrentCreatorIsNeverOverwritten) {
  TwoDevices devices;
  // The subfolder keeps the sources out of the count of names at the end of each round.
  std::vector<std::string> folders = {devices.here / "to"};
  if (devices.there) folders.push_back(devices.there->path());
  for (const auto& folder : folders) {
    testing_support::makeFolders(folder);
    // Which side comes first is up to the scheduler, so many rounds are needed to meet different
    // timings.
    for (int round = 0; round < 300; ++round) {
      std::string from = devices.here / ("from" + std::to_string(round));
      std::string to = folder + "/item" + std::to_string(round);
      // Odd rounds move a large file and even ones a small one, which varies how long a copy
      // across devices takes. As every third round creates a folder, six rounds in a row pair both
      // sizes with both kinds of rival: round 0 is small against a folder, round 3 large against a
      // folder.
      writeFile(from, std::string(round % 2 ? 100000 : 10, 'm'));
      std::atomic<bool> go{false};
      // A plain bool is enough, because it is read only after join, which orders the thread's
      // write before the read.
      bool created = false;
      std::thread creator([&] {
        // Spins instead of sleeping, so that the creator starts as close as possible to the move.
        while (!go) {
        }
        // Both mkdir and O_EXCL fail if the name exists, so the creator cannot take over what the
        // move has already put there.
        if (round % 3 == 0) {
          created = mkdir(to.c_str(), 0755) == 0;
        } else {
          int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          created = fd >= 0 && write(fd, "theirs", 6) == 6;
          if (fd >= 0) close(fd);
        }
      });
      go = true;
      MoveResult result = safeMove(from, to);
      creator.join();
      SCOPED_TRACE(folder + " round " + std::to_string(round));
      // The two values must differ: both true would mean that one replaced the other, both false
      // that neither got the name.
      ASSERT_NE(bool(result), created) << std::strerror(result.error);
      if (created) {
        EXPECT_EQ(result.error, EEXIST);
        EXPECT_EQ(testing_support::readFile(from)->size(), round % 2 ? 100000u : 10u);
        // In rounds divisible by three the creator made a folder, which has no text to read.
        if (round % 3 != 0) {
          EXPECT_EQ(testing_support::readFile(to), "theirs");
        }
      } else {
        EXPECT_FALSE(testing_support::exists(from));
      }
      // Each round leaves one item here whoever wins, so round 0 ends with one name and round 299
      // with 300. One more would be a temporary copy left behind.
      EXPECT_EQ(namesIn(folder).size(), static_cast<size_t>(round + 1));
    }
  }
}

// Another program changes the source while it is copied across file systems: it saves a
// file anew (a new file renamed over the old, as editors save) or adds an item to the
// collection. What it wrote must survive, at the new path or at the old.
TEST(SafeMove, ASourceChangedWhileItIsCopiedKeepsWhatChanged) {
  TwoDevices devices;
  REQUIRE_TWO_DEVICES(devices);
  struct Case {
    const char* what;
    const char* item;     // the item moved
    const char* large;    // the file inside it whose copy the change waits for
    const char* changed;  // what the other program writes, inside the item
  } cases[] = {
      {"a file saved anew", "A.keylayout", "", ""},
      {"an item added to a collection", "Set.bundle", "/Contents/Resources/Large.keylayout",
       "/Added.keylayout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string from = devices.here / c.item;
    std::string to = devices.there->path() + "/" + c.item;
    std::string changed = std::string(c.changed);
    bool changedInTime = false;
    // Large enough that the change falls within the copy; doubled until it does.
    for (size_t size = size_t{1} << 24; !changedInTime && size <= (size_t{1} << 28); size *= 2) {
      testing_support::removeTree(from);
      testing_support::removeTree(to);
      writeFile(from + c.large, std::string(size, 'o'));
      std::atomic<bool> known{false};
      std::atomic<bool> moved{false};
      std::string temporary;
      // The move may be over before this thread sees its copy (the machine is busy): then
      // the copy is gone, and with it the source's folder, and the change comes too late.
      std::thread other([&] {
        while (!known && !moved) {
        }
        while (!moved && !testing_support::exists(temporary + c.large)) {
        }
        if (moved) return;
        try {
          if (changed.empty()) {
            writeFile(from + ".saving", "saved");
            ::rename((from + ".saving").c_str(), from.c_str());
          } else {
            writeFile(from + changed, "saved");
          }
        } catch (const std::runtime_error&) {
          return;
        }
        changedInTime = testing_support::exists(temporary);  // the copy still ran
      });
      MoveResult result = safeMove(from, to, [&](const std::string& path) {
        temporary = path;
        known = true;
      });
      moved = true;
      other.join();
      if (!changedInTime) continue;
      bool kept = testing_support::readFile(from + changed) == "saved" ||
                  testing_support::readFile(to + changed) == "saved";
      EXPECT_TRUE(kept) << "error " << result.error;
      if (!result) {
        EXPECT_EQ(result.step, MoveResult::Step::RemoveSource);
        EXPECT_EQ(testing_support::readFile(to + c.large)->size(), size) << "the copy stands";
      }
    }
    EXPECT_TRUE(changedInTime) << "the change never fell within the copy";
    testing_support::removeTree(from);
    testing_support::removeTree(to);
  }
}

// A file swapped for a named pipe after it was looked at, as another program may: opened
// to be copied, a pipe without a writer would hold the move (and the application waiting
// for it) for good. A guard writes to the pipe if the move still waits after a while.
TEST(SafeMove, AFileSwappedForAPipeFailsInsteadOfWaiting) {
  TwoDevices devices;
  REQUIRE_TWO_DEVICES(devices);
  std::string from = devices.here / "A.keylayout";
  std::string to = devices.there->path() + "/A.keylayout";
  writeFile(from, "layout");
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread guard([&] {
    for (int i = 0; i < 500 && !done; ++i) usleep(10000);
    int fd = open(from.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // a reader waits
    if (fd >= 0) {
      released = true;
      close(fd);
    }
  });
  MoveResult result = safeMove(from, to, [&](const std::string&) {
    unlink(from.c_str());
    mkfifo(from.c_str(), 0644);
  });
  done = true;
  guard.join();
  EXPECT_FALSE(released) << "the move waited on the pipe";
  EXPECT_EQ(result.error, EBUSY);
  EXPECT_EQ(result.step, MoveResult::Step::Copy);
  EXPECT_TRUE(namesIn(devices.there->path()).empty());
}

// Calls the fallback directly, since safeMove does not reach it where the kernel can refuse to
// replace. A file is refused when the link is made and a folder when its reservation is, in both
// cases before anything has moved.
TEST(SafeMove, FallbackWithoutTheKernelsRefusalNeverReplacesEither) {
  TempDir dir;
  writeFile(dir / "file", "mine");
  makeCollection(dir / "Set.bundle");
  writeFile(dir / "taken-file", "theirs");
  testing_support::makeFolders(dir / "taken-folder");
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    int error;
  } refusals[] = {
      {"file onto file", dir / "file", dir / "taken-file", EEXIST},
      {"folder onto empty folder", dir / "Set.bundle", dir / "taken-folder", EEXIST},
      {"folder onto file", dir / "Set.bundle", dir / "taken-file", EEXIST},
      {"folder into itself", dir / "Set.bundle", dir / "Set.bundle/Contents/x", EINVAL},
  };
  std::string before = describeTree(dir.path());
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::moveWithoutNoReplaceRename(c.from, c.to), c.error);
    EXPECT_EQ(describeTree(dir.path()), before);
  }
  // Taken now because the move below takes this path away. The successful moves come last, since
  // the refusals need both sources in place.
  std::string collection = describeTree(dir / "Set.bundle", true);
  EXPECT_EQ(platform::moveWithoutNoReplaceRename(dir / "file", dir / "moved-file"), 0);
  // Here the plain rename does replace something: the empty folder that the fallback has just made
  // at the new name.
  EXPECT_EQ(platform::moveWithoutNoReplaceRename(dir / "Set.bundle", dir / "Moved.bundle"), 0);
  EXPECT_EQ(testing_support::readFile(dir / "moved-file"), "mine");
  EXPECT_EQ(describeTree(dir / "Moved.bundle", true), collection);
  EXPECT_FALSE(testing_support::exists(dir / "file"));
  EXPECT_FALSE(testing_support::exists(dir / "Set.bundle"));
}
