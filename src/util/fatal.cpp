#include "util/fatal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "util/file.h"

namespace qp {

namespace {

std::mutex g_mutex;  // guards the two settings below and serialises Fatal()
std::filesystem::path g_log_dir;
std::function<void(std::string_view)> g_reporter;
thread_local bool t_in_fatal = false;  // this thread is already on the fatal path

}  // namespace

void AppendErrorLog(const std::filesystem::path& log_file, const DateTimeParts& now,
                    std::string_view description) {
  auto f = File::Open(log_file, O_WRONLY | O_APPEND | O_CREAT);
  if (!f.ok()) return;
  struct stat st {};
  const off_t before = ::fstat(f->fd(), &st) == 0 ? st.st_size : 0;
  const std::string line =
      ShortDate(now) + " " + ShortTime(now) + ": " + std::string(description) + "\r\n";
  if (f->WriteAll(line.data(), line.size()).ok()) {
    (void)f->Close();
    return;
  }
  // A full disk: the log is left as it was, with no line cut short in it
  // and no empty log made by the open alone.
  if (before == 0) {
    (void)f->Close();
    (void)RemoveFile(log_file);
  } else {
    (void)f->Truncate(before);
    (void)f->Close();
  }
}

void SetErrorLogDirectory(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_log_dir = dir;
}

void SetFatalReporter(std::function<void(std::string_view)> reporter) {
  std::lock_guard lock(g_mutex);
  g_reporter = std::move(reporter);
}

void Fatal(std::string_view description) {
  // Failing again on the way out (inside the reporter, say) would wait for the
  // lock this thread holds.
  if (t_in_fatal) std::_Exit(EXIT_FAILURE);
  t_in_fatal = true;
  // A second thread failing at the same time waits here and never returns:
  // the first one ends the process.
  g_mutex.lock();
  AppendErrorLog(g_log_dir / kErrorLogFile, CurrentClock().Now(), description);
  std::fprintf(stderr, "QuillPost: fatal error: %.*s\n", static_cast<int>(description.size()),
               description.data());
  std::fflush(stderr);
  if (g_reporter) {
    try {
      g_reporter(description);
    } catch (...) {
      // The log line is written; a report that fails changes nothing.
    }
  }
  std::_Exit(EXIT_FAILURE);
}

std::string TerminateDescription() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "Abnormal termination";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("Uncaught exception: ") + e.what();
  } catch (...) {
    return "Uncaught exception of an unknown kind";
  }
}

void InstallTerminateHandler() {
  std::set_terminate([] { Fatal(TerminateDescription()); });
}

void FatalIo(std::string_view operation, const std::filesystem::path& file, int err) {
  std::string d = "Error " + std::to_string(err) + " (" + std::strerror(err) + ") during " +
                  std::string(operation) + " of " + file.string();
  Fatal(d);
}

}  // namespace qp
