// The folder listing and the home folder, over real temporary folders.
#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "testing/process.h"
#include "testing/temp_dir.h"

using platform::ErrorPtr;
using platform::FileManager;
using platform::Url;
using testing_support::TempDir;

namespace {

// Checks folder listings against real temporary folders, and the mapping from errno values to file
// error codes. listedNames reduces a listing to its last path components, checking on the way that
// each item's parent is the listed folder. It passes no error pointer and turns a failed listing
// into an empty vector, so the tests about failures call the manager themselves and look at the
// error.
std::vector<std::string> listedNames(const Url& folder, unsigned options) {
  auto items = FileManager::defaultManager().contentsOfDirectory(folder, options, nullptr);
  std::vector<std::string> names;
  if (items) {
    for (const auto& item : *items) {
      EXPECT_EQ(item.deletingLastPathComponent(), folder);
      names.push_back(item.lastPathComponent());
    }
  }
  // Sorting keeps the expected lists independent of the order in which the folder gives its
  // entries.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(FileManagerListing, ShallowAndSkipsHiddenNames) {
  TempDir dir;
  testing_support::writeFile(dir / "a.keylayout");
  testing_support::writeFile(dir / ".hidden.keylayout");
  testing_support::writeFile(dir / "Set.bundle/Contents/inner.keylayout");
  // The byte 0xFF can't occur in UTF-8, so this name shows that a listing passes names through as
  // bytes.
  testing_support::writeFile(dir / "bad\xFF name");
  Url folder = Url::fileURLWithPath(dir.path(), true);
  // The order is by byte value: "S" (0x53) comes before "a" (0x61). inner.keylayout must not
  // appear, since it lies two folders down.
  EXPECT_EQ(listedNames(folder, platform::kDirectoryEnumerationSkipsHiddenFiles),
            (std::vector<std::string>{"Set.bundle", "a.keylayout", "bad\xFF name"}));
  // Without the option the hidden name joins the three above, which makes 4. A listing that went
  // into Set.bundle would give more.
  EXPECT_EQ(listedNames(folder, platform::kDirectoryEnumerationNone).size(), 4u);
}

TEST(FileManagerListing, FailuresGiveReadErrors) {
  TempDir dir;
  testing_support::writeFile(dir / "file");
  // The second path exists but is a regular file, so listing it must fail with a different code
  // from the missing path.
  struct Case {
    std::string path;
    long code;
  } cases[] = {{dir / "missing", platform::kFileReadNoSuchFileError},
               {dir / "file", platform::kFileReadUnknownError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ErrorPtr error;
    auto items = FileManager::defaultManager().contentsOfDirectory(
        Url::fileURLWithPath(c.path), platform::kDirectoryEnumerationSkipsHiddenFiles, &error);
    EXPECT_FALSE(items.has_value());
    // ASSERT leaves the test here when no error was set, before the lines below dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, platform::kFileErrorDomain);
    EXPECT_EQ(error->code, c.code);
    ASSERT_TRUE(error->underlying);
    EXPECT_EQ(error->underlying->domain, platform::kPosixErrorDomain);
    EXPECT_NE(error->localizedDescription().find(c.path), std::string::npos);
  }
}

TEST(FileManagerListing, UnreadableFolderIsAnError) {
  TempDir dir;
  // The child may run as another user, who must be able to pass through the parent for "closed"
  // itself to be what refuses.
  chmod(dir.path().c_str(), 0755);
  testing_support::makeFolders(dir / "closed");
  chmod((dir / "closed").c_str(), 0);
  std::string closed = dir / "closed";
  // The child reports the error code it got, as an ordinary user would see it.
  auto child = testing_support::runInChild(
      [&] {
        ErrorPtr error;
        auto items = FileManager::defaultManager().contentsOfDirectory(
            Url::fileURLWithPath(closed), 0, &error);
        // The exit status tells the failures apart: 1 for a listing that succeeded or gave no
        // error, 2 for an error with another code.
        if (items || !error) return 1;
        return error->code == platform::kFileReadNoPermissionError ? 0 : 2;
      },
      testing_support::unprivileged());
  EXPECT_EQ(child.status, 0) << child.err;
}

TEST(FileErrors, CodesByOperation) {
  using platform::FileOperation;
  // The codes are written as numbers, so a change to a named constant can't slip through. The
  // operation matters as well as the errno: ENOENT gives 4 for a write and 260 for a read.
  struct Case {
    int errnoValue;
    FileOperation operation;
    long code;
  } cases[] = {
      {ENOENT, FileOperation::Write, 4},      {ENOENT, FileOperation::Read, 260},
      {EACCES, FileOperation::Write, 513},    {EPERM, FileOperation::Write, 513},
      {EACCES, FileOperation::Read, 257},     {EEXIST, FileOperation::Write, 516},
      {ENOTEMPTY, FileOperation::Write, 516}, {ENOSPC, FileOperation::Write, 640},
      {EROFS, FileOperation::Write, 642},     {ENAMETOOLONG, FileOperation::Write, 514},
      {EIO, FileOperation::Write, 512},       {ENOTDIR, FileOperation::Read, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(platform::fileErrorCode(c.errnoValue, c.operation), c.code);
  }
}
