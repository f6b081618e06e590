// Fixtures for the tests of the move operation: an application package of the test's own,
// holding the real file mover or one that records its calls, and a way to run part of a
// test as a user whose writes are refused where root's are not.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "testing/privileges.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace move_fixtures {

// A package, <temporary>/Quillfold.app, readable by every user and made the main bundle
// while it lives. It holds no file mover until one is installed.
class TestPackage {
 public:
  TestPackage();
  ~TestPackage();

  // Copies the built QFFileMover into the package.
  void installRealMover();
  // Installs, as QFFileMover, a script that records each call and moves nothing.
  void installRecordingMover();
  // The recorded calls, each as the caller's user id and then the arguments.
  std::vector<std::vector<std::string>> recordedCalls() const;

  std::string moverPath() const;
  const testing_support::TempDir& dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
  std::string executables_;
  std::string log_;
};

// A user whose writes are refused where root's would not be: a throwaway user when the
// tests run as root, the tests' own user otherwise.
class OrdinaryUser {
 public:
  OrdinaryUser();
  // Gives `path` to this user (nothing to do when the tests are not root).
  void own(const std::string& path) const;
  // Runs `body` as this user in a child; gives what it printed.
  std::string run(const std::function<void()>& body) const;
  testing_support::ChildOptions options() const { return options_; }

 private:
  std::optional<testing_support::ThrowawayUser> user_;
  testing_support::ChildOptions options_;
};

// A move completion as text: "true", "false", then the error's code and domain or "none".
std::string describeCompletion(bool success, const platform::ErrorPtr& error);

}  // namespace move_fixtures
