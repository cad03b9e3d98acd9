/*
 * Turns a command template into a program and its arguments, finds the executable, runs it and
 * reports how it ended. RunProgram resolves the name and hands the path to a SessionRunner;
 * PosixSessionRunner spawns it directly, with no shell in between. A quiet run has its standard
 * error collected through a pipe, which is drained before the child is waited for, so a full pipe
 * cannot block the child for good. Failures to find or start a program come back as a status,
 * while a program's own failure is an exit code.
 */
#include "util/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/text.h"

extern char** environ;

namespace qp {
namespace {

constexpr std::size_t kKeptErrorOutput = 2048;

// Appends the expansion of `word` to `out`.
void ExpandInto(std::string& out, std::string_view word, std::string_view first,
                std::string_view second) {
  // Inserted text is not scanned again, so a percent sign inside a file name stays as it is. An
  // unknown pair such as "%x", or a lone '%' at the end, is copied unchanged.
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '%' && i + 1 < word.size()) {
      switch (UpperChar(word[i + 1])) {
        case 'A':
        case 'O':
          out += first;
          ++i;
          continue;
        case 'F':
        case 'R':
          out += second;
          ++i;
          continue;
        case '%':
          out += '%';
          ++i;
          continue;
        default:
          break;
      }
    }
    out += word[i];
  }
}

