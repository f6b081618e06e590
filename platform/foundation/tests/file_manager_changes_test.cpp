// Folder creation and moves through the file manager, over real folders: the error codes
// and descriptions that reach the application, and the announcement of each change as the
// process's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/file_manager.h"
#include "platform/own_changes.h"
#include "testing/privileges.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/tree.h"

using platform::ErrorPtr;
using platform::FileManager;
using platform::Url;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Registers itself for as long as it lives, so its scope decides which changes it sees. The list
// keeps the paths of each announcement in order; the counter is back at 0 only when as many
// changes ended as began.
struct Recorder : platform::OwnChangeListener {
  std::vector<std::vector<std::string>> begun;
  int open = 0;
  Recorder() { platform::addOwnChangeListener(this); }
  ~Recorder() override { platform::removeOwnChangeListener(this); }
  void ownChangeWillBegin(const std::vector<std::string>& paths) override {
    begun.push_back(paths);
    ++open;
  }
  void ownChangeDidEnd(const std::vector<std::string>&) override { --open; }
};

Url url(const std::string& path) { return Url::fileURLWithPath(path); }

// Runs `body` as a user who may not write where root may: a throwaway user as root, the
// test's own user otherwise. Its output is what `body` prints.
std::string unprivileged(const std::function<void()>& body) {
  // Declared outside the branch so that the throwaway user lasts until the child has run.
  std::optional<testing_support::ThrowawayUser> user;
  testing_support::ChildOptions options;
  if (testing_support::runningAsRoot()) {
    user.emplace();
    options = user->asUser();
  }
  return testing_support::runInChild(
             [&] {
               body();
               return 0;
             },
             options)
      .out;
}

}  // namespace

