// Test helpers for moves that need a refusal and a real privilege raise: a throwaway user
// that may not write where root may, a polkit rule for it, and a system bus with polkitd
// for pkexec. All of them need root, and each removes what it made when destroyed, also
// when the test fails.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "testing/process.h"

namespace testing_support {

bool runningAsRoot();

// Whether a system bus answers on this machine (one that is not a test's own blocks
// PolkitDaemons). A socket that nobody answers on is a dead bus's and is removed.
bool systemBusRuns();

// A user of its own name and group, with no home folder.
class ThrowawayUser {
 public:
  ThrowawayUser();  // throws when the user cannot be made
  ~ThrowawayUser();
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Options that run a child as this user.
  ChildOptions asUser() const;
  // Gives `path` (not what lies below it) to this user.
  void own(const std::string& path) const;

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A sudoers rule that lets `user` run exactly `command` (its words as sudo matches them)
// as root without a password.
class SudoRule {
 public:
  SudoRule(const std::string& user, const std::string& command);  // throws when refused
  ~SudoRule();
  SudoRule(const SudoRule&) = delete;
  SudoRule& operator=(const SudoRule&) = delete;

 private:
  std::string path_;
};

// A polkit rule that answers pkexec's request by `user` to run `program` with `result`
// ("yes" or "no").
class PolkitRule {
 public:
  PolkitRule(const std::string& user, const std::string& program, const std::string& result);
  ~PolkitRule();
  PolkitRule(const PolkitRule&) = delete;
  PolkitRule& operator=(const PolkitRule&) = delete;

 private:
  std::string path_;
};

// The system bus and polkitd on it, as pkexec needs them, started for one test; both are
// stopped when destroyed. Rules must be in place before the start: polkitd reads them then.
class PolkitDaemons {
 public:
  // Started daemons; or none, with the reason in *whyNot (a system bus that runs already
  // is not this test's to use).
  static std::unique_ptr<PolkitDaemons> start(std::string* whyNot);
  ~PolkitDaemons();
  PolkitDaemons(const PolkitDaemons&) = delete;
  PolkitDaemons& operator=(const PolkitDaemons&) = delete;

 private:
  PolkitDaemons() = default;
  pid_t bus_ = -1;
  pid_t polkit_ = -1;
  bool madeRunFolder_ = false;
};

}  // namespace testing_support
