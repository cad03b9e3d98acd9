// File: a thin owner of a POSIX file descriptor for the data files.
//
// The data files are opened for each operation and closed again. Expected
// failures (a missing file) come back from Open as a status; a failure in the
// middle of a read or write that the caller did not expect goes to the fatal
// path through the *OrDie helpers.
//
//   auto f = qp::File::Open(dir / "MSGIDX.DAT", O_RDWR | O_APPEND);
//   if (!f.ok()) return f.status();
//   f->WriteAllOrDie(bytes);
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/status.h"

namespace qp {

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens with open(2) flags; O_CLOEXEC is always added. kNotFound when the
  // file does not exist, kIo for any other refusal.
  static Result<File> Open(const std::filesystem::path& path, int flags, int mode = 0644);
  // Opens or ends the program.
  static File OpenOrDie(const std::filesystem::path& path, int flags, int mode = 0644);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives up the descriptor: the caller closes it.
  int Release() { return std::exchange(fd_, -1); }
  const std::filesystem::path& path() const { return path_; }

  // Reads up to size bytes at offset; returns the count (short at the end).
  std::size_t PReadOrDie(void* buffer, std::size_t size, std::int64_t offset) const;
  void PWriteOrDie(const void* buffer, std::size_t size, std::int64_t offset);
  void WriteAllOrDie(const void* buffer, std::size_t size);
  void WriteAllOrDie(std::span<const std::uint8_t> bytes) {
    WriteAllOrDie(bytes.data(), bytes.size());
  }
  std::int64_t SizeOrDie() const;
  void SyncOrDie();
  void CloseOrDie();

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// What tells that a program has changed a file: its time stamp, and its size
// and inode too, since a change within the clock's last tick keeps the stamp.
struct FileStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of `path`; none when it does not exist (or cannot be looked at).
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// Reads a whole file. kNotFound when missing.
Result<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes`. A failure comes back as a
// kIo status naming the file and the system's reason (the file may then be
// short).
Status WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates or truncates `path` and writes `bytes`; ends the program on failure.
void WriteFileOrDie(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Flushes the directory `dir` (the working directory when empty) to the
// disk, so that a file created or renamed in it stays there after a power
// cut. Best effort: not every file system lets a directory be flushed, and a
// failure is not an error. True when the flush was made.
bool SyncDirectory(const std::filesystem::path& dir);

}  // namespace qp
