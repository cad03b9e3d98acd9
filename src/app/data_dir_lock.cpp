/*
 * Makes one non-blocking attempt at an exclusive flock and returns an object that either owns the
 * locked descriptor or carries a message for the user. The open descriptor is the lock, so exactly
 * one object may own it: moves hand it over and leave -1 behind, and the destructor closes what is
 * left.
 */
#include "app/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qp {

namespace {

// A missing directory has no canonical path; the path is then shown as given, and the error code
// overload reports this without throwing.
std::string Shown(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::canonical(dir, ec);
  return ec ? dir.string() : full.string();
}

}  // namespace

DataDirLock DataDirLock::Take(const std::filesystem::path& dir) {
  // Read-only: the lock needs no write access, and a file that is there is
  // opened without a change to it.
  const int fd = ::open((dir / kLockFile).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved first, since building the message makes calls that can change errno.
    const int err = errno;
    return DataDirLock(State::kFailed, -1,
                       "The data directory " + Shown(dir) + " cannot be locked (" + kLockFile +
                           ": " + std::strerror(err) + ").");
  }
  int rc;
  // A signal can interrupt flock, which says nothing about the lock, so only EINTR is retried.
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DataDirLock(State::kHeld, fd, {});
  const int err = errno;
  ::close(fd);
  // With LOCK_NB, a lock held elsewhere gives this error at once instead of waiting.
  if (err == EWOULDBLOCK) {
    return DataDirLock(State::kInUse, -1,
                       "The data directory " + Shown(dir) +
                           " is in use by another QuillPost. Only one may run on it at a time.");
  }
  return DataDirLock(State::kFailed, -1,
                     "The data directory " + Shown(dir) + " cannot be locked (" + kLockFile + ": " +
                         std::strerror(err) + ").");
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : state_(other.state_),
      fd_(std::exchange(other.fd_, -1)),
      message_(std::move(other.message_)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  // Without this check, a self-move would close its own descriptor and drop the lock.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
    message_ = std::move(other.message_);
  }
  return *this;
}

DataDirLock::~DataDirLock() {
  // Closing the only descriptor of the lock file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qp
