#include "internet/soup_reader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "util/text.h"

namespace qp {

namespace {

constexpr char kMailboxFrom[] = "From ";

std::string_view StripLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// A decimal length of at most 12 digits, or -1.
std::int64_t ParseLength(std::string_view text) {
  if (text.empty() || text.size() > 12) return -1;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// `first_tab` is where the line's first tab is.
void ExpandTabs(std::string_view line, std::size_t first_tab, std::string& out) {
  out.clear();
  // Room for a line with one tab at once, so its pieces are appended in place.
  out.reserve(line.size() + 7);
  std::size_t start = 0;
  for (std::size_t tab = first_tab;; tab = line.find('\t', start)) {
    if (tab == std::string_view::npos) {
      out.append(line.substr(start));
      break;
    }
    out.append(line.substr(start, tab - start));
    out.append(8 - out.size() % 8, ' ');  // columns from 0, stops every 8
    start = tab + 1;
  }
  if (out.size() > kMaxInternetLine) out.resize(kMaxInternetLine);
}

}  // namespace

std::filesystem::path FindNoCase(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  const std::filesystem::path exact = dir / std::string(name);
  if (std::filesystem::exists(exact, ec)) return exact;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (EqualsNoCase(entry.path().filename().string(), name)) return entry.path();
  }
  return {};
}

SoupReader::SoupReader(SoupFormat format)
    : format_(format),
      window_(std::make_unique_for_overwrite<char[]>(kPacketWindowSize)),
      scan_(std::make_unique_for_overwrite<char[]>(kPacketWindowSize)) {}

bool SoupReader::Open(const std::filesystem::path& path) {
  Close();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {  // a directory is no message file
    no_more_ = true;
    return false;
  }
  Result<File> opened = File::Open(path, O_RDONLY);
  if (!opened.ok()) {
    no_more_ = true;
    return false;
  }
  file_ = std::move(opened.value());
  file_size_ = file_.SizeOrDie();
  count_ = pos_ = 0;
  end_ = false;
  scan_offset_ = -1;
  scan_count_ = 0;
  next_offset_ = message_start_ = message_length_ = bytes_loaded_ = 0;
  token_.clear();
  mailbox_finished_ = line_cut_ = no_more_ = false;
  if (format_ == SoupFormat::kMailbox) return OpenMailbox();
  return true;
}

void SoupReader::Close() {
  if (file_.is_open()) file_.CloseOrDie();
  no_more_ = true;
}

bool SoupReader::OpenMailbox() {
  char first[kFirstLineWindow];
  const std::size_t got = file_.PReadOrDie(first, sizeof first, 0);
  const auto* lf = static_cast<const char*>(std::memchr(first, '\n', got));
  const std::string_view line =
      StripLineEnd(std::string_view(first, lf != nullptr ? lf - first : got));
  if (line.size() < 5) {
    no_more_ = true;
    return false;
  }
  if (line.starts_with(kMailboxFrom)) {
    const std::string_view rest = line.substr(5);
    const std::size_t blank = rest.find(' ');
    token_ = blank == std::string_view::npos ? std::string() : std::string(rest.substr(0, blank));
    const std::int64_t end_of_line = FindLineFeed(0);
    if (end_of_line < 0) {
      mailbox_finished_ = true;  // the file is its first line alone
    } else {
      next_offset_ = end_of_line + 1;
    }
  } else {
    token_.clear();
    next_offset_ = 0;
  }
  return true;
}

void SoupReader::FillWindow(std::int64_t offset, std::int64_t n) {
  const auto ask = static_cast<std::size_t>(std::min<std::int64_t>(n, kPacketWindowSize));
  const std::size_t got = ReadAt(window_.get(), ask, offset);
  count_ = got;
  pos_ = 0;
  end_ = got < ask || got == 0;
  bytes_loaded_ += static_cast<std::int64_t>(got);
}

std::size_t SoupReader::ReadAt(char* out, std::size_t n, std::int64_t offset) {
  if (n == 0) return 0;
  if (n > kPacketWindowSize / 2) return file_.PReadOrDie(out, n, offset);
  const auto in_scan = [&] {
    const std::int64_t scan_end = scan_offset_ + static_cast<std::int64_t>(scan_count_);
    return scan_offset_ >= 0 && offset >= scan_offset_ && offset <= scan_end &&
           (offset + static_cast<std::int64_t>(n) <= scan_end || scan_end >= file_size_);
  };
  if (!in_scan()) LoadScan(offset);
  const std::int64_t scan_end = scan_offset_ + static_cast<std::int64_t>(scan_count_);
  const auto got = static_cast<std::size_t>(
      std::clamp<std::int64_t>(scan_end - offset, 0, static_cast<std::int64_t>(n)));
  std::memcpy(out, scan_.get() + (offset - scan_offset_), got);
  return got;
}

void SoupReader::LoadScan(std::int64_t offset) {
  scan_count_ = file_.PReadOrDie(scan_.get(), kPacketWindowSize, offset);
  scan_offset_ = offset;
}

std::int64_t SoupReader::FindLineFeed(std::int64_t from) {
  std::int64_t off = from;
  while (off < file_size_) {
    if (scan_offset_ < 0 || off < scan_offset_ ||
        off >= scan_offset_ + static_cast<std::int64_t>(scan_count_)) {
      LoadScan(off);
      if (scan_count_ == 0) return -1;
    }
    const std::size_t i = static_cast<std::size_t>(off - scan_offset_);
    const char* base = scan_.get();
    const auto* lf = static_cast<const char*>(std::memchr(base + i, '\n', scan_count_ - i));
    if (lf != nullptr) return scan_offset_ + (lf - base);
    off = scan_offset_ + static_cast<std::int64_t>(scan_count_);
  }
  return -1;
}

bool SoupReader::FrameBinary() {
  if (file_size_ < next_offset_) return false;
  unsigned char head[4];
  if (ReadAt(reinterpret_cast<char*>(head), 4, next_offset_) < 4) return false;
  const std::int64_t n = (std::int64_t{head[0]} << 24) | (std::int64_t{head[1]} << 16) |
                         (std::int64_t{head[2]} << 8) | std::int64_t{head[3]};
  message_start_ = next_offset_ + 4;
  next_offset_ += n + 4;
  message_length_ = n;
  bytes_loaded_ = 0;
  FillWindow(message_start_, n);
  return true;
}

bool SoupReader::FrameNewsBatch() {
  if (file_size_ < next_offset_) return false;
  char probe[kRnewsProbeSize];
  const std::size_t got = ReadAt(probe, sizeof probe, next_offset_);
  // A probe shorter than 20 bytes still frames a message when it holds the
  // whole "#! rnews" line: the last message of a file may be that short.
  const auto* lf = static_cast<const char*>(std::memchr(probe, '\n', got));
  if (lf == nullptr) return false;
  const std::string_view line = StripLineEnd(std::string_view(probe, lf - probe));
  const std::int64_t n = ParseLength(Trim(Right(line, 9)));
  if (n < 0) return false;
  message_start_ = next_offset_ + (lf - probe) + 1;
  next_offset_ = message_start_ + n;
  message_length_ = n;
  bytes_loaded_ = 0;
  FillWindow(message_start_, n);
  return true;
}

bool SoupReader::FrameMailbox() {
  const std::string separator = kMailboxFrom + token_;
  while (!mailbox_finished_) {
    const std::int64_t start = next_offset_;
    std::int64_t end = start;
    std::int64_t line = start;
    while (true) {
      if (line >= file_size_) {
        mailbox_finished_ = true;
        break;
      }
      const std::int64_t scan_end = scan_offset_ + static_cast<std::int64_t>(scan_count_);
      if (scan_offset_ < 0 || line < scan_offset_ || line >= scan_end ||
          (line + static_cast<std::int64_t>(separator.size()) > scan_end &&
           scan_end < file_size_)) {
        LoadScan(line);
      }
      const std::size_t i = static_cast<std::size_t>(line - scan_offset_);
      if (scan_count_ - i >= separator.size() &&
          std::memcmp(scan_.get() + i, separator.data(), separator.size()) == 0) {
        const std::int64_t lf = FindLineFeed(line);
        if (lf < 0) {
          mailbox_finished_ = true;
        } else {
          next_offset_ = lf + 1;
        }
        break;
      }
      const std::int64_t lf = FindLineFeed(line);
      if (lf < 0) {
        // A last line without a line feed still belongs to the message.
        end = file_size_;
        mailbox_finished_ = true;
        break;
      }
      line = lf + 1;
      end = line;
    }
    if (end > start) {
      message_start_ = start;
      message_length_ = end - start;
      bytes_loaded_ = 0;
      FillWindow(start, message_length_);
      return true;
    }
    // Nothing between two separators: no message there.
  }
  return false;
}

bool SoupReader::ReadNextMessage(InternetMessage& message) {
  if (no_more_ || !file_.is_open()) return false;
  line_cut_ = false;
  bool framed = false;
  switch (format_) {
    case SoupFormat::kBinary:
      framed = FrameBinary();
      break;
    case SoupFormat::kNewsBatch:
      framed = FrameNewsBatch();
      break;
    case SoupFormat::kMailbox:
      framed = FrameMailbox();
      break;
  }
  if (!framed) {
    no_more_ = true;
    message.Clear();
    return false;
  }
  ParseHeader(*this, message);
  return true;
}

std::string_view SoupReader::ReadLine() {
  if (pos_ >= count_) {
    line_cut_ = true;
    line_.clear();
    return line_;
  }
  const char* start = window_.get() + pos_;
  const std::size_t avail = count_ - pos_;
  const std::size_t limit = std::min(avail, kMaxInternetLine);
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', limit));
  std::size_t len;
  if (lf != nullptr) {
    len = static_cast<std::size_t>(lf - start);
    pos_ += len + 1;
    line_cut_ = false;
  } else {
    len = limit;
    pos_ += len;
    line_cut_ = true;
    // A line of exactly 255 characters is one line, not a line and an
    // empty one: its line end is taken with it.
    if (len == kMaxInternetLine) {
      std::size_t p = pos_;
      while (p < count_ && window_[p] == '\r') ++p;
      if (p < count_ && window_[p] == '\n') {
        pos_ = p + 1;
        line_cut_ = false;
      }
    }
  }
  line_.assign(StripLineEnd(std::string_view(start, len)));
  return line_;
}

void SoupReader::EmitBodyLine(std::string_view line, InternetMessage& message) {
  std::string& out = message.NewBodyLine();
  const void* tab =
      line.size() < kTabExpandLimit ? std::memchr(line.data(), '\t', line.size()) : nullptr;
  if (tab != nullptr) {
    ExpandTabs(line, static_cast<std::size_t>(static_cast<const char*>(tab) - line.data()), out);
  } else {
    // Copied whole and then cut: a copy whose length the compiler knows to
    // be short becomes its own inline copy, slower than the library's.
    out.assign(line);
    if (out.size() > kMaxInternetLine) out.resize(kMaxInternetLine);
  }
}

void SoupReader::EmitPieces(std::string& text, bool final_line, InternetMessage& message) {
  if (!final_line) {
    // Emit the leading full pieces of a long unfinished line, keeping more
    // than one piece back so that its end is still cut the same way.
    if (text.size() < 16 * kMaxInternetLine) return;
    const std::size_t pieces = (text.size() - kMaxInternetLine - 1) / kMaxInternetLine;
    for (std::size_t k = 0; k < pieces; ++k) {
      EmitBodyLine(std::string_view(text).substr(k * kMaxInternetLine, kMaxInternetLine), message);
    }
    text.erase(0, pieces * kMaxInternetLine);
    return;
  }
  const std::string_view whole = StripLineEnd(text);
  if (whole.empty()) {
    EmitBodyLine(whole, message);
    return;
  }
  for (std::size_t at = 0; at < whole.size(); at += kMaxInternetLine) {
    EmitBodyLine(whole.substr(at, kMaxInternetLine), message);
  }
}

void SoupReader::ReadBody(InternetMessage& message) {
  std::string pending;
  bool pending_active = false;
  while (true) {
    while (pos_ < count_) {
      const char* start = window_.get() + pos_;
      const std::size_t avail = count_ - pos_;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
      if (lf == nullptr) {
        // The window ends inside a line: it is completed from the next part.
        pending.append(start, avail);
        pending_active = true;
        pos_ = count_;
        EmitPieces(pending, false, message);
        break;
      }
      const auto len = static_cast<std::size_t>(lf - start);
      pos_ += len + 1;
      if (pending_active) {
        pending.append(start, len);
        EmitPieces(pending, true, message);
        pending.clear();
        pending_active = false;
        continue;
      }
      const std::string_view line = StripLineEnd(std::string_view(start, len));
      if (line.size() <= kMaxInternetLine) {
        EmitBodyLine(line, message);
      } else {
        std::string text(line);
        EmitPieces(text, true, message);
      }
    }
    if (bytes_loaded_ < message_length_ && !end_) {
      FillWindow(message_start_ + bytes_loaded_, message_length_ - bytes_loaded_);
      continue;
    }
    break;
  }
  if (pending_active) EmitPieces(pending, true, message);
}

}  // namespace qp
