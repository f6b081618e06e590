// The script service: which scripts it understands (and that it runs nothing of any other),
// the bytes of texts kept exactly, and how the raise's answers become errors. The raise is
// replaced here: by none, or by a stand-in that answers as a dismissed or refusing pkexec
// would, since the real prompt needs a person. The real pkexec runs in the end-to-end
// tests of the privileged move.
#include "platform/script_service.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

using platform::ErrorPtr;
using platform::ScriptService;
using testing_support::TempDir;

namespace {

// Follows a script from its source text through parse to a shell command, and from the command's
// run to output or an error. The raise is state shared by the whole process, so a test that
// replaces it must put it back. UnraisedScripts does so in its destructor, which also runs when an
// ASSERT leaves the test early; the test of failures sets and resets the raise by hand for each
// case. The canary file, which only a run of the touch command would create, shows whether
// something was executed that should not have been.
struct UnraisedScripts {
  UnraisedScripts() { ScriptService::setPrivilegeRaiseForTesting({}); }
  ~UnraisedScripts() { ScriptService::resetPrivilegeRaiseForTesting(); }
};

// The leading space lets this follow a closing quote directly. As a plain char pointer it can't be
// added to a string literal, hence the std::string around one of the two in some cases below.
const char* const kSuffix = " with administrator privileges";

}  // namespace

TEST(ScriptServiceParse, UnderstandsTheStatementTheApplicationBuilds) {
  // Commands are compared byte for byte. Quoted form wraps a text in single quotes and writes each
  // inner quote as '\'', so it's becomes 'it'\''s'. Applied twice to a lone quote, the first pass
  // gives five quotes and a backslash, and the second turns each of those five into four
  // characters. An empty text still gives '', which keeps it as an argument. Keywords match in any
  // case and with varying white space between them.
  struct Case {
    std::string source;
    std::string command;
  } cases[] = {
      {R"(do shell script "ls" with administrator privileges)", "ls"},
      {R"(do shell script quoted form of "/a b/QFFileMover" & " " & quoted form of "/x" & " " & quoted form of "it's" with administrator privileges)",
       R"('/a b/QFFileMover' '/x' 'it'\''s')"},
      {"Do Shell Script \t\"a\"&\"b\"  WITH administrator   privileges\n", "ab"},
      {R"(do shell script quoted form of quoted form of "'" with administrator privileges)",
       R"(''\'''\''\'\'''\'''\''')"},
      {R"(do shell script quoted form of "" with administrator privileges)", "''"},
      {R"(do shell script "\"\\\t\r\n" with administrator privileges)", "\"\\\t\r\n"},
      {"do shell script \"raw\nbreak \xFF\xFE$`;\" with administrator privileges",
       "raw\nbreak \xFF\xFE$`;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ErrorPtr error;
    auto statement = ScriptService::parse(c.source, &error);
    // The message is evaluated only when the assertion fails, so the error is not dereferenced
    // after a successful parse.
    ASSERT_TRUE(statement) << error->localizedDescription();
    EXPECT_EQ(statement->command, c.command);
  }
}