bool IsExecutableFile(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  // Directories usually carry execute permission too, so the regular-file test is what rules them
  // out.
  return S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Closes a descriptor when the scope ends.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string ExpandCommand(std::string_view templ, std::string_view first, std::string_view second) {
  std::string out;
  ExpandInto(out, templ, first, second);
  return out;
}

CommandWords ExpandCommandWords(std::string_view templ, std::string_view first,
                                std::string_view second) {
  CommandWords cmd;
  std::size_t i = 0;
  bool have_program = false;
  while (i < templ.size()) {
    while (i < templ.size() && templ[i] == ' ') ++i;
    if (i >= templ.size()) break;
    std::size_t end = templ.find(' ', i);
    if (end == std::string_view::npos) end = templ.size();
    std::string word;
    // Splitting comes before expansion, so a value with spaces stays one argument: "x %a" with "my
    // file" gives the program "x" and the single argument "my file".
    ExpandInto(word, templ.substr(i, end - i), first, second);
    // A flag rather than a test for an empty program: a first word that expands to nothing still
    // counts as the program, and later words stay arguments.
    if (!have_program) {
      cmd.program = std::move(word);
      have_program = true;
    } else {
      cmd.args.push_back(std::move(word));
    }
    i = end;
  }
  return cmd;
}

std::optional<std::filesystem::path> ResolveProgram(std::string_view name,
                                                    const std::filesystem::path& current_dir,
                                                    std::string_view path_env) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is a path and is never looked up in PATH.
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path p(name);
    if (p.is_relative()) p = current_dir / p;
    if (IsExecutableFile(p)) return p;
    return std::nullopt;
  }
  const std::filesystem::path here = current_dir / std::string(name);
  if (IsExecutableFile(here)) return here;
  std::size_t at = 0;
  // For "/bin:/usr", of size 9, the elements start at 0 and 5, and the next start, 10, ends the
  // loop. A trailing colon leaves a start equal to the size, which is still valid for substr.
  while (at <= path_env.size()) {
    std::size_t end = path_env.find(':', at);
    if (end == std::string_view::npos) end = path_env.size();
    std::string_view dir = path_env.substr(at, end - at);
    // An empty PATH element names the current directory, searched already.
    if (!dir.empty()) {
      std::filesystem::path p = std::filesystem::path(dir) / std::string(name);
      if (p.is_relative()) p = current_dir / p;
      if (IsExecutableFile(p)) return p;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::chrono::milliseconds ArchiverTimeLimit() {
  if (const char* text = std::getenv("QUILLPOST_ARCHIVER_TIME_LIMIT")) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // The whole text must be a positive number: "90" gives 90 seconds, while "90s", "0" and an
    // empty value fall through to the default.
    if (end != text && *end == '\0' && seconds > 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::minutes(10);
}

std::string PathEnvironment() {
  const char* p = std::getenv("PATH");
  return p == nullptr ? std::string() : std::string(p);
}

Result<RunOutcome> PosixSessionRunner::Run(std::string_view /*title*/,
                                           const std::filesystem::path& program,
                                           const std::vector<std::string>& args,
                                           const RunOptions& options) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of words, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  FdGuard read_end;
  FdGuard write_end;
  if (options.quiet) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy made on descriptor 2
    // below does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return Status::Io(std::string("Cannot start ") + program.string() + ": " +
                        std::strerror(errno));
    }
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
  }
  // A limit without quiet has no effect, and such a program stays in this process's group.
  const bool limited = options.quiet && options.time_limit.count() > 0;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (limited) {
    // A group of its own, so that the programs it starts are stopped with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group number, which is why the kill below can
    // use -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so the reason comes from rc and not from errno.
  if (rc != 0) {
    return Status::Io("Cannot start " + program.string() + ": " + std::strerror(rc));
  }
  RunOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  auto past_deadline = [&] {
    if (!limited || std::chrono::steady_clock::now() < deadline) return false;
    ::kill(-pid, SIGKILL);
    outcome.timed_out = true;
    return true;
  };
  // The parent must drop its write end first, or its own copy would keep the read below from ever
  // seeing the end of the output.
  if (options.quiet) {
    ::close(write_end.fd);
    // Keeps the guard from closing the same number a second time.
    write_end.fd = -1;
    char buffer[4096];
    for (;;) {
      if (limited) {
        // The wait is clamped to 0..1000 ms: a negative timeout would make poll wait forever, and
        // a long limit might not fit an int.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{read_end.fd, POLLIN, 0};
        const int ready = ::poll(
            &readable, 1,
            static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 1000))));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
          if (past_deadline()) break;
          continue;
        }
      }
      const ssize_t n = ::read(read_end.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.error_output.append(buffer, static_cast<std::size_t>(n));
      // Trimming starts past 4096 bytes and cuts to the last 2048, so the tail is not moved on
      // every read; 4500 bytes lose the first 2452. The trim after the loop handles what is left
      // between the two sizes.
      if (outcome.error_output.size() > 2 * kKeptErrorOutput) {
        outcome.error_output.erase(0, outcome.error_output.size() - kKeptErrorOutput);
      }
    }
    if (outcome.error_output.size() > kKeptErrorOutput) {
      outcome.error_output.erase(0, outcome.error_output.size() - kKeptErrorOutput);
    }
  }
  int status = 0;
  pid_t waited = -1;
  // waitpid gives 0 while the child runs, so this polls every 20 ms. A child reaped here leaves
  // waited equal to pid, and the blocking loop below is skipped.
  if (limited && !outcome.timed_out) {
    // It may have closed its standard error and run on.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && !past_deadline()) ::usleep(20'000);
  }
  // A killed child still has to be reaped here, or it would remain a zombie.
  while (waited != pid) {
    waited = ::waitpid(pid, &status, 0);
    if (waited < 0 && errno != EINTR) break;
  }
  if (waited < 0) {
    return Status::Io("Lost track of " + program.string() + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // The shell's convention: a child ended by SIGKILL, signal 9, reports 137.
    outcome.exit_code = 128 + WTERMSIG(status);
  }
  return outcome;
}

Result<int> RunProgram(SessionRunner& runner, std::string_view title, const CommandWords& command,
                       const std::filesystem::path& current_dir, const ErrorSink& on_error,
                       const RunOptions& options, RunOutcome* outcome) {
  const auto program = ResolveProgram(command.program, current_dir, PathEnvironment());
  if (!program) {
    std::string text = command.program + " does not appear to be a valid executable.";
    // The sink gets the text before it is moved into the status.
    if (on_error) on_error(text);
    return Status::NotFound(std::move(text));
  }
  auto run = runner.Run(title, *program, command.args, options);
  if (!run.ok()) {
    if (on_error) on_error(run.status().message());
    return run.status();
  }
  // Written only when the program ran, so after a failure the caller's object keeps its old
  // contents. A nonzero exit code is still an ok result.
  if (outcome != nullptr) *outcome = run.value();
  return run->exit_code;
}

}  // namespace qp
