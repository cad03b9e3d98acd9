// Reading an unpacked QWK packet: the blocks of MESSAGES.DAT, the text of a
// message, and how a header and its text become a MessageEntry.
//
// The text of a message is exactly its block count minus one blocks: the
// blocks after the header. Its lines end in 0xE3; a line keeps at most 255
// bytes; what follows the last 0xE3 (the padding) comes back as one more
// line unless the text ends in 0xE3 in the last byte of its last block.
//
//   auto file = qp::MessageFile::Open(dir / "MESSAGES.DAT");
//   std::vector<std::uint8_t> blocks;
//   file->ReadBlocks(header_block, 1, blocks);
//   qp::QwkHeader h = qp::DecodeHeader(std::span<const std::uint8_t, 128>(blocks.data(), 128));
//   qp::ApplyHeader(h, entry);
//   qp::TextLines text = qp::SortTextLines(qp::SplitMessageText(text_bytes), entry);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "qwk/qwk_format.h"
#include "util/file.h"
#include "util/status.h"

namespace qp {

// Ends a file's mapping into memory (MessageFile).
struct FileUnmap {
  std::size_t size = 0;
  void operator()(const std::uint8_t* p) const;
};

// MESSAGES.DAT, mapped into memory whole, or, should that fail or the file
// be very large, read through a window of blocks.
//
// The index files jump from conference to conference through the file: a
// mapped file makes each jump cost nothing, where the window reads again.
// While the file is mapped no other program may cut it short (reading a
// page that is gone would end the program): it is the import's own, in its
// private work directory.
class MessageFile {
 public:
  // Files of up to 256 MB are mapped.
  static constexpr std::int64_t kWholeFileBlocks = 2'097'152;

  // A file of up to `whole_blocks` blocks is mapped whole; a larger one is
  // read through the window.
  static Result<MessageFile> Open(const std::filesystem::path& path,
                                  std::int64_t whole_blocks = kWholeFileBlocks);

  // Whole blocks in the file; a partial last block does not count.
  std::int64_t block_count() const { return blocks_; }

  // Copies `count` blocks from block `first` (from 1) into `out`; kCorrupt
  // when they reach past the end.
  Status ReadBlocks(std::int64_t first, std::int64_t count, std::vector<std::uint8_t>& out);
  // The same blocks in place, valid until the next read: no copy made.
  Status ViewBlocks(std::int64_t first, std::int64_t count, std::span<const std::uint8_t>& out);

 private:
  Status CheckRange(std::int64_t first, std::int64_t count) const;

  static constexpr std::int64_t kWindowBlocks = 1024;  // 128 KB
  static constexpr std::int64_t kJumpBlocks = 16;      // read after the first jump
  static constexpr std::int64_t kJumpSlack = 4;        // messages differ in length
  File file_;
  std::unique_ptr<const std::uint8_t, FileUnmap> mapped_;  // the file held whole
  std::int64_t blocks_ = 0;
  std::vector<std::uint8_t> window_;
  std::int64_t window_first_ = 0;  // first block in window_, 0 when empty
  std::int64_t window_count_ = 0;
  std::int64_t next_block_ = 0;  // the block after the last one read
  std::int64_t jump_first_ = 0;  // the block the last jump read from
  std::int64_t reads_since_jump_ = 0;
  std::int64_t jump_extra_ = kJumpBlocks;  // blocks a jump reads beyond those asked for
};

// The lines of a message's text blocks, as the separators cut them.
std::vector<std::string> SplitMessageText(std::span<const std::uint8_t> text);
// The same into `lines`, whose strings are reused: a reader of many messages
// keeps their storage instead of allocating each line again.
void SplitMessageText(std::span<const std::uint8_t> text, std::vector<std::string>& lines);
// The same as views of `text`, no string made of any line.
void SplitMessageText(std::span<const std::uint8_t> text, std::vector<std::string_view>& lines);

// To, From, Subject, Date and the status (Private, ReadDate) of a new entry.
void ApplyHeader(const QwkHeader& header, MessageEntry& entry);

// Sorts the lines of a message: long-field lines (0xFF 0x40 "KEY   :value")
// set ToName, FromName or Subject and are dropped; before the first empty
// line, a "Subject:" header line sets Subject, and a "To:" or "From:" line
// whose value starts with the entry's ToName or FromName as it comes in (the
// header's 25-character name; trimmed, a-z in any case) sets that name in
// full. Those lines stay. A value keeps at most 64 bytes, never half a UTF-8
// character. Returns the text.
TextLines SortTextLines(std::vector<std::string> lines, MessageEntry& entry);
// The same in place: the dropped lines leave `lines`.
void SortTextLinesInPlace(TextLines& lines, MessageEntry& entry);
void SortTextLinesInPlace(std::vector<std::string_view>& lines, MessageEntry& entry);

// The file of that name in `dir`, found without regard to case; only
// regular files (no links) are found.
std::optional<std::filesystem::path> FindMember(const std::filesystem::path& dir,
                                                std::string_view name);

// Every regular file in `dir` whose name ends in `suffix` (any case), sorted
// by name.
std::vector<std::filesystem::path> FindMembersWithSuffix(const std::filesystem::path& dir,
                                                         std::string_view suffix);

}  // namespace qp
