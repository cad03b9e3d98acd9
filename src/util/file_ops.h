// FileOps: the one door through which the program changes its files.
//
// Every open for writing, write, truncation, flush, rename, deletion and
// directory change the program makes goes through Ops(), and reads need no
// door. The program always uses the system's calls; a test puts in its own
// FileOps for a while (ScopedFileOps) to fail the Nth change with ENOSPC,
// EIO or EROFS, or to crash there and forget what was not flushed
// (testing/power_cut.h). Each call behaves as its system call: -1 and errno
// on failure.
//
// Threads: Ops() may be called from any thread; a test's FileOps is put in
// before the work it watches starts and taken out after it has ended.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

namespace qp {

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset);
  virtual int Truncate(int fd, off_t size);
  // Flushes a file, or a directory opened with O_DIRECTORY.
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int MakeDirectory(const char* path, mode_t mode);
  virtual int RemoveDirectory(const char* path);
};

// The FileOps in use: the system's, unless a test has put in its own.
FileOps& Ops();

// Puts `ops` in for the whole program until the guard goes.
class ScopedFileOps {
 public:
  explicit ScopedFileOps(FileOps& ops);
  ~ScopedFileOps();
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;

 private:
  FileOps* previous_;
};

// True for open(2) flags that may change a file.
inline bool ChangesFile(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
}

}  // namespace qp
