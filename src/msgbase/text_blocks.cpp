/*
 * Builds message texts as stored blocks, one behind the other in a single growing buffer.
 * BeginBlock sets aside the 13 head bytes without filling them, the line methods append behind
 * them, and size_ marks the end, so a block reaches to the next one's start. Lines are counted
 * into the last block, so a BeginBlock must come first.
 */
#include "msgbase/text_blocks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/bytes.h"

namespace qp {

void EncodeBlockHead(const BlockHead& head, std::uint8_t out[kBlockHeadSize]) {
  PutInt32(out, head.text_size);
  PutInt32(out + 4, head.conference_number);
  PutInt32(out + 8, head.message_number);
  out[12] = 0;
}

BlockHead DecodeBlockHead(const std::uint8_t in[kBlockHeadSize]) {
  return BlockHead{GetInt32(in), GetInt32(in + 4), GetInt32(in + 8)};
}

std::int32_t TextSizeOf(const TextLines& lines) {
  std::int64_t size = 0;
  for (const auto& l : lines) size += static_cast<std::int64_t>(l.size()) + 1;
  return static_cast<std::int32_t>(size);
}

void TextBlocks::BeginBlock() {
  if (capacity_ - size_ < static_cast<std::size_t>(kBlockHeadSize)) Grow(kBlockHeadSize);
  heads_.push_back(size_);
  line_counts_.push_back(0);
  size_ += kBlockHeadSize;
}

void TextBlocks::AddLine(std::string_view line) {
  std::size_t at = 0;
  // Runs once even for an empty line, which is stored as a lone 0 byte; 600 characters become
  // lines of 255, 255 and 90.
  do {
    const std::size_t n = std::min(kMaxLineLength, line.size() - at);
    char* room = LineRoom(n);
    if (n != 0) std::memcpy(room, line.data() + at, n);  // an empty view may have no data
    EndLine(n);
    at += n;
  } while (at < line.size());
}

// Each separator becomes the 0 byte ending its line, so the size is known up front: "a;b" split at
// ';' takes 4 bytes and counts 2 lines.
void TextBlocks::AddJoinedLines(std::string_view text, char separator) {
  const std::size_t n = text.size();
  if (capacity_ - size_ < n + 1) Grow(n + 1);
  char* out = data_.get() + size_;
  std::int32_t lines = 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: 0 bytes become blanks, then separators 0 bytes.
  // Each byte of `ends` counts the separators in its column, up to 255
  // rounds between two sums.
  const __m128i nul = _mm_setzero_si128();
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i sep = _mm_set1_epi8(separator);
  __m128i ends = nul;
  const auto count_ends = [&] {
    const __m128i sums = _mm_sad_epu8(ends, nul);
    lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    ends = nul;
  };
  for (int round = 0; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i zeros = _mm_cmpeq_epi8(v, nul);
    v = _mm_or_si128(_mm_andnot_si128(zeros, v), _mm_and_si128(zeros, blank));
    const __m128i at_end = _mm_cmpeq_epi8(v, sep);
    ends = _mm_sub_epi8(ends, at_end);  // a match is -1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(at_end, v));
    // A column is one byte wide: a 256th match would wrap it to 0.
    if (++round == 255) {
      count_ends();
      round = 0;
    }
  }
  count_ends();
#endif
  // Takes the fewer than 16 bytes left over, or the whole text without SSE2.
  for (; i < n; ++i) {
    char c = text[i] == '\0' ? ' ' : text[i];
    if (c == separator) {
      c = '\0';
      ++lines;
    }
    out[i] = c;
  }
  out[n] = '\0';
  size_ += n + 1;
  line_counts_.back() += lines;
}

void TextBlocks::EndLine(std::size_t length) {
  char* line = data_.get() + size_;
  if (std::memchr(line, '\0', length) != nullptr) std::replace(line, line + length, '\0', ' ');
  line[length] = '\0';
  size_ += length + 1;
  ++line_counts_.back();
}

// At least doubles the capacity, so repeated appends stay cheap. Only the first size_ bytes are
// copied: a line written but not yet ended is lost, and earlier LineRoom pointers dangle.
void TextBlocks::Grow(std::size_t more) {
  const std::size_t capacity = std::max({size_ + more, 2 * capacity_, std::size_t{64} << 10});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void TextBlocks::ReleaseIfLarge() {
  if (capacity_ <= kKeptStoreBuffer) return;
  Clear();
  data_.reset();
  capacity_ = 0;
}

void TextBlocks::Retain(const std::vector<bool>& keep) {
  std::size_t to = 0;  // where the next kept block goes
  std::size_t kept = 0;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    const std::size_t start = heads_[i];
    // Still the old start of the next block, as kept never passes i.
    const std::size_t end = i + 1 < heads_.size() ? heads_[i + 1] : size_;
    if (i >= keep.size() || !keep[i]) continue;
    // Blocks only move down, but source and target may overlap, hence memmove: with starts 0, 50,
    // 80 and size 100, dropping the first gives 0, 30 and size 50.
    if (to != start) std::memmove(data_.get() + to, data_.get() + start, end - start);
    heads_[kept] = to;
    line_counts_[kept] = line_counts_[i];
    ++kept;
    to += end - start;
  }
  heads_.resize(kept);
  line_counts_.resize(kept);
  size_ = to;
}

}  // namespace qp
