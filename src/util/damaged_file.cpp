/*
 * Keeps the bytes of a damaged file under a free name beside it. KeepDamagedCopy first compares
 * the file with the copies already there and returns one that matches. Otherwise it takes the
 * first free name, fills and flushes a temporary file, renames it into place and flushes the
 * directory. A refused write, flush or rename comes back as a status, while a read error ends the
 * process inside PReadOrDie.
 */
#include "util/damaged_file.h"

#include <fcntl.h>

#include <cstring>
#include <vector>

#include "util/file.h"

namespace qp {

namespace {

// ".BAD", then ".BA1" … ".BA9", then ".B10" … ".B99".
std::string CopyExtension(int n) {
  if (n == 0) return ".BAD";
  if (n < 10) return ".BA" + std::to_string(n);
  return ".B" + std::to_string(n);
}

constexpr int kCopyNames = 100;
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// A name that cannot be checked has a type other than not_found, so it counts as taken. So does a
// dangling link, because symlink_status looks at the link itself.
bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::optional<std::filesystem::path> DamagedCopyPath(const std::filesystem::path& path) {
  for (int n = 0; n < kCopyNames; ++n) {
    std::filesystem::path copy = path;
    copy.replace_extension(CopyExtension(n));
    if (!Exists(copy)) return copy;
  }
  return std::nullopt;
}

namespace {

// True when `a` and `b` hold the same bytes.
bool SameBytes(const File& a, const File& b, std::int64_t size) {
  std::vector<std::uint8_t> x(kCopyChunk), y(kCopyChunk);
  for (std::int64_t at = 0; at < size;) {
    const std::size_t n = a.PReadOrDie(x.data(), x.size(), at);
    // A file that has become shorter than `size` counts as different. The last block is normally
    // short: with size 1500000 the reads are 1048576 and then 451424 bytes.
    if (n == 0 || b.PReadOrDie(y.data(), n, at) != n) return false;
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    at += static_cast<std::int64_t>(n);
  }
  return true;
}

// An earlier copy that holds exactly the bytes of `file`, if there is one.
std::optional<std::filesystem::path> SameCopy(const std::filesystem::path& path, const File& file) {
  const std::int64_t size = file.SizeOrDie();
  // Tries all the names rather than stopping at the first gap, since a user may have deleted an
  // earlier copy.
  for (int n = 0; n < kCopyNames; ++n) {
    std::filesystem::path copy = path;
    copy.replace_extension(CopyExtension(n));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(copy, ec))) continue;
    // Spares reading a copy that cannot match. A failed file_size gives -1 after the cast, which
    // equals no real size.
    if (static_cast<std::int64_t>(std::filesystem::file_size(copy, ec)) != size || ec) continue;
    auto other = File::Open(copy, O_RDONLY);
    if (other.ok() && SameBytes(file, other.value(), size)) return copy;
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& path) {
  {
    // The same damage found again at the next start: its copy is there.
    auto file = File::Open(path, O_RDONLY);
    if (!file.ok()) return file.status();
    if (std::optional<std::filesystem::path> same = SameCopy(path, file.value())) return *same;
  }
  const std::optional<std::filesystem::path> copy = DamagedCopyPath(path);
  if (!copy)
    return Status::Io("Cannot keep a copy of " + path.string() +
                      ": every name from .BAD to .B99 is taken");
  auto in = File::Open(path, O_RDONLY);
  if (!in.ok()) return in.status();
  const std::filesystem::path temp = TempPathFor(*copy);
  (void)RemoveFile(temp);  // left from a crash
  auto out = File::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  Status s = out.ok() ? Status::Ok() : out.status();
  std::vector<std::uint8_t> chunk(kCopyChunk);
  for (std::int64_t at = 0; s.ok();) {
    const std::size_t n = in->PReadOrDie(chunk.data(), chunk.size(), at);
    if (n == 0) break;
    s = out->WriteAll(chunk.data(), n);
    at += static_cast<std::int64_t>(n);
  }
  if (s.ok()) s = out->Sync();
  if (out.ok()) {
    // The file is closed even after a failed write, but the close error counts only if nothing
    // failed before it, so the first cause is reported.
    if (Status closed = out->Close(); s.ok()) s = closed;
  }
  // Nothing else writes in the data directory meanwhile (one program per
  // directory), so the name found free above is still free.
  if (s.ok()) s = RenameFile(temp, *copy);
  // The new name is sure to survive a crash only once the directory is flushed. If this fails, the
  // copy already stands under its final name and stays there.
  if (s.ok()) s = SyncDir(copy->parent_path());
  if (!s.ok()) {
    (void)RemoveFile(temp);
    return Status::Io("Cannot keep a copy of " + path.string() + " as " +
                      copy->filename().string() + ": " + SystemReason(s));
  }
  return *copy;
}

std::string KeptCopySentence(const std::filesystem::path& path) {
  const Result<std::filesystem::path> kept = KeepDamagedCopy(path);
  if (kept.ok()) return " A copy of it was kept as " + kept->filename().string() + ".";
  return " No copy of it could be kept: " + kept.status().message() + ".";
}

}  // namespace qp
