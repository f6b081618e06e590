// The script service: runs a shell command with administrator rights, given as a script.
//
// The layer understands exactly the statement the application builds:
//   do shell script <text> with administrator privileges
// where <text> joins, with "&", string literals and "quoted form of" a text. It refuses
// any other script with an error and never runs a command it did not wholly parse. Texts
// are bytes: a literal's bytes reach the shell exactly as written, valid UTF-8 or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// The domain of the script errors, and their codes (a failed command gives its exit
// status as the code instead).
inline constexpr const char* kScriptErrorDomain = "platform.script";
enum ScriptErrorCode : long {
  kScriptUserCanceledError = -128,           // the administrator prompt was dismissed
  kScriptSyntaxError = -2741,                // a script the layer does not understand
  kScriptAuthorizationFailedError = -60005,  // rights refused, or no way to ask for them
};

class ScriptService {
 public:
  // What a statement asks for: the shell command, its bytes exactly.
  struct Statement {
    std::string command;
  };

  // A script object for `source`; nothing is parsed or run yet. The platform's script
  // object may fail to be made; this one always is, and a bad source fails at execution.
  explicit ScriptService(std::string source) : source_(std::move(source)) {}

  // Parses the source and, only if the whole of it was understood, runs the command with
  // /bin/sh -c after raising privileges, waiting for it to end. On success gives the
  // command's standard output. On failure gives none and sets *error (when not null):
  // kScriptSyntaxError and nothing run for a source not understood;
  // kScriptUserCanceledError and nothing run when the prompt was dismissed;
  // kScriptAuthorizationFailedError when rights were refused or could not be asked for;
  // else the command's exit status as the code and its standard error as the text. The
  // platform hands a dictionary of error information instead of an error object.
  std::optional<std::string> executeAndReturnError(ErrorPtr* error) const;

  // The statement that `source` holds, or none with kScriptSyntaxError in *error.
  static std::optional<Statement> parse(std::string_view source, ErrorPtr* error);

  // The words run in front of "/bin/sh -c <command>" to raise privileges; by default
  // pkexec, so that the desktop's polkit agent asks for an administrator's password
  // (pkexec exits 126 when it is dismissed and 127 when rights are refused). pkexec clears
  // the environment and runs in root's home, so commands must use absolute paths.
  static std::vector<std::string> privilegeRaise();
  // Replaces the raise (tests only): with an empty list the command runs unraised, and
  // its exit statuses 126 and 127 then mean nothing special.
  static void setPrivilegeRaiseForTesting(std::vector<std::string> words);
  static void resetPrivilegeRaiseForTesting();

 private:
  std::string source_;
};

}  // namespace platform
