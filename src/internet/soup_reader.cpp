#include "internet/soup_reader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ExpandTabs into `out`, which has room for kMaxInternetLine characters;
// returns the length.
std::size_t ExpandTabsInto(std::string_view line, std::size_t first_tab, char* out) {
  std::size_t n = 0;
  std::size_t start = 0;
  for (std::size_t tab = first_tab;; tab = line.find('\t', start)) {
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    const std::size_t take = std::min(end - start, kMaxInternetLine - n);
    std::memcpy(out + n, line.data() + start, take);
    n += take;
    if (tab == std::string_view::npos || n == kMaxInternetLine) break;
    const std::size_t stop = std::min(n + (8 - n % 8), kMaxInternetLine);
    std::memset(out + n, ' ', stop - n);
    n = stop;
    start = tab + 1;
  }
  return n;
}

#if defined(__SSE2__)
// Copies the n bytes at `in` to `out` (neither overlapping the other) in
// place, without a call: the pieces between tabs are short.
inline void CopyShort(char* out, const char* in, std::size_t n) {
  if (n >= 16) {
    for (std::size_t k = 0; k + 16 <= n; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16)));
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else {
    for (std::size_t k = 0; k < n; ++k) out[k] = in[k];
  }
}

// ExpandTabsInto for a line shorter than kTabExpandLimit whose tabs are the
// bits of `tabs` (bit i of tabs[i / 64] for column i); `out` has room for
// kMaxInternetLine + 8 characters and already holds the line as it is, so
// the part before the first tab stays where it is.
std::size_t ExpandTabBits(std::string_view line, const std::uint64_t tabs[2], char* out) {
  static_assert(kTabExpandLimit <= 128);
  std::size_t n = 0;
  std::size_t start = 0;
  for (int word = 0; word < 2; ++word) {
    for (std::uint64_t bits = tabs[word]; bits != 0; bits &= bits - 1) {
      const std::size_t tab =
          static_cast<std::size_t>(word) * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (tab >= line.size()) break;
      const std::size_t take = std::min(tab - start, kMaxInternetLine - n);
      if (start != 0) CopyShort(out + n, line.data() + start, take);
      n += take;
      if (n == kMaxInternetLine) return n;
      // Eight blanks written at once: `out` has room past the last column.
      std::memcpy(out + n, "        ", 8);
      n = std::min(n + (8 - n % 8), kMaxInternetLine);
      start = tab + 1;
    }
  }
  const std::size_t take = std::min(line.size() - start, kMaxInternetLine - n);
  CopyShort(out + n, line.data() + start, take);
  return n + take;
}
#endif

// Where the body's lines go: each line is at most kMaxInternetLine
// characters before its tabs are expanded.
class MessageLines {
 public:
  explicit MessageLines(InternetMessage& message) : message_(message) {}
  // No line is taken whole from the window: each goes through Line.
  std::size_t WholeLine(const char*, std::size_t) { return 0; }

  void Line(std::string_view line) {
    std::string& out = message_.NewBodyLine();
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

 private:
  InternetMessage& message_;
};

class BlockLines {
 public:
  explicit BlockLines(TextBlocks& blocks) : blocks_(blocks) {}

