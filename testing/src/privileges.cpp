// Throwaway users, rules and daemons for privileged tests; see privileges.h.
#include "testing/privileges.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "testing/temp_dir.h"

namespace testing_support {
namespace {

// Sets up real users, rule files and daemons with the system's own tools, and ties each to an
// object whose destructor takes it away again. Names are unique per process and call, so parallel
// tests do not collide on users or rule files. The bus socket below is a fixed path, however:
// PolkitDaemons::start() first asks systemBusRuns() and gives up if another bus answers. Failed
// setup of a user or sudo rule throws, while a daemon that does not come up is reported as a
// reason with a null result.
constexpr const char* kSystemBusSocket = "/run/dbus/system_bus_socket";

// A name no other test process uses: tests run in parallel.
std::string uniqueName(const char* prefix) {
  // The process id separates test processes and the counter separates calls within one: the third
  // call in process 4321 with "qft" gives "qft4321x2". The "x" keeps the two numbers from running
  // together.
  static std::atomic<int> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

// For steps that later ones depend on: a non-zero status becomes an exception carrying the
// program's error output.
void mustRun(const std::vector<std::string>& argv) {
  ChildResult result = runProgram(argv);
  if (result.status != 0) {
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.status) +
                             "): " + result.err);
  }
}

// Starts `argv` as a child that outlives this call; its output goes to `outFd` when given.
pid_t spawn(const std::vector<std::string>& argv, int outFd = -1) {
  // The caller owns the returned process and must end it with stop().
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    // The copy made by dup2 has no close-on-exec flag, so it survives execvp even though the
    // descriptor passed in may be closed there.
    dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and buffers inherited from the
    // test process.
    _exit(127);
  }
  return child;
}

void stop(pid_t& child) {
  // Negative ids must not reach kill(): -1 would signal every process that root may signal.
  // Resetting the id below also makes a second stop() harmless.
  if (child <= 0) return;
  kill(child, SIGTERM);
  // Waiting reaps the child and ensures it is gone before the caller goes on; a wait interrupted
  // by a signal is repeated.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  child = -1;
}

}  // namespace

bool systemBusRuns() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSystemBusSocket, sizeof address.sun_path - 1);
  bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Saved at once, because close() may overwrite errno.
  int error = errno;
  close(fd);
  // A refused connection means the socket file exists but nobody listens on it. With no file at
  // all the error is ENOENT, and nothing is removed.
  if (!answers && error == ECONNREFUSED) unlink(kSystemBusSocket);
  return answers;
}

namespace {

// Asks the bus itself whether polkit's name has an owner. A failed call counts as no, so it can be
// polled while polkitd is starting.
bool polkitOnBus() {
  ChildResult reply =
      runProgram({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                  "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.PolicyKit1"});
  return reply.status == 0 && reply.out.find("boolean true") != std::string::npos;
}

void writeRuleFile(const std::string& path, const std::string& text, mode_t mode) {
  writeFile(path, text);
  // Set explicitly, since the mode of a newly written file depends on the umask.
  chmod(path.c_str(), mode);
}

}  // namespace

bool runningAsRoot() { return geteuid() == 0; }

ThrowawayUser::ThrowawayUser() : name_(uniqueName("qft")) {
  mustRun({"useradd", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name_});
  // useradd picks the ids, so they are read back from the user database.
  passwd* entry = getpwnam(name_.c_str());
  if (entry == nullptr) throw std::runtime_error("useradd made no user " + name_);
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

// The result is ignored: throwing from a destructor would end the test program.
ThrowawayUser::~ThrowawayUser() { runProgram({"userdel", name_}); }

ChildOptions ThrowawayUser::asUser() const {
  ChildOptions options;
  options.user = uid_;
  options.group = gid_;
  return options;
}

void ThrowawayUser::own(const std::string& path) const {
  // lchown changes a symbolic link itself and not its target.
  if (lchown(path.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown " + path);
}

SudoRule::SudoRule(const std::string& user, const std::string& command)
    : path_("/etc/sudoers.d/" + uniqueName("qf-test-")) {
  writeRuleFile(path_, user + " ALL=(root) NOPASSWD: " + command + "\n", 0440);
  // visudo only checks the file here. The file is removed by hand on refusal, because a
  // constructor that throws gets no destructor call.
  if (runProgram({"visudo", "-cf", path_}).status != 0) {
    unlink(path_.c_str());
    throw std::runtime_error("sudo refuses the rule for " + command);
  }
}

SudoRule::~SudoRule() { unlink(path_.c_str()); }

PolkitRule::PolkitRule(const std::string& user, const std::string& program,
                       const std::string& result)
    : path_("/etc/polkit-1/rules.d/10-" + uniqueName("qf-test-") + ".rules") {
  // The rule answers only when both user and program match; for other requests it returns nothing,
  // which leaves the decision to later rules. Any `result` other than "yes" becomes NO.
  writeRuleFile(path_,
                "polkit.addRule(function(action, subject) {\n"
                "  if (action.id == \"org.freedesktop.policykit.exec\" &&\n"
                "      subject.user == \"" +
                    user +
                    "\" &&\n"
                    "      action.lookup(\"program\") == \"" +
                    program +
                    "\")\n"
                    "    return polkit.Result." +
                    (result == "yes" ? "YES" : "NO") +
                    ";\n"
                    "});\n",
                0644);
}

PolkitRule::~PolkitRule() { unlink(path_.c_str()); }

std::unique_ptr<PolkitDaemons> PolkitDaemons::start(std::string* whyNot) {
  if (systemBusRuns()) {
    *whyNot = "a system bus runs here already; this test starts and stops its own";
    return nullptr;
  }
  // Held by the pointer from the start, so each early return below runs the destructor and stops
  // whatever was already started.
  std::unique_ptr<PolkitDaemons> daemons(new PolkitDaemons);
  // True only if this call created the folder; one that already existed is left in place at the
  // end.
  daemons->madeRunFolder_ = mkdir("/run/dbus", 0755) == 0;
  // The bus prints its address once it listens: that line is the sign that it is ready.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  daemons->bus_ =
      spawn({"dbus-daemon", "--system", "--nofork", "--nopidfile", "--print-address=1"}, ready[1]);
  // The parent's write end must be closed, or the read below would never see end of file if
  // dbus-daemon exits without printing.
  close(ready[1]);
  char buffer[256];
  ssize_t got = read(ready[0], buffer, sizeof buffer);
  close(ready[0]);
  if (got <= 0) {
    *whyNot = "dbus-daemon --system did not start";
    return nullptr;
  }
  daemons->polkit_ = spawn({"/usr/lib/polkit-1/polkitd", "--no-debug"});
  // polkitd has no readiness signal but its name on the bus; until it holds that name,
  // the bus would start a second polkitd of its own for pkexec.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Checked every 20 milliseconds for up to 20 seconds.
  while (!polkitOnBus()) {
    if (std::chrono::steady_clock::now() > deadline) {
      *whyNot = "polkitd did not appear on the system bus";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return daemons;
}

PolkitDaemons::~PolkitDaemons() {
  // polkitd is a client of the bus, so it is stopped first. The socket has to go before the
  // folder, since rmdir removes only empty folders.
  stop(polkit_);
  stop(bus_);
  unlink(kSystemBusSocket);
  if (madeRunFolder_) rmdir("/run/dbus");
}

}  // namespace testing_support
