// Test helpers: running a program, or a piece of the test itself, in a child process, with
// its output captured and, where asked, as another user or under a file-size limit.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
  std::string workingFolder;   // empty: the test's own
  std::optional<uid_t> user;   // run as this user (the test must be root)
  std::optional<gid_t> group;  // with this group, and no supplementary groups
  // Writes past it raise SIGXFSZ, which ends the child unless it ignores that signal;
  // ignored, they fail with EFBIG.
  std::optional<off_t> fileSizeLimit;
};

struct ChildResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the child
  std::string out;
  std::string err;
};

// Options for a child that permission checks apply to: as the user "nobody" when the test
// runs as root, else as the test's own user.
ChildOptions unprivileged();

// While it lives, this process can open no further descriptor: the soft limit of open
// files is set to the lowest free one. The limit is restored when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors();  // throws when the limit cannot be set
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  unsigned long long previous_ = 0;
};

// Runs `body` in a forked child (its return value is the exit status) and waits for it. The
// child starts with no signal ignored or blocked.
ChildResult runInChild(const std::function<int()>& body, const ChildOptions& options = {});

// Runs the program `argv[0]` (searched in PATH when it has no "/") and waits for it.
ChildResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace testing_support