  // Takes the line at `start` (of `avail` bytes in the window) when it ends
  // in a line feed and fits one stored line, scanning its bytes once while
  // they are copied; returns the bytes consumed, or 0 for a line left to
  // Line (and the long-line handling).
  std::size_t WholeLine(const char* start, std::size_t avail) {
#if defined(__SSE2__)
    constexpr std::size_t kChunk = 16;
    char* room = blocks_.LineRoom(kMaxInternetLine + kChunk);  // whole chunks are stored
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i nul = _mm_setzero_si128();
    std::uint64_t tabs[2] = {0, 0};  // the tabs of the first 128 columns
    bool has_nul = false;
    std::size_t end = std::string_view::npos;  // where the line feed is
    std::size_t at = 0;
    for (; at + kChunk <= avail && at <= kMaxInternetLine; at += kChunk) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(room + at), v);
      const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
      const __m128i is_tab = _mm_cmpeq_epi8(v, tab);
      const __m128i is_nul = _mm_cmpeq_epi8(v, nul);
      // Most steps hold none of the three.
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is_lf, is_tab), is_nul)) == 0) continue;
      const auto lf_bits = static_cast<unsigned>(_mm_movemask_epi8(is_lf));
      auto tab_bits = static_cast<unsigned>(_mm_movemask_epi8(is_tab));
      auto nul_bits = static_cast<unsigned>(_mm_movemask_epi8(is_nul));
      if (lf_bits != 0) {
        const unsigned before = (1u << __builtin_ctz(lf_bits)) - 1;
        tab_bits &= before;
        nul_bits &= before;
      }
      if (at < kTabExpandLimit) tabs[at / 64] |= std::uint64_t{tab_bits} << (at % 64);
      has_nul = has_nul || nul_bits != 0;
      if (lf_bits != 0) {
        end = at + static_cast<std::size_t>(__builtin_ctz(lf_bits));
        break;
      }
    }
    if (end == std::string_view::npos) {
      // Fewer than sixteen bytes are left (a message's last line): they are
      // taken one by one.
      if (at > kMaxInternetLine) return 0;
      for (std::size_t k = at; k < avail; ++k) {
        const char c = start[k];
        room[k] = c;
        if (c == '\n') {
          end = k;
          break;
        }
        if (c == '\t' && k < kTabExpandLimit) tabs[k / 64] |= std::uint64_t{1} << (k % 64);
        has_nul = has_nul || c == '\0';
      }
      if (end == std::string_view::npos) return 0;
    }
    std::size_t length = end;
    while (length > 0 && start[length - 1] == '\r') --length;
    if (length > kMaxInternetLine) return 0;
    if (length < kTabExpandLimit && (tabs[0] | tabs[1]) != 0) {
      length = ExpandTabBits(std::string_view(start, length), tabs, room);
    }
    if (has_nul) {
      blocks_.EndLine(length);
    } else {
      blocks_.EndCleanLine(length);
    }
    return end + 1;
#else
    (void)start;
    (void)avail;
#endif
    return 0;
  }
  void Line(std::string_view line) {
    char* room = blocks_.LineRoom(kMaxInternetLine);
    const void* tab =
        line.size() < kTabExpandLimit ? std::memchr(line.data(), '\t', line.size()) : nullptr;
    if (tab != nullptr) {
      blocks_.EndLine(ExpandTabsInto(
          line, static_cast<std::size_t>(static_cast<const char*>(tab) - line.data()), room));
    } else {
      const std::size_t n = std::min(line.size(), kMaxInternetLine);
      std::memcpy(room, line.data(), n);
      blocks_.EndLine(n);
    }
  }

 private:
  TextBlocks& blocks_;
};

// Emits the pieces of a line longer than one stored line. Unless it is
// final, the leading full pieces only, keeping more than one piece back so
// that its end is still cut the same way.
template <class Sink>
void EmitPieces(std::string& text, bool final_line, Sink& sink) {
  if (!final_line) {
    if (text.size() < 16 * kMaxInternetLine) return;
    const std::size_t pieces = (text.size() - kMaxInternetLine - 1) / kMaxInternetLine;
    for (std::size_t k = 0; k < pieces; ++k) {
      sink.Line(std::string_view(text).substr(k * kMaxInternetLine, kMaxInternetLine));
    }
    text.erase(0, pieces * kMaxInternetLine);
    return;
  }
  const std::string_view whole = StripLineEnd(text);
  if (whole.empty()) {
    sink.Line(whole);
    return;
  }
  for (std::size_t at = 0; at < whole.size(); at += kMaxInternetLine) {
    sink.Line(whole.substr(at, kMaxInternetLine));
  }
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
    separator_ = kMailboxFrom + token_;
    const std::int64_t end_of_line = FindLineFeed(0);
    if (end_of_line < 0) {
      mailbox_finished_ = true;  // the file is its first line alone
    } else {
      next_offset_ = end_of_line + 1;
    }
  } else {
    token_.clear();
    separator_ = kMailboxFrom;
    next_offset_ = 0;
  }
  separator_line_ = '\n' + separator_;
  return true;
}