// Each row checks the result, the error and the announcement together. Only the topmost missing
// folder is announced: for "a/b/c" that is "a", which contains the others.
TEST(FileManagerCreateDirectory, MakesTheMissingFoldersOnTheWay) {
  TempDir dir;
  writeFile(dir / "file");
  testing_support::makeFolders(dir / "existing");
  struct Case {
    std::string folder;
    bool intermediates;
    long code;              // 0: success
    std::string failedAt;   // the item the error names
    // This can differ from the item of the error: creating "missing/new" without intermediates
    // fails naming "missing/new", yet the change was announced for "missing". Where an existing
    // item settles the outcome, nothing is announced.
    std::string announced;  // the one path the change names; "" for none
  } cases[] = {
      {dir / "a/b/c", true, 0, "", dir / "a"},
      {dir / "existing", true, 0, "", ""},
      {dir / "existing/new", false, 0, "", dir / "existing/new"},
      {dir / "existing", false, platform::kFileWriteFileExistsError, dir / "existing", ""},
      {dir / "file", true, platform::kFileWriteFileExistsError, dir / "file", ""},
      {dir / "file/below/deep", true, platform::kFileWriteFileExistsError, dir / "file", ""},
      {dir / "missing/new", false, platform::kFileNoSuchFileError, dir / "missing/new",
       dir / "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // A new recorder for each row, so the list holds this call's announcements alone.
    Recorder recorder;
    ErrorPtr error;
    bool made =
        FileManager::defaultManager().createDirectory(url(c.folder), c.intermediates, &error);
    EXPECT_EQ(made, c.code == 0);
    if (c.code == 0) {
      EXPECT_FALSE(error);
      struct stat info {};
      EXPECT_TRUE(stat(c.folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    } else {
      // An assertion that stops the test, since the lines below dereference the error.
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain, platform::kFileErrorDomain);
      EXPECT_EQ(error->code, c.code);
      EXPECT_EQ(error->userInfo.at(platform::kFilePathKey), c.failedAt);
      EXPECT_NE(error->localizedDescription().find(c.failedAt), std::string::npos);
      ASSERT_TRUE(error->underlying);
      EXPECT_EQ(error->underlying->domain, platform::kPosixErrorDomain);
    }
    if (c.announced.empty()) {
      EXPECT_TRUE(recorder.begun.empty());
    } else {
      // Exactly one announcement with exactly one path; a second change for a deeper folder would
      // fail here.
      EXPECT_EQ(recorder.begun, (std::vector<std::vector<std::string>>{{c.announced}}));
    }
    // An announced change must also be ended when the creation failed.
    EXPECT_EQ(recorder.open, 0);
  }
}

// The rows depend on their order: the first two moves put the layout and the bundle into "to", and
// later rows use them there as sources. The failing rows cover a destination that exists, be it a
// file or an empty folder, a missing source and a missing destination folder.
TEST(FileManagerMoveItem, MovesAndReportsFailuresWithTheirCodes) {
  TempDir dir;
  writeFile(dir / "A.keylayout", "A");
  writeFile(dir / "Set.bundle/Contents/B.keylayout", "B");
  writeFile(dir / "taken", "theirs");
  testing_support::makeFolders(dir / "empty");
  testing_support::makeFolders(dir / "to");
  struct Case {
    std::string from;
    std::string to;
    long code;  // 0: success
  } cases[] = {
      {dir / "A.keylayout", dir / "to/A.keylayout", 0},
      {dir / "Set.bundle", dir / "to/Set.bundle", 0},
      {dir / "to/A.keylayout", dir / "taken", platform::kFileWriteFileExistsError},
      {dir / "to/Set.bundle", dir / "empty", platform::kFileWriteFileExistsError},
      {dir / "gone", dir / "to/gone", platform::kFileNoSuchFileError},
      {dir / "to/A.keylayout", dir / "missing/A.keylayout", platform::kFileNoSuchFileError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    Recorder recorder;
    // Taken before the move, to compare with the destination after a success and with the source
    // after a failure.
    std::string before = testing_support::describeTree(c.from);
    ErrorPtr error;
    bool moved = FileManager::defaultManager().moveItem(url(c.from), url(c.to), &error);
    EXPECT_EQ(moved, c.code == 0);
    // Both ends belong to one change, and it is announced even when the move then fails.
    EXPECT_EQ(recorder.begun, (std::vector<std::vector<std::string>>{{c.from, c.to}}));
    EXPECT_EQ(recorder.open, 0);
    if (c.code == 0) {
      EXPECT_EQ(testing_support::describeTree(c.to), before);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, c.code);
    // Position 0 means that the description begins with this text. The reason after the colon is
    // left open.
    EXPECT_EQ(
        error->localizedDescription().find("Couldn't move “" + c.from + "” to “" + c.to + "”: "),
        0u)
        << error->localizedDescription();
    EXPECT_EQ(testing_support::describeTree(c.from), before);
  }
}

TEST(FileManagerMoveItem, ARefusedWriteIsThePermissionError) {
  TempDir dir;
  // The child may run as another user, who must be able to pass through this folder to reach the
  // ones inside.
  chmod(dir.path().c_str(), 0755);
  writeFile(dir / "closed/A.keylayout", "A");
  testing_support::makeFolders(dir / "open");
  // Set explicitly, since the umask could take the write permission for others from a newly made
  // folder.
  chmod((dir / "open").c_str(), 0777);
  // Must come after the layout is written into the folder. Without write permission on a folder no
  // entry can be added to it or removed from it, so a move fails in either direction.
  chmod((dir / "closed").c_str(), 0555);
  struct Case {
    const char* what;
    std::function<void()> attempt;
  } cases[] = {
      {"move out of a folder it may not write",
       [&] {
         ErrorPtr error;
         FileManager::defaultManager().moveItem(url(dir / "closed/A.keylayout"),
                                                url(dir / "open/A.keylayout"), &error);
         // The error object stays in the child process, so its code travels back as printed text;
         // 0 stands for no error.
         std::printf("%ld", error ? error->code : 0);
       }},
      {"move into a folder it may not write",
       [&] {
         ErrorPtr error;
         // Written by the child itself, so that the file belongs to the user who moves it and only
         // the closed destination stands in the way.
         writeFile(dir / "open/B.keylayout", "B");
         FileManager::defaultManager().moveItem(url(dir / "open/B.keylayout"),
                                                url(dir / "closed/B.keylayout"), &error);
         std::printf("%ld", error ? error->code : 0);
       }},
      {"create a folder where it may not",
       [&] {
         ErrorPtr error;
         // Intermediates are allowed, so the refusal comes from the closed folder at "a" and not
         // from a missing parent.
         FileManager::defaultManager().createDirectory(url(dir / "closed/a/b"), true, &error);
         std::printf("%ld", error ? error->code : 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unprivileged(c.attempt), "513");
  }
  // The first attempt must not have taken the layout out of its folder.
  EXPECT_TRUE(testing_support::exists(dir / "closed/A.keylayout"));
}

// A rename cannot cross file systems, so the move has to copy. The child's file size limit makes
// that copy fail partway, and the test checks that the source is unchanged and the destination
// folder is empty.
TEST(FileManagerMoveItem, AcrossFileSystemsAFailedCopyNamesTheItemAndLeavesNoCopy) {
  TempDir here;
  auto other = testing_support::otherDeviceThan(here.path());
  if (!other) GTEST_SKIP() << "needs /dev/shm on another device than " << here.path();
  TempDir there(*other);
  std::string from = here / "Set.bundle";
  writeFile(from + "/Contents/A.keylayout", "A");
  // Twice the limit of 50000 set for the child, while the other layout's single byte fits. This
  // process writes the file, and the limit does not apply to it.
  writeFile(from + "/Contents/Z.keylayout", std::string(100000, 'z'));
  std::string to = there / "Set.bundle";
  std::string before = testing_support::describeTree(from, true);
  // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
  testing_support::ChildOptions limited;
  limited.fileSizeLimit = 50000;
  auto child = testing_support::runInChild(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        // Created in the child because the move is announced there. The size test below comes
        // first, so the second entry is read only if there is one.
        Recorder recorder;
        ErrorPtr error;
        FileManager::defaultManager().moveItem(url(from), url(to), &error);
        // The change, and inside it the temporary copy beside the destination.
        bool announced = recorder.begun.size() == 2 &&
                         recorder.begun[1][0].rfind(there.path() + "/.qf-move-", 0) == 0;
        std::printf("%ld %d\n%s", error ? error->code : 0, announced,
                    error ? error->localizedDescription().c_str() : "");
        return 0;
      },
      limited);
  // The first line holds the error code and the flag for the expected announcements. The message
  // names the whole move first and then the one file inside the bundle that failed.
  EXPECT_EQ(child.out, "512 1\nCouldn't move “" + from + "” to “" + to + "”, because “" + from +
                           "/Contents/Z.keylayout” couldn't be copied: File too large.");
  EXPECT_EQ(testing_support::describeTree(from, true), before);
  // Not even the temporary copy may be left beside the destination.
  EXPECT_TRUE(testing_support::listNames(there.path()).empty());
}

// A URL that names no item of this computer stands for none of its local files, whatever
// its path: neither end of a move nor a folder to create.
TEST(FileManagerURLs, TouchNothingForAURLThatIsNoLocalFile) {
  TempDir dir;
  const std::string path = dir / "German.keylayout";
  const std::string target = dir / "target";
  testing_support::makeFolders(target);
  // Dereferences the result unchecked, so each text given here must have a well-formed scheme.
  auto at = [](const std::string& text) { return *Url::fromString(text); };
  struct Case {
    const char* name;
    // The relative source has the file scheme and no host, but its path does not begin with a
    // slash, so it is no local file either.
    Url from, to;
    long code;
  } cases[] = {
      {"web source", at("https://example.org" + path), url(target + "/German.keylayout"),
       platform::kFileWriteUnsupportedSchemeError},
      {"other computer's source", at("file://elsewhere.example" + path),
       url(target + "/German.keylayout"), platform::kFileWriteUnsupportedSchemeError},
      {"web destination", url(path), at("https://example.org" + target + "/G.keylayout"),
       platform::kFileWriteUnsupportedSchemeError},
      {"relative source", at("file:German.keylayout"), url(target + "/German.keylayout"),
       platform::kFileWriteUnsupportedSchemeError},
      // Read up to the zero byte, the name would be that of the layout beside it.
      {"zero byte", at("file://" + path + "%00.keylayout"), url(target + "/x.keylayout"),
       platform::kFileWriteInvalidFileNameError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each row, so that a move wrongly carried out would have a real file to take
    // and would show in the listings below.
    writeFile(path, "de");
    Recorder recorder;
    ErrorPtr error;
    EXPECT_FALSE(FileManager::defaultManager().moveItem(c.from, c.to, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->domain, platform::kFileErrorDomain);
    EXPECT_NE(error->localizedDescription().find("Couldn't move"), std::string::npos);
    // Such URLs are refused before any change is announced, unlike a move between local files that
    // fails.
    EXPECT_TRUE(recorder.begun.empty());
    // The source is still there and nothing was added beside it.
    EXPECT_EQ(testing_support::listNames(dir.path()),
              (std::vector<std::string>{"German.keylayout", "target"}));
    EXPECT_TRUE(testing_support::listNames(target).empty());
  }
  ErrorPtr error;
  EXPECT_FALSE(FileManager::defaultManager().createDirectory(
      at("https://example.org" + dir / "made/below"), true, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, platform::kFileWriteUnsupportedSchemeError);
  // Checks the upper folder, because with intermediates allowed it would have been made first.
  EXPECT_FALSE(testing_support::exists(dir / "made"));
}
