/*
 * Stores taglines as fixed-size records, converts them from and to plain text, and collects the
 * line an external program leaves in a directory. Text bound for a record passes through
 * CutTagline and Encode, imported lines through CutTagline alone, and ReadWhole supplies the bytes
 * whenever contents are read. For an external program, ProgramTaglineFilesIn has to be called
 * before the run; TakeProgramTagline scans again afterwards, compares the stamps and consumes one
 * result file. No list is kept between calls, so each read goes back to the disk.
 */
#include "store/taglines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>

#include "util/counted_string.h"
#include "util/cp437.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

using TaglineRecord = std::array<std::uint8_t, kTaglineRecordSize>;

// A line cut to a tagline's length: at a character's end when it is UTF-8,
// else (a text in another code page) at the 64th byte.
std::string_view CutTagline(std::string_view line) {
  // 63 ASCII letters and a two-byte UTF-8 character make 65 bytes and are cut to 63; 63 letters
  // and two Latin-1 bytes are not valid UTF-8 and keep 64.
  return IsValidUtf8(line) ? CutUtf8(line, kTaglineLength) : line.substr(0, kTaglineLength);
}

TaglineRecord Encode(std::string_view tagline) {
  // "Carpe diem" becomes the length byte 10, its ten characters and 54 zero bytes.
  TaglineRecord record{};
  CountedString<kTaglineLength>(CutTagline(tagline)).Encode(record.data());
  return record;
}

Status Reason(const std::filesystem::path& file, int error) {
  return Status::Io(file.string() + ": " + std::strerror(error));
}

// Case-insensitive match of `name` against `pattern`, where "?" stands for
// any one character.
bool Matches(std::string_view name, std::string_view pattern) {
  // "?" needs exactly one character, so equal lengths are required: JH7.REP matches JH?.REP,
  // JH10.REP does not.
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (pattern[i] != '?' && !EqualsNoCase(name.substr(i, 1), pattern.substr(i, 1))) return false;
  }
  return true;
}

// Reads the whole of `file`. Unlike the data files' readers, a failure in
// the middle is a status naming the file: the user can mend a tagline file
// or choose another text file.
Result<std::vector<std::uint8_t>> ReadWhole(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    if (error == ENOENT) return Status::NotFound(file.string() + ": " + std::strerror(error));
    return Reason(file, error);
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16384> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    // A signal interrupted the read before any data came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Reason(file, error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::vector<std::string>> ReadTaglines(const std::filesystem::path& file) {
  Result<std::vector<std::uint8_t>> bytes = ReadWhole(file);
  if (!bytes.ok()) return bytes.status();
  std::vector<std::string> taglines;
  const std::vector<std::uint8_t>& b = bytes.value();
  // Testing the record's end drops a short tail: 135 bytes give records at 0 and 65, and the last
  // 5 bytes are ignored.
  for (std::size_t at = 0; at + kTaglineRecordSize <= b.size(); at += kTaglineRecordSize) {
    taglines.push_back(CountedString<kTaglineLength>::Decode(b.data() + at).Str());
  }
  return taglines;
}

Status WriteTaglines(const std::filesystem::path& file, const std::vector<std::string>& taglines) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(taglines.size() * kTaglineRecordSize);
  for (const std::string& t : taglines) {
    const TaglineRecord record = Encode(t);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return WriteFileBytes(file, bytes);
}

Status AppendTagline(const std::filesystem::path& file, std::string_view tagline) {
  const TaglineRecord record = Encode(tagline);
  // Appended, not rewritten: a record cut short by a crash is left out when
  // the file is read (whole records only), and the others stay.
  auto opened = File::Open(file, O_WRONLY | O_CREAT | O_APPEND);
  if (!opened.ok()) return Status::Io(opened.status().message());
  // The size before the append serves twice: as the length to go back to when the write fails, and
  // as the sign of a file that was new or empty.
  const std::int64_t before = opened->SizeOrDie();
  Status s = opened->WriteAll(record.data(), record.size());
  if (!s.ok()) (void)opened->Truncate(before);  // no part of a record stays
  if (s.ok()) s = opened->Sync();
  // Close runs whatever happened before, but its error counts only when there is no earlier one to
  // report.
  if (Status closed = opened->Close(); s.ok()) s = closed;
  // A file just created also needs its directory entry on disk, or a crash could lose the name
  // despite the synced contents.
  if (s.ok() && before == 0) SyncDirectory(file.parent_path());
  return s;
}