void SoupReader::FillWindow(std::int64_t offset, std::int64_t n) {
  const auto ask = static_cast<std::size_t>(std::min<std::int64_t>(n, kPacketWindowSize));
  std::size_t got = 0;
  if (ask != 0 && ask <= kPacketWindowSize / 2) {
    data_ = ScanView(ask, offset, got);
  } else {
    got = ReadAt(window_.get(), ask, offset);
    data_ = window_.get();
  }
  count_ = got;
  pos_ = 0;
  end_ = got < ask || got == 0;
  bytes_loaded_ += static_cast<std::int64_t>(got);
}

std::size_t SoupReader::ReadAt(char* out, std::size_t n, std::int64_t offset) {
  if (n == 0) return 0;
  if (n > kPacketWindowSize / 2) return file_.PReadOrDie(out, n, offset);
  std::size_t got = 0;
  const char* view = ScanView(n, offset, got);
  std::memcpy(out, view, got);
  return got;
}

const char* SoupReader::ScanView(std::size_t n, std::int64_t offset, std::size_t& got) {
  const auto in_scan = [&] {
    const std::int64_t scan_end = scan_offset_ + static_cast<std::int64_t>(scan_count_);
    return scan_offset_ >= 0 && offset >= scan_offset_ && offset <= scan_end &&
           (offset + static_cast<std::int64_t>(n) <= scan_end || scan_end >= file_size_);
  };
  if (!in_scan()) LoadScan(offset, n);
  const std::int64_t scan_end = scan_offset_ + static_cast<std::int64_t>(scan_count_);
  got = static_cast<std::size_t>(
      std::clamp<std::int64_t>(scan_end - offset, 0, static_cast<std::int64_t>(n)));
  return scan_.get() + (offset - scan_offset_);
}

void SoupReader::LoadScan(std::int64_t offset, std::size_t at_least) {
  // A read-ahead small enough to stay in the processor's cache until its
  // lines are read; more when a frame needs it.
  scan_count_ = file_.PReadOrDie(scan_.get(), std::max(at_least, kReadAhead), offset);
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
  const std::string_view separator = separator_;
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
      const char* at = scan_.get() + i;
      if (scan_count_ - i >= separator.size() && *at == separator[0] &&
          std::memcmp(at, separator.data(), separator.size()) == 0) {
        const std::int64_t lf = FindLineFeed(line);
        if (lf < 0) {
          mailbox_finished_ = true;
        } else {
          next_offset_ = lf + 1;
        }
        break;
      }
      // The lines that follow, up to the next separator line whole in the
      // read-ahead window, are the message's: skipped in one search. With
      // none there, the search goes on from the window's last line, which
      // may be a separator line the window's end cuts.
      const std::size_t rest = scan_count_ - i;
      if (const auto* next = static_cast<const char*>(
              ::memmem(at, rest, separator_line_.data(), separator_line_.size()))) {
        line = scan_offset_ + (next + 1 - scan_.get());
        end = line;
        continue;
      }
      if (const auto* last = static_cast<const char*>(::memrchr(at, '\n', rest))) {
        line = scan_offset_ + (last + 1 - scan_.get());
        end = line;
        continue;
      }
      // The line goes on past the window.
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
  if (header_blocks_ != nullptr) header_blocks_->BeginBlock();
  ParseHeader(*this, message);
  if (header_blocks_ != nullptr) header_blocks_->AddLine({});
  return true;
}

