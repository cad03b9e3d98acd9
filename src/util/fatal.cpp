#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qp {

namespace {

std::mutex g_mutex;  // guards the two settings below and serialises Fatal()
std::filesystem::path g_log_dir;
std::function<void(std::string_view)> g_reporter;

}  // namespace

void AppendErrorLog(const std::filesystem::path& log_file, const DateTimeParts& now,
                    std::string_view description) {
  std::FILE* f = std::fopen(log_file.c_str(), "ab");
  if (f == nullptr) return;
  const std::string line =
      ShortDate(now) + " " + ShortTime(now) + ": " + std::string(description) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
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
  // A second thread failing at the same time waits here and never returns:
  // the first one ends the process.
  g_mutex.lock();
  AppendErrorLog(g_log_dir / kErrorLogFile, CurrentClock().Now(), description);
  std::fprintf(stderr, "QuillPost: fatal error: %.*s\n", static_cast<int>(description.size()),
               description.data());
  std::fflush(stderr);
  if (g_reporter) g_reporter(description);
  std::_Exit(EXIT_FAILURE);
}

void FatalIo(std::string_view operation, const std::filesystem::path& file, int err) {
  std::string d = "Error " + std::to_string(err) + " (" + std::strerror(err) + ") during " +
                  std::string(operation) + " of " + file.string();
  Fatal(d);
}

}  // namespace qp
