// External programs: command templates, the PATH search and the runner that
// starts a program and waits for its end.
//
// No command ever reaches a shell. A template is split into words at blanks
// first, and each placeholder is then replaced inside its word, so a path
// holding blanks, quotes or ";" stays one argument and runs nothing.
// SessionRunner is the seam: the program uses PosixSessionRunner
// (posix_spawn + waitpid), tests put in a recorder and check the exact
// argument list.
//
//   qp::PosixSessionRunner runner;
//   qp::CommandWords cmd = qp::ExpandCommandWords("unzip -o %a -d %f", pkt, dir);
//   qp::Result<int> code = qp::RunProgram(runner, "Uncompress", cmd, data_dir,
//                                         [&](std::string_view t) { notifier.Error(t); });
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace qp {

// Where an external program's failure is told to the user (the desktop
// program shows it in the "Error!" box).
using ErrorSink = std::function<void(std::string_view text)>;

// How a program runs: `quiet` programs (archivers) get /dev/null as standard
// input and output, and their standard error is kept for the error text;
// the others (editor, spell checker) share the terminal of the program.
// A quiet program may be given a time limit: past it, the program and every
// program it started (its process group) are killed.
struct RunOptions {
  bool quiet = true;
  std::chrono::milliseconds time_limit{0};  // 0: none; quiet programs only
};

// What a finished program left behind.
struct RunOutcome {
  int exit_code = 0;         // 128 + signal number when a signal ended it
  std::string error_output;  // the end of its standard error (quiet runs)
  bool timed_out = false;    // killed at its time limit
};

class SessionRunner {
 public:
  virtual ~SessionRunner() = default;
  // Starts `program` (a resolved path) with `args` (argv[1..]) and returns
  // when it has ended. A failure to start comes back as a status.
  virtual Result<RunOutcome> Run(std::string_view title, const std::filesystem::path& program,
                                 const std::vector<std::string>& args,
                                 const RunOptions& options) = 0;
};

class PosixSessionRunner final : public SessionRunner {
 public:
  Result<RunOutcome> Run(std::string_view title, const std::filesystem::path& program,
                         const std::vector<std::string>& args, const RunOptions& options) override;
};

// The template's text with the placeholders replaced (for showing it):
// "%A"/"%O" the first value, "%F"/"%R" the second, "%%" one "%", the letter
// matched in either case; any other "%" is copied as it stands.
std::string ExpandCommand(std::string_view templ, std::string_view first, std::string_view second);

// A command as words: the program name, then its arguments.
struct CommandWords {
  std::string program;
  std::vector<std::string> args;
};

// Splits the template at runs of blanks, then expands each word on its own.
// Inserted values are never split or scanned again.
CommandWords ExpandCommandWords(std::string_view templ, std::string_view first,
                                std::string_view second);

// The program's path: a name holding "/" is taken as it stands; a bare name
// is looked for in `current_dir` first, then in each directory of `path_env`
// in order. Nothing is found unless it is a regular file with execute
// permission.
std::optional<std::filesystem::path> ResolveProgram(std::string_view name,
                                                    const std::filesystem::path& current_dir,
                                                    std::string_view path_env);

// How long an archiver may run before it is taken for hung and stopped:
// QUILLPOST_ARCHIVER_TIME_LIMIT seconds when that is set to a positive
// number, otherwise 10 minutes.
std::chrono::milliseconds ArchiverTimeLimit();

// The value of PATH, empty when unset.
std::string PathEnvironment();

// Resolves the program and runs it. A program that cannot be found or run
// is told through `on_error` as "<name> does not appear to be a valid
// executable." and comes back as kNotFound; a start failure is told and
// comes back as kIo. Otherwise the program's exit code.
Result<int> RunProgram(SessionRunner& runner, std::string_view title, const CommandWords& command,
                       const std::filesystem::path& current_dir, const ErrorSink& on_error,
                       const RunOptions& options = {}, RunOutcome* outcome = nullptr);

}  // namespace qp