TEST(ScriptServiceParse, RefusesAnythingElseAndRunsNothingOfIt) {
  // With no raise in the way, a source that was wrongly accepted would run at once and leave the
  // canary behind.
  UnraisedScripts unraised;
  TempDir dir;
  std::string canary = dir / "canary";
  // The double quotes belong to the script's text literal, the single quotes to the shell command
  // inside it.
  std::string touch = "\"touch '" + canary + "'\"";
  const std::string sources[] = {
      "",
      "do shell script " + touch,  // without administrator privileges
      "do shell script " + touch + kSuffix + " and password \"x\"",
      "do shell script " + touch + kSuffix + "\ndo shell script " + touch + kSuffix,
      "do shell script " + touch + " & " + kSuffix,
      "do shell script (" + touch + ")" + kSuffix,
      "do shell script command" + std::string(kSuffix),
      "do shell script quoted form of" + std::string(kSuffix),
      "do shell script \"touch \\q\"" + std::string(kSuffix),
      "do shell script \"unclosed" + std::string(kSuffix),
      std::string("do shell script \"a\0b\"", 20) + kSuffix,
      "tell application \"Finder\" to do shell script " + touch + kSuffix,
      "doshell script " + touch + kSuffix,
      "do shell script " + touch + kSuffix + "s",
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source);
    ErrorPtr error;
    EXPECT_FALSE(ScriptService::parse(source, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, platform::kScriptErrorDomain);
    EXPECT_EQ(error->code, platform::kScriptSyntaxError);
    // Clearing the error makes sure that the checks below see the one from the run, not the one
    // left by parse.
    error = nullptr;
    EXPECT_FALSE(ScriptService(source).executeAndReturnError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::kScriptSyntaxError);
    EXPECT_FALSE(testing_support::exists(canary));
  }
}

TEST(ScriptServiceRun, RunsTheCommandWithTheShellAndKeepsItsBytes) {
  UnraisedScripts unraised;
  std::string bytes = "it's \"odd\" \\ $HOME `id` ; a\nb \xFF\xFE";
  std::string escaped;
  for (char c : bytes) {
    // Only the double quote and the backslash need escaping inside a script literal; the line
    // break and the invalid UTF-8 bytes go in raw.
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  // The shell gets printf '%s|' followed by the quoted bytes and the word second. printf repeats
  // its format for each argument, which gives the bytes, "|", "second" and "|". Without the
  // quoting, the shell would expand $HOME and run id.
  ScriptService script("do shell script \"printf '%s|' \" & quoted form of \"" + escaped +
                       "\" & \" second\"" + kSuffix);
  ErrorPtr error;
  auto output = script.executeAndReturnError(&error);
  ASSERT_TRUE(output) << error->localizedDescription();
  EXPECT_EQ(*output, bytes + "|second|");
}

TEST(ScriptServiceRun, FailuresBecomeErrors) {
  TempDir dir;
  std::string canary = dir / "canary";
  std::string touch = "do shell script \"touch '" + canary + "'\"" + kSuffix;
  struct Case {
    const char* what;
    std::vector<std::string> raise;
    std::string source;
    long code;
    std::string text;
  } cases[] = {
      {"a failing command",
       {},
       R"(do shell script "echo oops >&2; exit 3")" + std::string(kSuffix),
       3,
       "oops"},
      {"a silent failing command",
       {},
       R"(do shell script "exit 126")" + std::string(kSuffix),
       126,
       "The command exited with status 126."},
      {"a dismissed prompt",
       {"/bin/sh", "-c", "exit 126", "raise"},
       touch,
       platform::kScriptUserCanceledError,
       "User canceled."},
      {"refused rights",
       {"/bin/sh", "-c", "echo 'Not authorized' >&2; exit 127", "raise"},
       touch,
       platform::kScriptAuthorizationFailedError,
       "Administrator rights were refused or could not be asked for. Not authorized"},
      {"no raise program",
       {dir / "no-pkexec"},
       touch,
       platform::kScriptAuthorizationFailedError,
       "Couldn't start “" + dir / "no-pkexec" + "”: No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptService::setPrivilegeRaiseForTesting(c.raise);
    ErrorPtr error;
    EXPECT_FALSE(ScriptService(c.source).executeAndReturnError(&error));
    ScriptService::resetPrivilegeRaiseForTesting();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, platform::kScriptErrorDomain);
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->localizedDescription(), c.text);
    EXPECT_FALSE(testing_support::exists(canary));
  }
}

TEST(ScriptServiceRun, RaisesWithPkexecByDefault) {
  // This also relies on the other tests having restored the raise, whatever order they run in.
  EXPECT_EQ(ScriptService::privilegeRaise(), std::vector<std::string>{"/usr/bin/pkexec"});
}
