// The move operation over real folders: direct moves, the errors that reach the caller,
// the hand-over to the file mover when a write is refused, and the privileged command,
// whose every path must reach the mover as one unchanged argument. The refused moves run
// as an ordinary user, with the raise replaced by none or by a stand-in that answers as a
// dismissed or refusing prompt would; the real raise is in the end-to-end tests.
#include "file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "platform/script_service.h"
#include "support/move_fixtures.h"
#include "testing/tree.h"

using move_fixtures::describeCompletion;
using move_fixtures::TestPackage;
using platform::ErrorPtr;
using platform::ScriptService;
using platform::Url;
using testing_support::describeTree;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

struct UnraisedScripts {
  UnraisedScripts() { ScriptService::setPrivilegeRaiseForTesting({}); }
  ~UnraisedScripts() { ScriptService::resetPrivilegeRaiseForTesting(); }
};

// Runs the move and checks that the completion came exactly once, before the return.
std::string move(const std::string& from, const std::string& to) {
  int calls = 0;
  std::string outcome;
  QFFileOperations::performMove(Url::fileURLWithPath(from), Url::fileURLWithPath(to),
                                [&](bool success, ErrorPtr error) {
                                  ++calls;
                                  outcome = describeCompletion(success, error);
                                });
  EXPECT_EQ(calls, 1);
  return outcome;
}

// What the privileged command hands its program, one argument per NUL-ended field.
std::string argumentsReceived(const std::string& recorder, const std::string& source,
                              const std::string& destination) {
  ErrorPtr error;
  auto output = ScriptService(QFFileOperations::privilegedMoveScript(recorder, source, destination))
                    .executeAndReturnError(&error);
  EXPECT_TRUE(output) << (error ? error->localizedDescription() : "");
  return output.value_or("<failed>");
}

std::string fields(const std::string& a, const std::string& b) {
  return a + std::string(1, '\0') + b + std::string(1, '\0');
}

}  // namespace

TEST(PrivilegedMoveScript, EveryPathReachesTheMoverUnchangedAsOneArgument) {
  UnraisedScripts unraised;
  TempDir dir;
  std::string canary = dir / "canary";
  // The program itself lies in a folder whose name the shell would otherwise act on.
  std::string recorder = dir / "it's \"the\" $tool `dir`; \\ \n/recorder";
  writeFile(recorder, "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done\n");
  chmod(recorder.c_str(), 0755);
  const std::string names[] = {
      "/Library/Keyboard Layouts/With Space.keylayout",
      "/tmp/it's.keylayout",
      "/tmp/say \"hi\".bundle",
      "/tmp/back\\slash\\\\.keylayout",
      "/tmp/$HOME $(touch " + canary + ") ${x}.keylayout",
      "/tmp/`touch " + canary + "`.keylayout",
      "/tmp/a; touch " + canary + "; b.keylayout",
      "/tmp/'; touch " + canary + "; '.keylayout",
      "/tmp/\"; touch " + canary + "; \".keylayout",
      "/tmp/line\nbreak\r\n.keylayout",
      "/tmp/tab\there.keylayout",
      "/tmp/\xFF\xFE not UTF-8 \xC3(.keylayout",
      "/tmp/\\\"'\\'\"\\.keylayout",
      "/tmp/ends with backslash\\",
      "/tmp/-n",
      "/tmp/* ? [a]",
      "/tmp/& | > < #",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(argumentsReceived(recorder, name, name + ".moved"), fields(name, name + ".moved"));
  }
  EXPECT_FALSE(testing_support::exists(canary));
}

TEST(PrivilegedMoveScript, ManyRandomPathsReachTheMoverUnchanged) {
  UnraisedScripts unraised;
  TempDir dir;
  std::string recorder = dir / "recorder";
  writeFile(recorder, "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done\n");
  chmod(recorder.c_str(), 0755);
  // Every byte but NUL, with the ones that mean something to the script or the shell
  // drawn far more often than their share.
  const std::string special = "\"\\'$`;&|<>()[]{}*?!#~ \t\n\r%";
  std::mt19937 random(20261221);
  auto name = [&] {
    std::string text = "/";
    size_t length = 1 + random() % 40;
    for (size_t i = 0; i < length; ++i) {
      text.push_back(random() % 2 ? special[random() % special.size()]
                                  : static_cast<char>(1 + random() % 255));
    }
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::string source = name();
    std::string destination = name();
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(argumentsReceived(recorder, source, destination), fields(source, destination));
  }
  EXPECT_EQ(testing_support::listNames(dir.path()), std::vector<std::string>{"recorder"});
}

