/*
 * Passes file changes on to the system calls behind virtual methods that a test can override.
 * Ops() reads one process-wide atomic pointer, where null selects the built-in object.
 * ScopedFileOps swaps another object in and later puts back the one it found, so nested guards
 * must end in reverse order of their construction.
 */
#include "util/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace qp {

namespace {

FileOps& SystemOps() {
  static FileOps ops;
  return ops;
}

std::atomic<FileOps*>& Current() {
  static std::atomic<FileOps*> current{nullptr};
  return current;
}

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
  int fd;
  // A signal can interrupt an open before there is a descriptor, so EINTR tries again; the other
  // methods hand EINTR back to their caller.
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

ssize_t FileOps::PWrite(int fd, const void* data, std::size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int FileOps::Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileOps::Sync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return std::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::MakeDirectory(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileOps::RemoveDirectory(const char* path) { return ::rmdir(path); }

FileOps& Ops() {
  FileOps* ops = Current().load(std::memory_order_acquire);
  return ops != nullptr ? *ops : SystemOps();
}

ScopedFileOps::ScopedFileOps(FileOps& ops)
    : previous_(Current().exchange(&ops, std::memory_order_acq_rel)) {}

ScopedFileOps::~ScopedFileOps() { Current().store(previous_, std::memory_order_release); }

}  // namespace qp