std::string_view SoupReader::ReadLine() {
  if (pos_ >= count_) {
    line_cut_ = true;
    return {};
  }
#if defined(__SSE2__)
  if (header_blocks_ != nullptr) {
    // The usual header line, ended within the window and short enough to be
    // one line: found and copied into its block in one pass.
    const char* start = data_ + pos_;
    const std::size_t avail = count_ - pos_;
    constexpr std::size_t kChunk = 16;
    char* room = header_blocks_->LineRoom(kMaxInternetLine + kChunk);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    unsigned nul_seen = 0;
    for (std::size_t at = 0; at + kChunk <= avail && at < kMaxInternetLine; at += kChunk) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(room + at), v);
      const auto lf_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
      auto nul_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)));
      if (lf_bits == 0) {
        nul_seen |= nul_bits;
        continue;
      }
      const std::size_t end = at + static_cast<std::size_t>(__builtin_ctz(lf_bits));
      if (end >= kMaxInternetLine) break;  // longer than a line: cut below
      nul_seen |= nul_bits & ((1u << __builtin_ctz(lf_bits)) - 1);
      pos_ += end + 1;
      line_cut_ = false;
      const std::string_view line = StripLineEnd(std::string_view(start, end));
      if (!line.empty()) {
        // 0 bytes (never a line end's) become blanks.
        if (nul_seen != 0) {
          header_blocks_->EndLine(line.size());
        } else {
          header_blocks_->EndCleanLine(line.size());
        }
      }
      return line;
    }
  }
#endif
  // The line is served from the window itself, which stays as it is until
  // the body is read.
  const char* start = data_ + pos_;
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
      while (p < count_ && data_[p] == '\r') ++p;
      if (p < count_ && data_[p] == '\n') {
        pos_ = p + 1;
        line_cut_ = false;
      }
    }
  }
  const std::string_view line = StripLineEnd(std::string_view(start, len));
  // The header parser keeps every line it reads up to the empty one.
  if (header_blocks_ != nullptr && !line.empty()) header_blocks_->AddLine(line);
  return line;
}

void SoupReader::ReadBody(InternetMessage& message) {
  MessageLines sink(message);
  ReadBodyTo(sink);
}

void SoupReader::ReadBody(TextBlocks& blocks) {
  BlockLines sink(blocks);
  ReadBodyTo(sink);
}

template <class Sink>
void SoupReader::ReadBodyTo(Sink& sink) {
  std::string pending;
  bool pending_active = false;
  while (true) {
    while (pos_ < count_) {
      const char* start = data_ + pos_;
      const std::size_t avail = count_ - pos_;
      if (!pending_active) {
        const std::size_t taken = sink.WholeLine(start, avail);
        if (taken != 0) {
          pos_ += taken;
          continue;
        }
      }
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
      if (lf == nullptr) {
        // The window ends inside a line: it is completed from the next part.
        pending.append(start, avail);
        pending_active = true;
        pos_ = count_;
        EmitPieces(pending, false, sink);
        break;
      }
      const auto len = static_cast<std::size_t>(lf - start);
      pos_ += len + 1;
      if (pending_active) {
        pending.append(start, len);
        EmitPieces(pending, true, sink);
        pending.clear();
        pending_active = false;
        continue;
      }
      const std::string_view line = StripLineEnd(std::string_view(start, len));
      if (line.size() <= kMaxInternetLine) {
        sink.Line(line);
      } else {
        std::string text(line);
        EmitPieces(text, true, sink);
      }
    }
    if (bytes_loaded_ < message_length_ && !end_) {
      FillWindow(message_start_ + bytes_loaded_, message_length_ - bytes_loaded_);
      continue;
    }
    break;
  }
  if (pending_active) EmitPieces(pending, true, sink);
}

}  // namespace qp
