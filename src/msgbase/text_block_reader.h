// TextBlockReader: fast reading of many text blocks of MSGTXT.DAT within a
// turn, for the workers that go through the whole text file (search, pack,
// verify).
//
// Blocks lie in the file mostly in message-list order, so the reader keeps a
// large window of the file in memory and serves heads and texts from it,
// moving the window forward as the requests move. It reads through the File
// of a turn the caller holds; between turns it can be detached and attached
// to the next turn's File. Bytes behind the 3-byte file head never change
// while the file is the same (it is only appended to), so the window stays
// valid across turns unless the file has been replaced (packed).
//
//   qp::MessageBase::Turn turn = base.OpenTextFile();
//   qp::TextBlockReader reader;
//   reader.Attach(turn.file());
//   std::span<const std::uint8_t> text;
//   if (reader.ReadBlock(entry, text)) search(text);
//   reader.Detach();   // before the turn ends
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "util/file.h"

namespace qp {

// Where a message's text lies, as its entry says. Readers on threads other
// than the window thread copy it out of the entry under the list's edit lock
// (MessageList::Read) and read the block outside it.
struct TextLocation {
  std::int32_t offset = 0;
  std::int32_t conference_number = 0;
  std::int32_t message_number = 0;
  std::int32_t line_count = 0;
  std::int32_t text_size = 0;
};
TextLocation LocationOf(const MessageEntry& entry);

class TextBlockReader {
 public:
  static constexpr std::size_t kDefaultWindow = std::size_t{1} << 20;

  explicit TextBlockReader(std::size_t window = kDefaultWindow);

  // Reads through `file` (a turn's file) until Detach. The window is kept
  // when `file` is the same file as the one read before.
  void Attach(const File& file);
  void Detach() { file_ = nullptr; }

  // The bytes at [offset, offset + size), fewer at the end of the file: the
  // file's size bounds the request, so a damaged size never makes the
  // reader allocate more than the file holds. Valid until the next call.
  std::span<const std::uint8_t> Read(std::int64_t offset, std::size_t size);

  // The block head at `offset`; false when the offset lies before the first
  // block or fewer than 13 bytes are there.
  bool ReadHead(std::int64_t offset, BlockHead& head);

  // The entry's text as MessageBase::ReadMessageText finds it: true when the
  // head at TextOffset carries the entry's numbers; `text` then holds the
  // bytes after the head, as many as the larger of the head's and the
  // entry's text size that the file has. Valid until the next call.
  bool ReadBlock(const MessageEntry& entry, std::span<const std::uint8_t>& text);
  bool ReadBlock(const TextLocation& at, std::span<const std::uint8_t>& text);
  bool ReadBlock(const TextLocation& at, BlockHead& head, std::span<const std::uint8_t>& text);

  // The length of the file, read once per Attach.
  std::int64_t FileSize() const { return file_size_; }

 private:
  const File* file_ = nullptr;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::int64_t file_size_ = 0;

  std::vector<std::uint8_t> window_;
  std::int64_t window_offset_ = 0;
  std::size_t window_length_ = 0;
  std::vector<std::uint8_t> large_;  // a request bigger than half the window
};

// Calls f(line) for each of the first `line_count` lines of a block's text,
// as the reader shows them: bytes up to the next 0 byte (or the end of the
// text), at most 255 kept.
template <typename F>
void ForEachLine(std::span<const std::uint8_t> text, std::int32_t line_count, F&& f);

// Splits a block's text into `lines` (appended) as ForEachLine does.
void AppendLines(std::span<const std::uint8_t> text, std::int32_t line_count, TextLines& lines);

// True when the text is exactly `line_count` lines, each ended by its 0 byte
// and at most 255 characters long: the shape Store message writes.
bool IsWellFormedText(std::span<const std::uint8_t> text, std::int32_t line_count);

// Finds the blocks of messages whose TextOffset leads to no block of theirs
// by walking the chain of blocks from offset 3, as verification does: each
// block goes to the first missing message (in the order they were added)
// with the block's conference and message numbers. A block that belongs to
// a message already (its offset was added as referenced) is given to no
// other message, so two messages never share one block.
//
//   qp::BlockRelocator relocator;
//   relocator.AddReferenced(good.TextOffset);
//   relocator.AddMissing(0, lost.ConferenceNumber, lost.MessageNumber);
//   relocator.Scan(reader, [&](std::size_t id, std::int64_t offset,
//                              const qp::BlockHead& head) { ... });
class BlockRelocator {
 public:
  void AddMissing(std::size_t id, std::int32_t conference_number, std::int32_t message_number);
  void AddReferenced(std::int64_t block_offset) { referenced_.push_back(block_offset); }
  std::size_t missing() const { return missing_; }

  // Walks the chain until every missing message has its block, a head cannot
  // be read, or the next block would start at or past the end of the file;
  // calls found(id, block offset, head) for each block given away.
  template <typename F>
  void Scan(TextBlockReader& reader, F&& found);

 private:
  // The id that takes a block with these numbers, if any is waiting.
  bool Take(const BlockHead& head, std::size_t& id);
  void SortReferenced();
  bool IsReferenced(std::int64_t offset) const;

  struct Waiting {
    std::int32_t conference_number;
    std::int32_t message_number;
    std::size_t id;
    bool taken;
  };
  std::vector<Waiting> waiting_;  // sorted by numbers, then order added, when scanning
  std::vector<std::int64_t> referenced_;
  std::size_t missing_ = 0;
};

// ---- implementation --------------------------------------------------------

template <typename F>
void ForEachLine(std::span<const std::uint8_t> text, std::int32_t line_count, F&& f) {
  std::size_t at = 0;
  for (std::int32_t n = 0; n < line_count && at < text.size(); ++n) {
    const void* zero = std::memchr(text.data() + at, 0, text.size() - at);
    const std::size_t stop =
        zero == nullptr
            ? text.size()
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data());
    const std::size_t kept = stop - at < kMaxLineLength ? stop - at : kMaxLineLength;
    f(std::string_view(reinterpret_cast<const char*>(text.data()) + at, kept));
    at = stop + 1;
  }
}

template <typename F>
void BlockRelocator::Scan(TextBlockReader& reader, F&& found) {
  if (missing_ == 0) return;
  SortReferenced();
  const std::int64_t file_size = reader.FileSize();
  std::int64_t offset = kTextFileHeadSize;
  BlockHead head;
  while (missing_ > 0 && reader.ReadHead(offset, head)) {
    std::size_t id = 0;
    if (!IsReferenced(offset) && Take(head, id)) found(id, offset, head);
    if (head.text_size < 0) break;
    offset += kBlockHeadSize + head.text_size;
    if (offset >= file_size) break;
  }
}

}  // namespace qp
