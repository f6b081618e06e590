// The string path operations, as tables of cases.
#include "platform/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace path = platform::path;

namespace {

// Feeds strings to the path operations and compares the exact results. Rows of inputs go through
// one helper that applies a single operation to each; joins and results that depend on the current
// folder are compared directly. The tests that read HOME change it for the whole process, but each
// sets it first, so neither relies on the order they run in.
struct Case {
  const char* input;
  const char* expected;
};

void check(const char* what, std::function<std::string(std::string_view)> op,
           std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // All rows share one EXPECT line, so the trace is what tells which operation and input failed.
    SCOPED_TRACE(std::string(what) + "(\"" + c.input + "\")");
    EXPECT_EQ(op(c.input), c.expected);
  }
}

}  // namespace

TEST(Path, LastComponentExtensionAndDeletingIt) {
  check("lastPathComponent", path::lastPathComponent,
        {{"X.bundle/", "X.bundle"},
         {"/", "/"},
         {"", ""},
         {"/a/b.keylayout", "b.keylayout"},
         {"name", "name"},
         {"//a//", "a"}});
  // A leading dot marks a hidden name, not an extension, so ".keylayout" has none. A dot in a
  // parent folder does not count either.
  check("pathExtension", path::pathExtension,
        {{".keylayout", ""},
         {".hidden.keylayout", "keylayout"},
         {"a.b.keylayout", "keylayout"},
         {"name.", ""},
         {"name", ""},
         {"/x.y/name", ""},
         {"Set.bundle/", "bundle"}});
  check("deletingPathExtension", path::deletingPathExtension,
        {{"a.b.keylayout", "a.b"},
         {".keylayout", ".keylayout"},
         {"X.bundle/", "X"},
         {"/d.x/name", "/d.x/name"},
         {"/d/G.keylayout", "/d/G"}});
}

TEST(Path, AppendingAndDeletingComponents) {
  EXPECT_EQ(path::appendingPathComponent("/a", "b"), "/a/b");
  // Slashes on both sides of the join collapse into one, and the trailing one goes.
  EXPECT_EQ(path::appendingPathComponent("/a/", "/b/"), "/a/b");
  EXPECT_EQ(path::appendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(path::appendingPathComponent("", "b"), "b");
  EXPECT_EQ(path::appendingPathComponent("/a", "Keyboard Layouts"), "/a/Keyboard Layouts");
  // The root is its own parent, while a bare name has the empty string as its parent.
  check("deletingLastPathComponent", path::deletingLastPathComponent,
        {{"/", "/"}, {"/a", "/"}, {"a", ""}, {"/a/b/", "/a"}, {"/a//b", "/a"}});
}

TEST(Path, AbsolutePathTakesEmptyAsCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  EXPECT_EQ(path::absolutePath(""), here);
  EXPECT_EQ(path::absolutePath("."), here);
  EXPECT_EQ(path::absolutePath("Layouts"), path::appendingPathComponent(here, "Layouts"));
  EXPECT_EQ(path::absolutePath("/x//y/./z/"), "/x/y/z");
  // The ".." stays: cutting it together with "x" would name a different folder if /x were a link.
  EXPECT_EQ(path::absolutePath("/x/../y"), "/x/../y");
}

TEST(Path, TildeExpansion) {
  setenv("HOME", "/home/someone", 1);
  // Only a tilde at the very start expands, and an unknown user's name leaves the input unchanged.
  check("expandingTilde", path::expandingTilde,
        {{"~", "/home/someone"},
         {"~/Documents", "/home/someone/Documents"},
         {"~root/x", "/root/x"},
         {"~no-such-user-qf/x", "~no-such-user-qf/x"},
         {"/a/~/b", "/a/~/b"},
         {"a~", "a~"},
         {"", ""}});
}

TEST(Path, HomeWithoutHomeVariableFallsBackToUserDatabase) {
  // A null pointer stands for an unset variable. The cast gives both elements one type, which the
  // braced list needs.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "HOME empty" : "HOME unset");
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
    std::string home = path::homeFromEnvironment();
    EXPECT_FALSE(home.empty());
    EXPECT_EQ(home, path::homeOfCurrentUser());
    EXPECT_EQ(path::expandingTilde("~/Documents"), path::appendingPathComponent(home, "Documents"));
  }
}
