// The script service: its parser and the privileged run; see script_service.h.
#include "platform/script_service.h"
#include "platform/pipes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Runs a script of one statement, “do shell script” with a text and “with administrator
// privileges”. parse() has Parser read the source into the shell command it holds;
// executeAndReturnError() puts the raising words and “/bin/sh -c” in front, and runCommand()
// spawns that and collects the exit status and both outputs. Nothing is spawned unless the whole
// source was understood. The result is the command's standard output, or none with an error. The
// raising words are shared by the whole process.
extern char** environ;

namespace platform {
namespace {

// Held in a function so that the setters below can swap them; an empty list runs the shell
// directly, without raised rights.
std::vector<std::string>& raiseWords() {
  static std::vector<std::string> words = {"/usr/bin/pkexec"};
  return words;
}

ErrorPtr scriptError(long code, std::string description) {
  return Error::make(kScriptErrorDomain, code, std::move(description));
}

// The script language's words and texts, read from the front of a source.
class Parser {
 public:
  explicit Parser(std::string_view source) : source_(source) {}

  // Parses the whole statement; none and `problem` set at the first thing not understood.
  std::optional<std::string> statement() {
    // word() consumes only what matches, so the position in the message is that of the first wrong
    // word: “do shell scrpt” fails at character 10.
    if (!word("do") || !word("shell") || !word("script")) return fail("expected “do shell script”");
    std::optional<std::string> command = text();
    if (!command) return std::nullopt;
    if (!word("with") || !word("administrator") || !word("privileges")) {
      return fail("expected “with administrator privileges” after the command");
    }
    skipSpaces();
    while (at_ < source_.size() && (source_[at_] == '\n' || source_[at_] == '\r')) ++at_;
    if (at_ != source_.size()) return fail("expected the end of the script");
    return command;
  }

  std::string problem;

 private:
  static bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  void skipSpaces() {
    while (at_ < source_.size() && (source_[at_] == ' ' || source_[at_] == '\t')) ++at_;
  }

  // The keyword `expected`, in any case, as a whole word.
  bool word(std::string_view expected) {
    skipSpaces();
    size_t end = at_;
    while (end < source_.size() && isWordChar(source_[end])) ++end;
    // The whole run of word characters is compared, so “scripts” does not pass for “script”, while
    // a quote may follow the word without a space.
    std::string_view found = source_.substr(at_, end - at_);
    if (found.size() != expected.size()) return false;
    for (size_t i = 0; i < found.size(); ++i) {
      char c = found[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // Only the source is lowered, so callers must pass the expected word in lower case.
      if (c != expected[i]) return false;
    }
    at_ = end;
    return true;
  }

  std::nullopt_t fail(const std::string& what) {
    if (problem.empty()) problem = what + " at character " + std::to_string(at_ + 1);
    return std::nullopt;
  }

  // term ("&" term)*
  std::optional<std::string> text() {
    std::optional<std::string> joined = term();
    if (!joined) return std::nullopt;
    for (;;) {
      skipSpaces();
      if (at_ >= source_.size() || source_[at_] != '&') return joined;
      ++at_;
      std::optional<std::string> next = term();
      if (!next) return std::nullopt;
      *joined += *next;
    }
  }

  // a string literal, or "quoted form of" a term
  std::optional<std::string> term() {
    skipSpaces();
    if (at_ < source_.size() && source_[at_] == '"') return literal();
    size_t start = at_;
    if (word("quoted") && word("form") && word("of")) {
      // The operand is a single term, so quoting binds tighter than “&”: quoted form of "a b" &
      // "c" gives 'a b'c. It may itself be a quoted form, which quotes twice.
      std::optional<std::string> inner = term();
      if (!inner) return std::nullopt;
      return quotedForm(*inner);
    }
    // Back to the start of the term, as “quoted” may have been consumed before “form” was missing;
    // the message then points at the term.
    at_ = start;
    return fail("expected a text");
  }

  std::optional<std::string> literal() {
    ++at_;  // the opening quote
    std::string value;
    while (at_ < source_.size()) {
      char c = source_[at_++];
      if (c == '"') return value;
      // The command reaches the shell as a C string, which a NUL would cut short.
      if (c == '\0') return fail("a text may not hold a NUL character");
      if (c != '\\') {
        value.push_back(c);  // raw line breaks and every other byte are kept as they are
        continue;
      }
      if (at_ >= source_.size()) break;
      switch (source_[at_++]) {
        case '"':
          value.push_back('"');
          break;
        case '\\':
          value.push_back('\\');
          break;
        case 't':
          value.push_back('\t');
          break;
        case 'r':
          value.push_back('\r');
          break;
        case 'n':
          value.push_back('\n');
          break;
        default:
          // Steps back so that the message gives the place of the unknown character, not the one
          // after it.
          --at_;
          return fail("unknown escape in a text");
      }
    }
    return fail("a text is not closed");
  }

  // Makes one shell word of the value: inside single quotes the shell takes everything literally
  // but the single quote itself, which is written by closing the quotes, adding \' and opening
  // them again. it's becomes 'it'\''s'.
  static std::string quotedForm(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted.push_back(c);
      }
    }
    return quoted + "'";
  }

