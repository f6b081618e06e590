// QFFileMover's command line, run as the built program over real folders: what moves, what
// never does, and that it prints nothing and ends with 0 whenever it is given two paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/privileges.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/tree.h"

using testing_support::ChildOptions;
using testing_support::describeTree;
using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The built tool, or a copy of it that every user may run (the build may lie in a folder
// that a throwaway user cannot enter).
class Mover {
 public:
  explicit Mover(bool forEveryone = false) {
    if (!forEveryone) return;
    chmod(copy_.path().c_str(), 0755);
    path_ = copy_ / "QFFileMover";
    runProgram({"cp", QF_FILE_MOVER_PATH, path_});
    chmod(path_.c_str(), 0755);
  }
  testing_support::ChildResult operator()(std::vector<std::string> arguments,
                                          const ChildOptions& options = {}) const {
    arguments.insert(arguments.begin(), path_);
    return runProgram(arguments, options);
  }

 private:
  TempDir copy_;
  std::string path_ = QF_FILE_MOVER_PATH;
};

testing_support::ChildResult runMover(std::vector<std::string> arguments,
                                      const ChildOptions& options = {}) {
  return Mover()(std::move(arguments), options);
}

void makeCollection(const std::string& at) {
  writeFile(at + "/Contents/Info.plist", "info");
  writeFile(at + "/Contents/Resources/A.keylayout", "layout A");
  writeFile(at + "/Contents/Resources/B.keylayout", "layout B");
}

}  // namespace

TEST(FileMover, CommandLineWithTwoPaths) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // "@" stands for the case's folder
    const char* workingFolder;           // inside the case's folder
  };
  // Every case starts from: a file "A.keylayout", a collection "Set.bundle", a file
  // "taken", an empty folder "empty" and a working folder "here".
  Case cases[] = {
      {"a file", {"@/A.keylayout", "@/here/B.keylayout"}, ""},
      {"a collection", {"@/Set.bundle", "@/here/Set.bundle"}, ""},
      {"onto a file", {"@/A.keylayout", "@/taken"}, ""},
      {"onto an empty folder", {"@/A.keylayout", "@/empty"}, ""},
      {"into a missing folder", {"@/A.keylayout", "@/missing/A.keylayout"}, ""},
      {"a missing source", {"@/gone", "@/here/gone"}, ""},
      {"further arguments", {"@/A.keylayout", "@/here/A.keylayout", "@/taken", "-f"}, ""},
      {"relative paths", {"../A.keylayout", "A.keylayout"}, "here"},
      {"the current folder as an empty source", {"", "@/moved-here"}, "here"},
      {"the current folder as an empty destination", {"@/A.keylayout", ""}, "here"},
  };
  // What each case leaves, as the move that the platform makes would leave it.
  const char* moved[][2] = {
      {"A.keylayout", "here/B.keylayout"},
      {"Set.bundle", "here/Set.bundle"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {"A.keylayout", "here/A.keylayout"},
      {"A.keylayout", "here/A.keylayout"},
      {"here", "moved-here"},
      {nullptr, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "A.keylayout", "A");
    makeCollection(dir / "Set.bundle");
    writeFile(dir / "taken", "theirs");
    testing_support::makeFolders(dir / "empty");
    testing_support::makeFolders(dir / "here");
    // The expected tree: the same start, with the one move made by hand.
    TempDir expected;
    runProgram({"cp", "-a", dir.path() + "/.", expected.path()});
    if (moved[i][0] != nullptr) {
      ASSERT_EQ(rename((expected / moved[i][0]).c_str(), (expected / moved[i][1]).c_str()), 0);
    }
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      if (argument.starts_with("@")) argument = dir.path() + argument.substr(1);
      arguments.push_back(argument);
    }
    ChildOptions options;
    options.workingFolder = dir / c.workingFolder;
    auto run = runMover(arguments, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(describeTree(dir.path()), describeTree(expected.path()));
  }
}

TEST(FileMover, NamesAreUsedUnchanged) {
  const std::string names[] = {"with space",  "it's",         "say \"hi\"", "back\\slash",
                               "$HOME",       "`id`",         "a;b",        "line\nbreak",
                               "\xFF\xFEraw", "-starts-dash", "*"};
  TempDir dir;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    writeFile(dir / name, name);
    auto run = runMover({dir / name, dir / (name + " moved")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(testing_support::readFile(dir / (name + " moved")), name);
    EXPECT_FALSE(testing_support::exists(dir / name));
  }
}

TEST(FileMover, FewerThanTwoPathsMoveNothing) {
  TempDir dir;
  writeFile(dir / "A.keylayout", "A");
  std::string before = describeTree(dir.path());
  for (const auto& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{dir / "A.keylayout"}}) {
    SCOPED_TRACE(arguments.size());
    ChildOptions options;
    options.workingFolder = dir.path();
    auto run = runMover(arguments, options);
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
    EXPECT_EQ(describeTree(dir.path()), before);
  }
}

// Across file systems the tool copies; a copy that fails part-way (a file it may not read,
// a file too large for the limit set on it) leaves the source whole and no copy behind,
// and still ends with 0. As root the unreadable file needs the tool run as another user.
TEST(FileMover, AcrossFileSystemsAFailedCopyLeavesTheSourceWhole) {
  TempDir here;
  auto other = testing_support::otherDeviceThan(here.path());
  if (!other) GTEST_SKIP() << "needs /dev/shm on another device than " << here.path();
  TempDir there(*other);
  std::optional<testing_support::ThrowawayUser> user;
  if (testing_support::runningAsRoot()) user.emplace();
  Mover runMover(user.has_value());
  chmod(here.path().c_str(), 0755);
  chmod(there.path().c_str(), 0777);

  std::string from = here / "Set.bundle";
  makeCollection(from);
  writeFile(from + "/Contents/Resources/C.keylayout", std::string(200 * 1024, 'c'));
  if (user) {
    for (const char* item : {"", "/Contents", "/Contents/Info.plist", "/Contents/Resources",
                             "/Contents/Resources/A.keylayout", "/Contents/Resources/B.keylayout",
                             "/Contents/Resources/C.keylayout"}) {
      user->own(from + item);
    }
    user->own(here.path());
  }
  ChildOptions asUser = user ? user->asUser() : ChildOptions{};
  ChildOptions tooLarge = asUser;  // as after "ulimit -f 50", with SIGXFSZ not ignored
  tooLarge.fileSizeLimit = 50 * 1024;
  std::string closed = from + "/Contents/Resources/B.keylayout";
  for (bool closeFile : {true, false}) {
    SCOPED_TRACE(closeFile ? "unreadable file" : "file too large");
    chmod(closed.c_str(), closeFile ? 0200 : 0644);
    std::string before = describeTree(from, true);
    auto run = runMover({from, there / "Set.bundle"}, closeFile ? asUser : tooLarge);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(describeTree(from, true), before);
    EXPECT_TRUE(testing_support::listNames(there.path()).empty());
    chmod(closed.c_str(), 0644);
  }
  // Without a fault the same move goes through, and the source is gone.
  std::string before = describeTree(from, true);
  EXPECT_EQ(runMover({from, there / "Set.bundle"}, asUser).status, 0);
  EXPECT_EQ(describeTree(there / "Set.bundle", true), before);
  EXPECT_FALSE(testing_support::exists(from));
}
