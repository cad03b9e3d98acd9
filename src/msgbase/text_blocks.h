// Text blocks: the form a message's text is stored in in MSGTXT.DAT, and
// TextBlocks, which builds blocks in that form for a store.
//
// A block, at its entry's TextOffset:
//   +0  int32   text size: sum over the lines of (length + 1)
//   +4  int32   ConferenceNumber
//   +8  int32   MessageNumber
//  +12  uint8   reserved, 0
//  +13  the lines, each followed by one 0 byte (at most 255 characters,
//       no 0 byte inside a line)
//
// A block belongs to an entry when its two numbers equal the entry's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qp {

inline constexpr std::int64_t kBlockHeadSize = 13;
inline constexpr std::size_t kMaxLineLength = 255;
// A store's buffers (its blocks, its index records) are kept for the next
// store up to this size.
inline constexpr std::size_t kKeptStoreBuffer = std::size_t{4} << 20;

using TextLines = std::vector<std::string>;

// A text block head as stored.
struct BlockHead {
  std::int32_t text_size = 0;
  std::int32_t conference_number = 0;
  std::int32_t message_number = 0;
};
void EncodeBlockHead(const BlockHead& head, std::uint8_t out[kBlockHeadSize]);
BlockHead DecodeBlockHead(const std::uint8_t in[kBlockHeadSize]);

// Sum over the lines of (length + 1), as stored in TextSize.
std::int32_t TextSizeOf(const TextLines& lines);

// Text blocks built in their stored form, for a writer that has its lines
// as pieces of a larger buffer and would otherwise make a string of each:
// each block is begun, its lines are appended (or written in place), and
// MessageBase::StoreBlocks stores the blocks for their entries. Only the
// thread that owns it uses it.
//
//   qp::TextBlocks blocks;
//   blocks.BeginBlock();
//   blocks.AddLine("Subject: hello");
//   char* room = blocks.LineRoom(5);
//   std::memcpy(room, "text.", 5);
//   blocks.EndLine(5);
//   base.StoreBlocks(turn, list, entries, blocks);   // entries[0] gets the block
class TextBlocks {
 public:
  // Forgets every block, keeping the storage.
  void Clear() {
    size_ = 0;
    heads_.clear();
    line_counts_.clear();
  }
  // Starts the next block; the lines that follow belong to it.
  void BeginBlock();
  // Appends a line as StoreMessage stores it: 0 bytes become blanks and a
  // line longer than 255 characters continues on further lines.
  void AddLine(std::string_view line);
  // Appends the lines `text` holds, joined by `separator` (neither a 0 byte
  // nor a blank), as AddLine would one by one: an empty text is one empty
  // line. No line may be longer than 255 characters.
  void AddJoinedLines(std::string_view text, char separator);
  // Room for a line of up to `n` (at most 255) characters, written in place
  // and ended by EndLine; valid until the next call.
  char* LineRoom(std::size_t n) {
    if (capacity_ - size_ < n + 1) Grow(n + 1);
    return data_.get() + size_;
  }
  // Ends the line written into LineRoom with its first `length` characters;
  // 0 bytes among them become blanks.
  void EndLine(std::size_t length);
  // EndLine for a line its writer knows to hold no 0 byte.
  void EndCleanLine(std::size_t length) {
    data_[size_ + length] = '\0';
    size_ += length + 1;
    ++line_counts_.back();
  }

  std::size_t blocks() const { return heads_.size(); }
  // Bytes of all blocks, heads included.
  std::size_t bytes() const { return size_; }
  // The stored lines of block i, its head left out.
  std::string_view Lines(std::size_t i) const {
    const std::size_t start = heads_[i] + kBlockHeadSize;
    const std::size_t end = i + 1 < heads_.size() ? heads_[i + 1] : size_;
    return std::string_view(data_.get() + start, end - start);
  }
  // Keeps only the blocks i for which keep[i] is true, in their order.
  void Retain(const std::vector<bool>& keep);
  // Lets a very large buffer go (the next block starts a smaller one).
  void ReleaseIfLarge();
  // Makes room for `bytes` in all, so that filling up to them copies nothing.
  void Reserve(std::size_t bytes) {
    if (capacity_ < bytes) Grow(bytes - size_);
  }

 private:
  friend class MessageBase;
  void Grow(std::size_t more);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::size_t> heads_;         // where each block starts in data_
  std::vector<std::int32_t> line_counts_;  // lines of each block
};

}  // namespace qp
