// The fatal-error path: the one way the program ends on an unexpected failure.
//
// Fatal() appends one line to ERRORLOG.QP in the data directory,
//
//   MM/DD/YY HH:MM: description<CR><LF>
//
// then hands the description to the installed reporter (the desktop program
// shows it in a message box; the default writes it to standard error) and
// ends the process with exit code 1, without the shut-down saves.
//
//   if (::fsync(fd) != 0) qp::FatalIo("flush", "MSGIDX.~AT", errno);
//
// InstallTerminateHandler() sends std::terminate down the same path: an
// exception no one catches (on any thread), a thread destroyed unjoined.
// Any thread may call Fatal(); the first one ends the process, a second one
// waits for that. A reporter that throws is ignored; a fatal error inside
// the fatal path itself (in the reporter, say) ends the process at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/packed_date.h"

namespace qp {

inline constexpr char kErrorLogFile[] = "ERRORLOG.QP";

// Appends the log line to `log_file`. Failures while writing are ignored,
// but leave the file as it was: a write the disk refused removes the line's
// beginning again, and the file itself when the open had just made it.
void AppendErrorLog(const std::filesystem::path& log_file, const DateTimeParts& now,
                    std::string_view description);

// Where ERRORLOG.QP is written; the working directory unless set.
void SetErrorLogDirectory(const std::filesystem::path& dir);

// Called with the description after the log line is written, before exit.
void SetFatalReporter(std::function<void(std::string_view)> reporter);

[[noreturn]] void Fatal(std::string_view description);

// Installs the handler std::terminate calls: it takes the fatal path with
// TerminateDescription(). Call first thing in main.
void InstallTerminateHandler();

// What ended the program, for a std::terminate: "Uncaught exception: <what>"
// while an exception is being handled, else "Abnormal termination".
std::string TerminateDescription();

// "Error <err> (<strerror>) during <operation> of <file>".
[[noreturn]] void FatalIo(std::string_view operation, const std::filesystem::path& file, int err);

}  // namespace qp
