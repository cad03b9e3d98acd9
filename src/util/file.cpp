/*
 * Wraps a file descriptor in an owning File and builds whole-file operations on it. Calls that
 * change the disk go through Ops(), which tests can replace, while plain reads call the system
 * directly. Failures come back as a Status whose message ends in the system's reason; the OrDie
 * forms pass them to the fatal path instead. WriteFileBytes ties the parts together: temporary
 * file, flush, close, rename, directory flush.
 */
#include "util/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/fatal.h"
#include "util/file_ops.h"

namespace qp {

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// Closes the descriptor held so far before taking the other one. Without the self check, assigning
// a File to itself would close the descriptor it goes on using.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) Ops().Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) Ops().Close(fd_);
}

namespace {

// `err` is a copy of errno made by the caller, so building the message cannot change the error it
// reports.
Status Refused(const char* what, const std::filesystem::path& path, int err) {
  return Status::Io(std::string("Cannot ") + what + " " + path.string() + ": " +
                    std::strerror(err));
}

}  // namespace

Result<File> File::Open(const std::filesystem::path& path, int flags, int mode) {
  int fd;
  if (ChangesFile(flags)) {
    fd = Ops().Open(path.c_str(), flags, static_cast<mode_t>(mode));
  } else {
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    // Saved first, because building the message may itself change errno, which is tested again
    // below.
    const int err = errno;
    std::string m = "Cannot open " + path.string() + ": " + std::strerror(err);
    return err == ENOENT ? Status::NotFound(m) : Status::Io(m);
  }
  File f;
  f.fd_ = fd;
  f.path_ = path;
  return f;
}

File File::OpenOrDie(const std::filesystem::path& path, int flags, int mode) {
  auto r = Open(path, flags, mode);
  if (!r.ok()) Fatal(r.status().message());
  return std::move(r.value());
}

// Repeats short reads until `size` bytes are in or the file ends, so a result below `size` means
// the end was reached. With 1000 bytes in the file, a read of 600 at offset 700 returns 300.
std::size_t File::PReadOrDie(void* buffer, std::size_t size, std::int64_t offset) const {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, p + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FatalIo("read", path_, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Status File::PWrite(const void* buffer, std::size_t size, std::int64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        Ops().PWrite(fd_, p + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Refused("write", path_, errno);
    }
    // A write may take only part of the bytes; the next pass goes on from there, with buffer and
    // offset advanced alike.
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status File::WriteAll(const void* buffer, std::size_t size) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = Ops().Write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Refused("write", path_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status File::Truncate(std::int64_t size) {
  if (Ops().Truncate(fd_, static_cast<off_t>(size)) != 0) return Refused("truncate", path_, errno);
  return Status::Ok();
}

Status File::Sync() {
  if (Ops().Sync(fd_) != 0) return Refused("flush", path_, errno);
  return Status::Ok();
}

Status File::Close() {
  if (fd_ < 0) return Status::Ok();
  // The descriptor is given up before the close is tried, so neither a second Close nor the
  // destructor can close a number that another open may have received since. That is also why
  // EINTR is not retried.
  const int fd = std::exchange(fd_, -1);
  if (Ops().Close(fd) != 0 && errno != EINTR) return Refused("close", path_, errno);
  return Status::Ok();
}

void File::PWriteOrDie(const void* buffer, std::size_t size, std::int64_t offset) {
  if (Status s = PWrite(buffer, size, offset); !s.ok()) Fatal(s.message());
}

void File::WriteAllOrDie(const void* buffer, std::size_t size) {
  if (Status s = WriteAll(buffer, size); !s.ok()) Fatal(s.message());
}

std::int64_t File::SizeOrDie() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) FatalIo("size query", path_, errno);
  return st.st_size;
}

void File::SyncOrDie() {
  if (Status s = Sync(); !s.ok()) Fatal(s.message());
}

void File::CloseOrDie() {
  if (Status s = Close(); !s.ok()) Fatal(s.message());
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The inode tells apart a file replaced by a rename even when size and modification time agree.
  return FileStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino};
}

Result<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
  auto f = File::Open(path, O_RDONLY);
  if (!f.ok()) return f.status();
  const auto size = f->SizeOrDie();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Cuts the buffer to what was really read, in case the file shrank after its size was taken.
  bytes.resize(f->PReadOrDie(bytes.data(), bytes.size(), 0));
  return bytes;
}

