// File: a thin owner of a POSIX file descriptor for the data files.
//
// The data files are opened for each operation and closed again. Expected
// failures (a missing file) come back from Open as a status; so does a write,
// flush or close the machine refused (a full or read-only disk, an I/O error),
// through the Status methods, named after the file and the system's reason.
// The *OrDie helpers are for the few callers that cannot go on without the
// write. Every change goes through Ops() (file_ops.h).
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

  // Each is kIo naming the file and the system's reason on failure.
  Status PWrite(const void* buffer, std::size_t size, std::int64_t offset);
  Status WriteAll(const void* buffer, std::size_t size);
  Status WriteAll(std::span<const std::uint8_t> bytes) {
    return WriteAll(bytes.data(), bytes.size());
  }
  Status Truncate(std::int64_t size);
  Status Sync();
  Status Close();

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

// Replaces `path` with `bytes` so that a crash or power cut leaves either the
// old file or the new one, never a short one: the bytes go to a temporary
// file beside it (TempPathFor), which is flushed, renamed over `path`, and
// the directory flushed. A failure is kIo naming the file and the system's
// reason; the old file is then untouched and the temporary one gone.
Status WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// WriteFileBytes, ending the program on failure.
void WriteFileOrDie(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The temporary file WriteFileBytes writes for `path`: "<name>.~new" beside
// it. One left over from a crash is removed at the next start
// (RemoveLeftoverTempFiles).
std::filesystem::path TempPathFor(const std::filesystem::path& path);
inline constexpr const char* kTempFileSuffix = ".~new";

// Removes every "*.~new" file in `dir`; the names removed come back.
std::vector<std::string> RemoveLeftoverTempFiles(const std::filesystem::path& dir);

// The system's reason at the end of a failure's message ("Cannot open X:
// No space left on device" gives "No space left on device"); the whole
// message when it has none. For telling a failure in terms of another file.
std::string SystemReason(const Status& failure);
// "Cannot write <path>: <the system's reason of `failure`>", as kIo.
Status WriteFailure(const std::filesystem::path& path, const Status& failure);

// Flushes the file at `path` (written by another program, say) to the disk.
Status SyncFile(const std::filesystem::path& path);

// Flushes the directory `dir` (the working directory when empty) to the
// disk, so that a file created, renamed or deleted in it stays so after a
// power cut. A file system that cannot flush directories (EINVAL) counts as
// done; any other failure is kIo naming the directory.
Status SyncDir(const std::filesystem::path& dir);
// SyncDir, best effort: true when the flush was made.
bool SyncDirectory(const std::filesystem::path& dir);

// rename(2) and unlink(2) through Ops(), as kIo statuses naming the file.
// RemoveFile counts a file that is already gone as removed.
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
Status RemoveFile(const std::filesystem::path& path);
// Removes `path` and, for a directory, everything in it, never following a
// link. Best effort: what could not be removed is left.
void RemoveTree(const std::filesystem::path& path);

}  // namespace qp
