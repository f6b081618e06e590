// Child processes for tests; see process.h.
#include "testing/process.h"
#include "platform/pipes.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

// A program run from here must meet the signals as it would when started from a shell,
// whatever this process ignores or blocks: both would survive the exec.
void defaultSignals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    // The SA_SIGINFO test comes first because sa_handler holds a meaningful value only without
    // that flag. Installed handlers are left alone: exec itself puts them back to the default,
    // while ignored signals stay ignored.
    if (sigaction(sig, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
        action.sa_handler == SIG_IGN) {
      signal(sig, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs in the child between fork and the body. Each failing step ends the child with its own
// status, 120 to 123, so the test can tell which one it was. The user comes last: once setuid has
// given up root, setgroups and setgid would be refused.
void enterChildState(const ChildOptions& options) {
  defaultSignals();
  if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(120);
  if (options.fileSizeLimit) {
    rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                 static_cast<rlim_t>(*options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
  }
  if (options.group) {
    if (setgroups(0, nullptr) != 0 || setgid(*options.group) != 0) _exit(122);
  }
  if (options.user && setuid(*options.user) != 0) _exit(123);
}

}  // namespace

NoFreeDescriptors::NoFreeDescriptors() {
  // dup returns the lowest free number, and the limit is one above the highest number allowed. If
  // 0 to 4 are open, dup gives 5 and a limit of 5 refuses the next open; descriptors already open
  // keep working.
  int lowestFree = dup(0);
  if (lowestFree < 0) throw std::runtime_error("dup failed");
  close(lowestFree);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("getrlimit failed");
  previous_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(lowestFree);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

NoFreeDescriptors::~NoFreeDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  setrlimit(RLIMIT_NOFILE, &limit);
}

ChildOptions unprivileged() {
  ChildOptions options;
  if (geteuid() == 0) {
    if (passwd* nobody = getpwnam("nobody")) {
      options.user = nobody->pw_uid;
      options.group = nobody->pw_gid;
    }
  }
  return options;
}

ChildResult runInChild(const std::function<int()>& body, const ChildOptions& options) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Output still buffered here would be copied by fork and written a second time, into the child's
  // pipe, by the flush after the body.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    enterChildState(options);
    int status = body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the test process.
    _exit(status);
  }
  // While the parent held a write end, reading the pipes would never reach the end.
  close(out[1]);
  close(err[1]);
  ChildResult result;
  // Reading comes before waiting, since a child that fills a pipe blocks until someone reads and
  // would never exit.
  platform::readPipesToEnd(out[0], err[0], result.out, result.err);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ChildResult runProgram(const std::vector<std::string>& argv, const ChildOptions& options) {
  return runInChild(
      [&argv] {
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // Returns only on failure; the message then lands in the result's err, with the shell's
        // status 127.
        execvp(args[0], args.data());
        std::perror(args[0]);
        return 127;
      },
      options);
}

}  // namespace testing_support
