#include "qwk/qwk_reader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/cp437.h"
#include "util/text.h"

namespace qp {
namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxName = 64;  // ToName, FromName and Subject

// The value of a header line as a field keeps: at most kMaxName bytes, and a
// UTF-8 value is never cut inside a character (it would no longer read as
// UTF-8).
std::string_view FieldValue(std::string_view value) {
  if (value.size() > kMaxName && IsValidUtf8(value)) return CutUtf8(value, kMaxName);
  return Left(value, kMaxName);
}

// A "To:" or "From:" line names the full recipient or sender only when the
// header's 25-character name is the start of it: a quoted "From:" line of
// another message does not. Compared as the key is: both trimmed, the
// letters a-z in any case. An empty header name is the start of nothing.
bool ExtendsName(std::string_view value, std::string_view header_name) {
  header_name = Trim(header_name);
  return !header_name.empty() && value.size() >= header_name.size() &&
         EqualsNoCase(value.substr(0, header_name.size()), header_name);
}

bool IsRegularFile(const std::filesystem::directory_entry& e) {
  std::error_code ec;
  return e.symlink_status(ec).type() == std::filesystem::file_type::regular;
}

}  // namespace

void FileUnmap::operator()(const std::uint8_t* p) const {
  ::munmap(const_cast<std::uint8_t*>(p), size);
}

Result<MessageFile> MessageFile::Open(const std::filesystem::path& path,
                                      std::int64_t whole_blocks) {
  auto f = File::Open(path, O_RDONLY | O_NOFOLLOW);
  if (!f.ok()) return f.status();
  MessageFile m;
  m.file_ = std::move(f.value());
  m.blocks_ = m.file_.SizeOrDie() / static_cast<std::int64_t>(kQwkBlockSize);
  if (m.blocks_ > 0 && m.blocks_ <= whole_blocks) {
    const auto size = static_cast<std::size_t>(m.blocks_) * kQwkBlockSize;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m.file_.fd(), 0);
    if (p != MAP_FAILED) {
      m.mapped_ = std::unique_ptr<const std::uint8_t, FileUnmap>(
          static_cast<const std::uint8_t*>(p), FileUnmap{size});
    }
  }
  return m;
}

Status MessageFile::ReadBlocks(std::int64_t first, std::int64_t count,
                               std::vector<std::uint8_t>& out) {
  std::span<const std::uint8_t> view;
  if (count > kWindowBlocks && !mapped_) {
    // A long message of a large file is read straight into `out`; the
    // window stays small.
    if (Status st = CheckRange(first, count); !st.ok()) return st;
    out.resize(static_cast<std::size_t>(count) * kQwkBlockSize);
    file_.PReadOrDie(out.data(), out.size(),
                     (first - 1) * static_cast<std::int64_t>(kQwkBlockSize));
    return Status::Ok();
  }
  if (Status st = ViewBlocks(first, count, view); !st.ok()) return st;
  out.assign(view.begin(), view.end());
  return Status::Ok();
}

Status MessageFile::CheckRange(std::int64_t first, std::int64_t count) const {
  if (first < 1 || count < 0 || first + count - 1 > blocks_) {
    return Status::Corrupt("blocks " + IntToText(first) + " to " + IntToText(first + count - 1) +
                           " lie beyond the end of MESSAGES.DAT (" + IntToText(blocks_) +
                           " blocks)");
  }
  return Status::Ok();
}

Status MessageFile::ViewBlocks(std::int64_t first, std::int64_t count,
                               std::span<const std::uint8_t>& out) {
  if (Status st = CheckRange(first, count); !st.ok()) return st;
  if (mapped_) {
    out = std::span<const std::uint8_t>(
        mapped_.get() + static_cast<std::size_t>(first - 1) * kQwkBlockSize,
        static_cast<std::size_t>(count) * kQwkBlockSize);
    return Status::Ok();
  }
  const bool reading_on = first == next_block_;
  if (window_first_ == 0 || first < window_first_ ||
      first + count > window_first_ + window_count_) {
    // Reading on through the file fills the whole window. A jump (index
    // files list one conference's messages, spread over the file) reads the
    // header and about as many blocks as the last message jumped to had; the
    // rest of a longer message is read after it.
    std::int64_t wanted = count + jump_extra_;
    if (reading_on) wanted = reads_since_jump_ == 0 ? count + kJumpSlack : kWindowBlocks;
    window_count_ = std::min(std::max(wanted, count), blocks_ - first + 1);
    window_.resize(static_cast<std::size_t>(window_count_) * kQwkBlockSize);
    const std::size_t got = file_.PReadOrDie(
        window_.data(), window_.size(), (first - 1) * static_cast<std::int64_t>(kQwkBlockSize));
    window_count_ = static_cast<std::int64_t>(got / kQwkBlockSize);
    window_first_ = first;
    if (first + count > window_first_ + window_count_) {
      window_first_ = 0;
      return Status::Corrupt("MESSAGES.DAT became shorter while it was read");
    }
  }
  out = std::span<const std::uint8_t>(
      window_.data() + static_cast<std::size_t>(first - window_first_) * kQwkBlockSize,
      static_cast<std::size_t>(count) * kQwkBlockSize);
  if (reading_on) {
    ++reads_since_jump_;
    jump_extra_ = std::min(first + count - jump_first_ - 1 + kJumpSlack, kWindowBlocks);
  } else {
    reads_since_jump_ = 0;
    jump_first_ = first;
  }
  next_block_ = first + count;
  return Status::Ok();
}

std::vector<std::string> SplitMessageText(std::span<const std::uint8_t> text) {
  std::vector<std::string> lines;
  SplitMessageText(text, lines);
  return lines;
}

