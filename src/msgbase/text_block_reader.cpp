/*
 * Serves message texts from an attached file, keeping one window of recently read bytes so that
 * neighbouring blocks need no further file access. ReadBlock decodes the head at an entry's offset
 * and gives out the text only when both message numbers agree. Returned spans point into the
 * reader's own buffers, so a later read may overwrite them. BlockRelocator pairs block heads with
 * entries that have lost their block: it is filled first, sorted once, then queried.
 */
#include "msgbase/text_block_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/bytes.h"
#include "util/fatal.h"

namespace qp {

TextBlockReader::TextBlockReader(std::size_t window) : window_(std::max<std::size_t>(window, 64)) {}

void TextBlockReader::Attach(const File& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) FatalIo("status query", file.path(), errno);
  // The same file cut below the window's end also drops the window: 500 bytes held from offset
  // 1000 do not survive a size of 1200. Growth keeps them.
  const bool shrunk = st.st_size < window_offset_ + static_cast<std::int64_t>(window_length_);
  if (st.st_dev != device_ || st.st_ino != inode_ || shrunk) {
    window_length_ = 0;  // another file: nothing read before applies
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  file_size_ = st.st_size;
  // Only the address is kept, so the File must outlive the reads made through it.
  file_ = &file;
}

TextLocation LocationOf(const MessageEntry& entry) {
  return TextLocation{entry.TextOffset, entry.ConferenceNumber, entry.MessageNumber,
                      entry.LineCount, entry.TextSize};
}

std::span<const std::uint8_t> TextBlockReader::Read(std::int64_t offset, std::size_t size) {
  if (file_ == nullptr || offset < 0 || offset >= file_size_) return {};
  // Clamped to the size seen by Attach: 100 bytes asked at offset 950 of a 1000-byte file become
  // 50.
  size = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(size), file_size_ - offset));
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  if (offset >= window_offset_ &&
      end <= window_offset_ + static_cast<std::int64_t>(window_length_)) {
    return {window_.data() + (offset - window_offset_), size};
  }
  // A read above half the window gets its own buffer and leaves the window as it was, still usable
  // for smaller reads.
  if (size > window_.size() / 2) {
    large_.resize(size);
    return {large_.data(), file_->PReadOrDie(large_.data(), size, offset)};
  }
  window_offset_ = offset;
  // Fills the whole window, not just `size`, so reads at slightly higher offsets find their bytes
  // here.
  window_length_ = file_->PReadOrDie(window_.data(), window_.size(), offset);
  return {window_.data(), std::min(size, window_length_)};
}

bool TextBlockReader::ReadHead(std::int64_t offset, BlockHead& head) {
  // A smaller offset would point into the file's own head, where no block starts.
  if (offset < kTextFileHeadSize) return false;
  const std::span<const std::uint8_t> bytes = Read(offset, kBlockHeadSize);
  if (bytes.size() != kBlockHeadSize) return false;
  head = DecodeBlockHead(bytes.data());
  return true;
}

bool TextBlockReader::ReadBlock(const MessageEntry& entry, std::span<const std::uint8_t>& text) {
  return ReadBlock(LocationOf(entry), text);
}

bool TextBlockReader::ReadBlock(const TextLocation& at, std::span<const std::uint8_t>& text) {
  BlockHead head;
  return ReadBlock(at, head, text);
}

// `head` is filled before the numbers are compared, so it may have changed even when the result is
// false; `text` has not.
bool TextBlockReader::ReadBlock(const TextLocation& at, BlockHead& head,
                                std::span<const std::uint8_t>& text) {
  if (!ReadHead(at.offset, head)) return false;
  if (head.conference_number != at.conference_number || head.message_number != at.message_number)
    return false;
  // The larger recorded size wins, and negatives count as 0: head 120 and entry 100 read 120
  // bytes. The file's end may still shorten the text, with true returned.
  const std::int32_t wanted = std::max({head.text_size, at.text_size, 0});
  text = Read(std::int64_t{at.offset} + kBlockHeadSize, static_cast<std::size_t>(wanted));
  return true;
}

void AppendLines(std::span<const std::uint8_t> text, std::int32_t line_count, TextLines& lines) {
  ForEachLine(text, line_count, [&](std::string_view line) { lines.emplace_back(line); });
}

// True when exactly `line_count` zero-terminated lines fill the text: "ab\0c\0" passes with 2 but
// fails with 1, as bytes remain.
bool IsWellFormedText(std::span<const std::uint8_t> text, std::int32_t line_count) {
  std::size_t at = 0;
  for (std::int32_t n = 0; n < line_count; ++n) {
    if (at >= text.size()) return false;
    const void* zero = std::memchr(text.data() + at, 0, text.size() - at);
    if (zero == nullptr) return false;
    const auto stop =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data());
    if (stop - at > kMaxLineLength) return false;
    at = stop + 1;
  }
  return at == text.size();
}

void BlockRelocator::AddMissing(std::size_t id, std::int32_t conference_number,
                                std::int32_t message_number) {
  waiting_.push_back({conference_number, message_number, id, false});
  ++missing_;
}

// Must run after the last addition and before IsReferenced or Take, whose binary searches need
// sorted lists.
void BlockRelocator::SortReferenced() {
  std::sort(referenced_.begin(), referenced_.end());
  // Stable: of equal numbers the one added first takes the first block.
  std::stable_sort(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
    if (a.conference_number != b.conference_number)
      return a.conference_number < b.conference_number;
    return a.message_number < b.message_number;
  });
}

bool BlockRelocator::IsReferenced(std::int64_t offset) const {
  return std::binary_search(referenced_.begin(), referenced_.end(), offset);
}

// Each waiting entry is given out once: with two under the same numbers, a third matching block
// gets false and `id` stays unchanged. Taken entries are marked rather than erased, which keeps
// the order intact.
bool BlockRelocator::Take(const BlockHead& head, std::size_t& id) {
  auto it = std::lower_bound(waiting_.begin(), waiting_.end(), head,
                             [](const Waiting& w, const BlockHead& h) {
                               if (w.conference_number != h.conference_number)
                                 return w.conference_number < h.conference_number;
                               return w.message_number < h.message_number;
                             });
  for (; it != waiting_.end() && it->conference_number == head.conference_number &&
         it->message_number == head.message_number;
       ++it) {
    if (it->taken) continue;
    it->taken = true;
    --missing_;
    id = it->id;
    return true;
  }
  return false;
}

}  // namespace qp