std::filesystem::path TempPathFor(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += kTempFileSuffix;
  return temp;
}

// Readers of `path` see either the old content or the whole new one, because the bytes are written
// and flushed under the temporary name before the rename. A failure up to the rename leaves the
// old file in place; one in the directory flush is reported although the new file already stands
// there.
Status WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path temp = TempPathFor(path);
  // Whatever stood under the temporary name is left from a crash.
  Ops().Unlink(temp.c_str());
  Status s;
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, stands under the temporary
  // name, so no other file is written through it.
  if (auto f = File::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW); !f.ok()) {
    s = Status::Io(f.status().message());
  } else {
    s = f->WriteAll(bytes);
    if (s.ok()) s = f->Sync();
    if (Status closed = f->Close(); s.ok()) s = closed;
    if (s.ok()) s = RenameFile(temp, path);
  }
  if (!s.ok()) {
    Ops().Unlink(temp.c_str());
    // Told as a failure to write the file the caller named, not in terms
    // of the temporary one.
    return WriteFailure(path, s);
  }
  if (Status synced = SyncDir(path.parent_path()); !synced.ok()) return WriteFailure(path, synced);
  return Status::Ok();
}

std::string SystemReason(const Status& failure) {
  const std::string& m = failure.message();
  // Takes the last ": " because a path may contain one too: "Cannot open a: b: Permission denied"
  // gives "Permission denied". A message without the separator is returned whole.
  const auto reason = m.rfind(": ");
  return reason == std::string::npos ? m : m.substr(reason + 2);
}

Status WriteFailure(const std::filesystem::path& path, const Status& failure) {
  return Status::Io("Cannot write " + path.string() + ": " + SystemReason(failure));
}

void WriteFileOrDie(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (Status s = WriteFileBytes(path, bytes); !s.ok()) Fatal(s.message());
}

std::vector<std::string> RemoveLeftoverTempFiles(const std::filesystem::path& dir) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A name that is nothing but the suffix belongs to no file TempPathFor could have been given,
    // so it is left alone.
    if (name.size() <= std::strlen(kTempFileSuffix) || !name.ends_with(kTempFileSuffix)) continue;
    // is_regular_file follows links, so links need their own check to be left in place.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (Ops().Unlink(it->path().c_str()) == 0) removed.push_back(name);
  }
  if (!removed.empty()) SyncDirectory(dir);
  return removed;
}

Status SyncFile(const std::filesystem::path& path) {
  auto f = File::Open(path, O_RDONLY | O_NOFOLLOW);
  if (!f.ok()) return Status::Io(f.status().message());
  if (Ops().Sync(f->fd()) != 0) return Refused("flush", path, errno);
  return Status::Ok();
}

Status SyncDir(const std::filesystem::path& dir) {
  // The parent path of a bare file name is empty and stands for the working directory.
  const std::filesystem::path d = dir.empty() ? std::filesystem::path(".") : dir;
  auto f = File::Open(d, O_RDONLY | O_DIRECTORY);
  if (!f.ok()) return Status::Io(f.status().message());
  // EINVAL means that this file system cannot flush a directory, which is not counted as a
  // failure.
  if (Ops().Sync(f->fd()) != 0 && errno != EINVAL) return Refused("flush", d, errno);
  return Status::Ok();
}

bool SyncDirectory(const std::filesystem::path& dir) { return SyncDir(dir).ok(); }

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (Ops().Rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    return Status::Io("Cannot rename " + from.string() + " to " + to.string() + ": " +
                      std::strerror(err));
  }
  return Status::Ok();
}

Status RemoveFile(const std::filesystem::path& path) {
  // A file that is already gone counts as deleted, so callers may clean up without checking first.
  if (Ops().Unlink(path.c_str()) != 0 && errno != ENOENT) return Refused("delete", path, errno);
  return Status::Ok();
}

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  // Looks at a link itself, so a link to a directory is unlinked and the tree behind it is not
  // entered.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return;
  if (status.type() == std::filesystem::file_type::directory) {
    // The names are collected first, so that nothing is deleted from a directory while it is being
    // listed. The directory goes last, as it must be empty by then.
    std::vector<std::filesystem::path> inside;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      inside.push_back(it->path());
    for (const auto& p : inside) RemoveTree(p);
    Ops().RemoveDirectory(path.c_str());
  } else {
    Ops().Unlink(path.c_str());
  }
}

}  // namespace qp