namespace {

// SplitMessageText into strings or into views of `text`.
template <class Line>
void SplitInto(std::span<const std::uint8_t> text, std::vector<Line>& lines) {
  std::size_t n = 0;
  const auto add = [&](const char* from, std::size_t size) {
    if constexpr (std::is_same_v<Line, std::string>) {
      // Copied whole and then cut: a copy whose length the compiler knows to
      // be short becomes its own inline copy, slower than the library's.
      if (n < lines.size()) {
        lines[n].assign(from, size);  // its storage kept
      } else {
        lines.emplace_back(from, size);
      }
      if (lines[n].size() > kMaxLine) lines[n].resize(kMaxLine);
    } else {
      const Line line(from, std::min(size, kMaxLine));
      if (n < lines.size()) {
        lines[n] = line;
      } else {
        lines.push_back(line);
      }
    }
    ++n;
  };
  // The separators are found sixteen bytes at a time; a last line without
  // one counts unless it is empty.
  const char* const begin = reinterpret_cast<const char*>(text.data());
  const std::size_t size = text.size();
  std::size_t start = 0;
  const auto line_ends_at = [&](std::size_t sep) {
    add(begin + start, sep - start);
    start = sep + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i separator = _mm_set1_epi8(static_cast<char>(kQwkLineEnd));
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator)));
         bits != 0; bits &= bits - 1) {
      line_ends_at(i + static_cast<std::size_t>(__builtin_ctz(bits)));
    }
  }
#endif
  for (; i < size; ++i) {
    if (begin[i] == static_cast<char>(kQwkLineEnd)) line_ends_at(i);
  }
  if (start < size) add(begin + start, size - start);
  lines.resize(n);
}

}  // namespace

void SplitMessageText(std::span<const std::uint8_t> text, std::vector<std::string>& lines) {
  SplitInto(text, lines);
}

void SplitMessageText(std::span<const std::uint8_t> text, std::vector<std::string_view>& lines) {
  SplitInto(text, lines);
}

void ApplyHeader(const QwkHeader& header, MessageEntry& entry) {
  entry.ToName = header.to.View();
  entry.FromName = header.from.View();
  entry.Subject = header.subject.View();
  entry.Date = HeaderDate(header.date.View(), header.time.View());
  switch (header.status) {
    case '*':
      entry.SetPrivate(true);
      entry.ReadDate = entry.Date;
      break;
    case '+':
      entry.SetPrivate(true);
      entry.ReadDate = 0;
      break;
    case '-':
      entry.SetPrivate(false);
      entry.ReadDate = entry.Date;
      break;
    case ' ':
      entry.SetPrivate(false);
      entry.ReadDate = 0;
      break;
    default:
      break;
  }
}

TextLines SortTextLines(std::vector<std::string> lines, MessageEntry& entry) {
  SortTextLinesInPlace(lines, entry);
  return lines;
}

namespace {

template <class Line>
void SortInPlace(std::vector<Line>& lines, MessageEntry& entry) {
  // The names from the header, before a long-field line replaces them.
  const CountedString<64> header_to = entry.ToName;
  const CountedString<64> header_from = entry.FromName;
  bool blank_seen = false;
  std::size_t kept = 0;  // lines that stay move down over the dropped ones
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& line = lines[i];
    if (line.size() >= 2 && static_cast<std::uint8_t>(line[0]) == 0xFF && line[1] == 0x40) {
      const std::string key = UpperCase(Trim(Left(Right(line, 2), 7)));
      const std::string_view value = Trim(Left(Right(line, 10), 60));
      if (key == "TO") entry.ToName = value;
      if (key == "FROM") entry.FromName = value;
      if (key == "SUBJECT") entry.Subject = value;
      continue;
    }
    if (line.empty()) {
      blank_seen = true;
    } else if (!blank_seen) {
      const std::size_t colon = std::string_view(line).substr(0, 9).find(':');
      if (colon != std::string::npos) {
        const std::string key = UpperCase(Trim(std::string_view(line).substr(0, colon)));
        const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
        if (key == "SUBJECT") {
          entry.Subject = FieldValue(value);
        } else if (key == "TO" && ExtendsName(value, header_to.View())) {
          entry.ToName = FieldValue(value);
        } else if (key == "FROM" && ExtendsName(value, header_from.View())) {
          entry.FromName = FieldValue(value);
        }
      }
    }
    // Swapped, not assigned: the dropped line's storage stays for reuse.
    if (kept != i) lines[kept].swap(line);
    ++kept;
  }
  lines.resize(kept);
}

}  // namespace

void SortTextLinesInPlace(TextLines& lines, MessageEntry& entry) { SortInPlace(lines, entry); }

void SortTextLinesInPlace(std::vector<std::string_view>& lines, MessageEntry& entry) {
  SortInPlace(lines, entry);
}

std::optional<std::filesystem::path> FindMember(const std::filesystem::path& dir,
                                                std::string_view name) {
  std::error_code ec;
  std::optional<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (!IsRegularFile(e)) continue;
    const std::string file = e.path().filename().string();
    if (file == name) return e.path();  // an exact match wins
    if (!found && EqualsNoCase(file, name)) found = e.path();
  }
  return found;
}

std::vector<std::filesystem::path> FindMembersWithSuffix(const std::filesystem::path& dir,
                                                         std::string_view suffix) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (!IsRegularFile(e)) continue;
    const std::string file = e.path().filename().string();
    if (file.size() >= suffix.size() &&
        EqualsNoCase(std::string_view(file).substr(file.size() - suffix.size()), suffix)) {
      out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qp