Result<std::vector<std::string>> ImportTaglines(const std::filesystem::path& file) {
  Result<std::vector<std::uint8_t>> bytes = ReadWhole(file);
  if (!bytes.ok()) return bytes.status();
  const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()),
                              bytes.value().size());
  std::vector<std::string> taglines;
  for (std::string_view line : SplitTextLines(text)) taglines.emplace_back(CutTagline(line));
  return taglines;
}

Status ExportTaglines(const std::filesystem::path& file, const std::vector<std::string>& taglines) {
  std::string text;
  for (const std::string& t : taglines) text += t + "\r\n";
  return WriteFileBytes(file, std::span<const std::uint8_t>(
                                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::string> RandomTagline(const std::filesystem::path& file) {
  Result<std::vector<std::string>> all = ReadTaglines(file);
  if (!all.ok()) return all.status();
  // Must come before the draw: the range includes both ends (0 to 2 for three taglines), and
  // size() - 1 would wrap round for an empty list.
  if (all.value().empty()) return Status::NotFound(file.string() + " holds no tagline.");
  std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<std::size_t> pick(0, all.value().size() - 1);
  return std::move(all.value()[pick(generator)]);
}

namespace {
constexpr std::array<std::string_view, 3> kProgramTaglinePatterns = {"TAGLINE.JH3", "TAGLINE.REP",
                                                                     "JH?.REP"};
}  // namespace

ProgramTaglineFiles ProgramTaglineFilesIn(const std::filesystem::path& dir) {
  ProgramTaglineFiles files;
  std::error_code ec;
  // An error left in ec by is_directory does not end the scan, because increment sets ec anew
  // before the condition tests it.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    const bool matches = std::any_of(kProgramTaglinePatterns.begin(), kProgramTaglinePatterns.end(),
                                     [&](std::string_view p) { return Matches(name, p); });
    if (!matches) continue;
    if (const std::optional<FileStamp> stamp = StampOf(it->path())) files.emplace(name, *stamp);
  }
  return files;
}

Result<std::string> TakeProgramTagline(const std::filesystem::path& dir,
                                       const ProgramTaglineFiles& before) {
  // Only what this run wrote: a file that was there before and is unchanged
  // belongs to someone else (a board's JH1.REP reply packet, say).
  std::vector<std::string> written;
  for (const auto& [name, stamp] : ProgramTaglineFilesIn(dir)) {
    const auto old = before.find(name);
    // A name missing from `before` is new; a known name with a different stamp was rewritten
    // during the run.
    if (old == before.end() || !(old->second == stamp)) written.push_back(name);
  }
  std::string found;
  // The order of the patterns decides before the order of the names. Within one pattern the map's
  // sorting carries over to `written`, so JH1.REP is taken before JH2.REP.
  for (std::string_view pattern : kProgramTaglinePatterns) {
    const auto n = std::find_if(written.begin(), written.end(),
                                [&](const std::string& name) { return Matches(name, pattern); });
    if (n != written.end()) {
      found = *n;
      break;
    }
  }
  if (found.empty()) return std::string();
  const std::filesystem::path file = dir / found;
  Result<std::vector<std::uint8_t>> bytes = ReadWhole(file);
  if (!bytes.ok()) return bytes.status();
  const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()),
                              bytes.value().size());
  // Without a line end find_first_of gives npos and the whole text is the line. A file that starts
  // with a line end gives an empty tagline and is still deleted.
  std::string line(text.substr(0, text.find_first_of("\r\n")));
  if (line.size() > 255) line.resize(255);
  // Deleted only after its contents are in memory. If the deletion fails, the caller gets that
  // status and not the line.
  if (Status removed = RemoveFile(file); !removed.ok()) return removed;
  return line;
}

}  // namespace qp