  std::string_view source_;
  size_t at_ = 0;
};

struct Run {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
  int spawnError = 0;
};

Run runCommand(const std::vector<std::string>& argv) {
  Run run;
  int out[2];
  int err[2];
  // Close-on-exec keeps the original ends out of the spawned program; the copies that dup2 makes
  // on 1 and 2 do not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.spawnError = errno;
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    run.spawnError = errno;
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null for input, a command that reads its input sees the end at once instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  run.spawnError = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends have to go, or reading the pipes would never meet their end.
  close(out[1]);
  close(err[1]);
  if (run.spawnError != 0) {
    close(out[0]);
    close(err[0]);
    return run;
  }
  // Both outputs are read before the wait, since a child blocked on a full pipe would never exit.
  platform::readPipesToEnd(out[0], err[0], run.out, run.err);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A command killed by signal 9 gives 137, as a shell would report it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string withoutTrailingLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::optional<ScriptService::Statement> ScriptService::parse(std::string_view source,
                                                             ErrorPtr* error) {
  Parser parser(source);
  std::optional<std::string> command = parser.statement();
  if (!command) {
    if (error)
      *error = scriptError(kScriptSyntaxError, "The script can't be run: " + parser.problem + ".");
    return std::nullopt;
  }
  return Statement{std::move(*command)};
}

std::optional<std::string> ScriptService::executeAndReturnError(ErrorPtr* error) const {
  std::optional<Statement> statement = parse(source_, error);
  if (!statement) return std::nullopt;
  std::vector<std::string> argv = raiseWords();
  bool raised = !argv.empty();
  // The command stays one argument and needs no further quoting. argv now has at least three
  // entries, so argv[0] exists below even without raising words.
  argv.insert(argv.end(), {"/bin/sh", "-c", statement->command});
  Run run = runCommand(argv);
  if (run.spawnError != 0) {
    if (error) {
      *error =
          scriptError(kScriptAuthorizationFailedError,
                      "Couldn't start “" + argv[0] + "”: " + std::strerror(run.spawnError) + ".");
    }
    return std::nullopt;
  }
  if (run.status == 0) return std::move(run.out);
  if (error) {
    // 126 and 127 are pkexec's own statuses for a dismissed dialog and for missing authorization;
    // without raising words they belong to the shell and go to the last branch.
    if (raised && run.status == 126) {
      *error = scriptError(kScriptUserCanceledError, "User canceled.");
    } else if (raised && run.status == 127) {
      *error = scriptError(kScriptAuthorizationFailedError,
                           "Administrator rights were refused or could not be asked for." +
                               (run.err.empty() ? "" : " " + withoutTrailingLineBreak(run.err)));
    } else {
      // The code is the command's own status: “exit 3” with nothing on standard error gives code 3
      // and “The command exited with status 3.”
      std::string message = withoutTrailingLineBreak(run.err);
      *error = scriptError(run.status, message.empty() ? "The command exited with status " +
                                                             std::to_string(run.status) + "."
                                                       : message);
    }
  }
  return std::nullopt;
}

std::vector<std::string> ScriptService::privilegeRaise() { return raiseWords(); }

void ScriptService::setPrivilegeRaiseForTesting(std::vector<std::string> words) {
  raiseWords() = std::move(words);
}

void ScriptService::resetPrivilegeRaiseForTesting() { raiseWords() = {"/usr/bin/pkexec"}; }

}  // namespace platform
