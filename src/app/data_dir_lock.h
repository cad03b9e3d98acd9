// DataDirLock: one QuillPost at a time on a data directory.
//
// A running program holds an advisory lock (flock) on LOCK.QP in its data
// directory for its whole run. A second program started on the same
// directory cannot take it: it says which directory is in use and ends
// before it has read or written anything there. The lock goes with the
// process, also when it is killed or ends on a fatal error. The file itself
// stays: removing it at the end would let two programs lock two different
// files of that name.
//
//   qp::DataDirLock lock = qp::DataDirLock::Take(".");
//   if (!lock.held()) { tell_the_user(lock.message()); return 1; }
//   ... the run ...                                  // released at the end
//
// Programs started by this one (archivers, editors) do not inherit the lock.
// Take it on one thread before any other work; the object is not shared.
#pragma once

#include <filesystem>
#include <string>

namespace qp {

inline constexpr char kLockFile[] = "LOCK.QP";

class DataDirLock {
 public:
  enum class State {
    kHeld,    // this program has the directory
    kInUse,   // another program holds it
    kFailed,  // the lock file cannot be opened or locked
  };

  static DataDirLock Take(const std::filesystem::path& dir);

  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // Unless held: what to tell the user, naming the directory.
  const std::string& message() const { return message_; }

 private:
  DataDirLock(State state, int fd, std::string message)
      : state_(state), fd_(fd), message_(std::move(message)) {}

  State state_;
  int fd_;  // the locked lock file while held, else -1
  std::string message_;
};

}  // namespace qp
