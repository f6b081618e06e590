// Fixtures for the tests of the move operation; see move_fixtures.h.
#include "support/move_fixtures.h"

#include <sys/stat.h>

#include <stdexcept>

#include "platform/bundle.h"

namespace move_fixtures {

// The members are built in declaration order, so dir_ exists before the two paths taken from it.
// The main bundle is found from the path of an executable that is not created here.
TestPackage::TestPackage()
    : executables_(dir_ / "Quillfold.app/Contents/MacOS"), log_(dir_ / "calls.log") {
  testing_support::makeFolders(executables_);
  // A folder without search permission would stop a throwaway user from reaching the mover, so the
  // whole chain down to it is opened, starting at the temporary folder.
  for (const std::string& folder :
       {dir_.path(), dir_ / "Quillfold.app", dir_ / "Quillfold.app/Contents", executables_}) {
    chmod(folder.c_str(), 0755);
  }
  testing_support::writeFile(log_, "");
  chmod(log_.c_str(), 0666);  // the mover may run as any user
  platform::Bundle::setMainBundleForTesting(executables_ + "/Quillfold");
}

TestPackage::~TestPackage() { platform::Bundle::resetMainBundleForTesting(); }

std::string TestPackage::moverPath() const { return executables_ + "/QFFileMover"; }

void TestPackage::installRealMover() {
  auto copy = testing_support::runProgram({"cp", QF_FILE_MOVER_PATH, moverPath()});
  if (copy.status != 0) throw std::runtime_error("cannot copy the file mover: " + copy.err);
  chmod(moverPath().c_str(), 0755);
}

void TestPackage::installRecordingMover() {
  // A call by user 1000 with arguments a and b is logged as "call 1000", NUL, "a", NUL, "b", NUL,
  // newline. NUL cannot occur in an argument, so spaces and quotes survive.
  testing_support::writeFile(moverPath(),
                             "#!/bin/sh\n"
                             "{ printf 'call %s' \"$(id -u)\"; for a; do printf '\\0%s' \"$a\"; "
                             "done; printf '\\0\\n'; } >> '" +
                                 log_ + "'\n");
  chmod(moverPath().c_str(), 0755);
}

std::vector<std::vector<std::string>> TestPackage::recordedCalls() const {
  std::string log = testing_support::readFile(log_).value_or("");
  std::vector<std::vector<std::string>> calls;
  // The length is given because the literal starts with NUL and would otherwise make an empty
  // string.
  const std::string end("\0\n", 2);
  for (size_t start = 0, stop; (stop = log.find(end, start)) != std::string::npos;
       start = stop + end.size()) {
    std::vector<std::string> call;
    std::string record = log.substr(start, stop - start);
    // Splits at NULs: "call 0", "a", "b" becomes {"0", "a", "b"} once the prefix is cut. At the
    // last field nul is npos, and the oversized count takes the rest.
    for (size_t at = 0;;) {
      size_t nul = record.find('\0', at);
      call.push_back(record.substr(at, nul - at));
      if (nul == std::string::npos) break;
      at = nul + 1;
    }
    call[0] = call[0].substr(5);  // "call <uid>"
    calls.push_back(call);
  }
  return calls;
}

// Without root, options_ keeps its defaults and run() starts the child as the current user.
OrdinaryUser::OrdinaryUser() {
  if (testing_support::runningAsRoot()) {
    user_.emplace();
    options_ = user_->asUser();
  }
}

void OrdinaryUser::own(const std::string& path) const {
  if (user_) user_->own(path);
}

std::string OrdinaryUser::run(const std::function<void()>& body) const {
  // The body runs in a child process, so variables it changes keep their old values in the test;
  // results must be printed.
  return testing_support::runInChild(
             [&] {
               body();
               return 0;
             },
             options_)
      .out;
}

// Success and error are reported independently, since a move may succeed and still carry an error:
// "true 513 platform.files" is a valid result, as is "true none".
std::string describeCompletion(bool success, const platform::ErrorPtr& error) {
  std::string text = success ? "true" : "false";
  if (!error) return text + " none";
  return text + " " + std::to_string(error->code) + " " + error->domain;
}

}  // namespace move_fixtures
