#include "util/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/fatal.h"

namespace qp {

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> File::Open(const std::filesystem::path& path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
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

void File::PWriteOrDie(const void* buffer, std::size_t size, std::int64_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pwrite(fd_, p + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FatalIo("write", path_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::WriteAllOrDie(const void* buffer, std::size_t size) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FatalIo("write", path_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::int64_t File::SizeOrDie() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) FatalIo("size query", path_, errno);
  return st.st_size;
}

void File::SyncOrDie() {
  if (::fsync(fd_) != 0) FatalIo("flush", path_, errno);
}

void File::CloseOrDie() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) FatalIo("close", path_, errno);
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino};
}

Result<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
  auto f = File::Open(path, O_RDONLY);
  if (!f.ok()) return f.status();
  const auto size = f->SizeOrDie();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  bytes.resize(f->PReadOrDie(bytes.data(), bytes.size(), 0));
  return bytes;
}

Status WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto f = File::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!f.ok()) return Status::Io(f.status().message());
  const int fd = f->fd();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Io("Cannot write " + path.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  if (::close(f->Release()) != 0 && errno != EINTR)
    return Status::Io("Cannot write " + path.string() + ": " + std::strerror(errno));
  return Status::Ok();
}

void WriteFileOrDie(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  File f = File::OpenOrDie(path, O_WRONLY | O_CREAT | O_TRUNC);
  f.WriteAllOrDie(bytes);
  f.CloseOrDie();
}

bool SyncDirectory(const std::filesystem::path& dir) {
  auto d = File::Open(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
  return d.ok() && ::fsync(d->fd()) == 0;
}

}  // namespace qp
