#include "qwk/qwk_reader.h"

#include <algorithm>
#include <cstring>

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

Result<MessageFile> MessageFile::Open(const std::filesystem::path& path) {
  auto f = File::Open(path, O_RDONLY | O_NOFOLLOW);
  if (!f.ok()) return f.status();
  MessageFile m;
  m.file_ = std::move(f.value());
  m.blocks_ = m.file_.SizeOrDie() / static_cast<std::int64_t>(kQwkBlockSize);
  return m;
}

Status MessageFile::ReadBlocks(std::int64_t first, std::int64_t count,
                               std::vector<std::uint8_t>& out) {
  if (first < 1 || count < 0 || first + count - 1 > blocks_) {
    return Status::Corrupt("blocks " + IntToText(first) + " to " + IntToText(first + count - 1) +
                           " lie beyond the end of MESSAGES.DAT (" + IntToText(blocks_) +
                           " blocks)");
  }
  out.resize(static_cast<std::size_t>(count) * kQwkBlockSize);
  if (count > kWindowBlocks) {
    file_.PReadOrDie(out.data(), out.size(),
                     (first - 1) * static_cast<std::int64_t>(kQwkBlockSize));
    return Status::Ok();
  }
  if (window_first_ == 0 || first < window_first_ ||
      first + count > window_first_ + window_count_) {
    // Reading on from the last read fills the whole window; a jump (index
    // files list one conference's messages, spread over the file) reads a
    // little beyond the message only.
    const std::int64_t wanted = first == next_block_ ? kWindowBlocks : count + kJumpBlocks;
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
  std::memcpy(out.data(),
              window_.data() + static_cast<std::size_t>(first - window_first_) * kQwkBlockSize,
              out.size());
  next_block_ = first + count;
  return Status::Ok();
}

std::vector<std::string> SplitMessageText(std::span<const std::uint8_t> text) {
  std::vector<std::string> lines;
  const char* p = reinterpret_cast<const char*>(text.data());
  const char* const end = p + text.size();
  while (p < end) {
    const auto* sep =
        static_cast<const char*>(std::memchr(p, kQwkLineEnd, static_cast<std::size_t>(end - p)));
    const char* stop = sep == nullptr ? end : sep;
    lines.emplace_back(p, std::min<std::size_t>(static_cast<std::size_t>(stop - p), kMaxLine));
    if (sep == nullptr) break;
    p = sep + 1;
  }
  return lines;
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
  TextLines text;
  text.reserve(lines.size());
  // The names from the header, before a long-field line replaces them.
  const std::string header_to(entry.ToName.View());
  const std::string header_from(entry.FromName.View());
  bool blank_seen = false;
  for (std::string& line : lines) {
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
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos && colon < 9) {
        const std::string key = UpperCase(Trim(std::string_view(line).substr(0, colon)));
        const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
        if (key == "SUBJECT") {
          entry.Subject = FieldValue(value);
        } else if (key == "TO" && ExtendsName(value, header_to)) {
          entry.ToName = FieldValue(value);
        } else if (key == "FROM" && ExtendsName(value, header_from)) {
          entry.FromName = FieldValue(value);
        }
      }
    }
    text.push_back(std::move(line));
  }
  return text;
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