TEST(PerformMove, DirectMovesAndTheirErrors) {
  TestPackage package;
  package.installRecordingMover();
  TempDir dir;
  writeFile(dir / "Documents/A.keylayout", "A");
  writeFile(dir / "Documents/Set.bundle/Contents/Resources/B.keylayout", "B");
  writeFile(dir / "Documents/C.keylayout", "C");
  writeFile(dir / "Layouts/C.keylayout", "theirs");
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    std::string outcome;
  } cases[] = {
      {"into an existing folder", dir / "Documents/A.keylayout", dir / "Layouts/A.keylayout",
       "true none"},
      {"into missing folders", dir / "Layouts/A.keylayout",
       dir / "Library/Keyboard Layouts/A.keylayout", "true none"},
      {"a collection", dir / "Documents/Set.bundle", dir / "Layouts/Set.bundle", "true none"},
      {"onto an item of the same name", dir / "Documents/C.keylayout", dir / "Layouts/C.keylayout",
       "false 516 platform.files"},
      {"a missing source", dir / "Documents/gone.keylayout", dir / "Layouts/gone.keylayout",
       "false 4 platform.files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = describeTree(c.from);
    std::string destination = describeTree(c.to);
    EXPECT_EQ(move(c.from, c.to), c.outcome);
    if (c.outcome == "true none") {
      EXPECT_EQ(describeTree(c.to), source);
      EXPECT_FALSE(testing_support::exists(c.from));
    } else {
      EXPECT_EQ(describeTree(c.from), source);
      EXPECT_EQ(describeTree(c.to), destination);
    }
  }
  EXPECT_TRUE(package.recordedCalls().empty());  // no refusal, so no privileged run
}

TEST(PerformMove, ARefusedMoveGoesToTheFileMover) {
  TestPackage package;
  package.installRecordingMover();
  move_fixtures::OrdinaryUser user;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string documents = dir / "Documents";
  std::string system = dir / "Library/Keyboard Layouts";
  writeFile(documents + "/A.keylayout", "A");
  writeFile(system + "/S.keylayout", "S");
  user.own(documents);
  user.own(documents + "/A.keylayout");
  chmod(system.c_str(), 0555);
  chmod((dir / "Library").c_str(), 0555);
  const std::string raised = documents + "/raised";  // where the stand-in raise may write
  const std::vector<std::string> cancel = {"/bin/sh", "-c", "exit 126", "raise"};
  const std::vector<std::string> refuse = {"/bin/sh", "-c", "exit 127", "raise"};
  struct Case {
    const char* what;
    std::vector<std::string> raise;
    std::string from;
    std::string to;
    bool moverRuns;
  } cases[] = {
      {"into a folder it may not write",
       {},
       documents + "/A.keylayout",
       system + "/A.keylayout",
       true},
      {"out of a folder it may not write",
       {},
       system + "/S.keylayout",
       documents + "/S.keylayout",
       true},
      {"into a folder it may not create",
       {},
       documents + "/A.keylayout",
       dir / "Library/Missing/A.keylayout",
       true},
      {"with the prompt dismissed", cancel, documents + "/A.keylayout", system + "/A.keylayout",
       false},
      {"with rights refused", refuse, documents + "/A.keylayout", system + "/A.keylayout", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t callsBefore = package.recordedCalls().size();
    std::string outcome = user.run([&] {
      ScriptService::setPrivilegeRaiseForTesting(c.raise);
      std::printf("%s", move(c.from, c.to).c_str());
    });
    EXPECT_EQ(outcome, "true 513 platform.files");
    auto calls = package.recordedCalls();
    ASSERT_EQ(calls.size(), callsBefore + (c.moverRuns ? 1 : 0));
    if (c.moverRuns) {
      std::vector<std::string> expected = {calls.back()[0], c.from, c.to};
      EXPECT_EQ(calls.back(), expected);
    }
    EXPECT_TRUE(testing_support::exists(c.from));  // this mover moves nothing
  }
  // Without a file mover in the package, the refusal is the answer, and nothing is raised.
  unlink(package.moverPath().c_str());
  std::string outcome = user.run([&] {
    ScriptService::setPrivilegeRaiseForTesting(
        {"/bin/sh", "-c", "touch '" + raised + "'", "raise"});
    std::printf("%s", move(documents + "/A.keylayout", system + "/A.keylayout").c_str());
  });
  EXPECT_EQ(outcome, "false 513 platform.files");
  EXPECT_FALSE(testing_support::exists(raised));
}
