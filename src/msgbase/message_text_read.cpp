// MessageBase: reading a message's text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "util/text.h"

namespace qp {

namespace {

// The head and the text an entry expects are read together, up to this
// many bytes of text; a head that gives a longer text has the rest read
// after it. (A very large size is believed only once the head has been
// checked.) A larger buffer is not kept for the next read.
constexpr std::int64_t kReadWithHead = 1 << 20;

// Names a message for the user.
std::string MessageName(const MessageEntry& entry) {
  return "Message " + IntToText(entry.MessageNumber) + " (\"" + entry.Subject.Str() +
         "\") of conference " + IntToText(entry.ConferenceNumber) + " of BBS " +
         IntToText(entry.BbsNumber);
}

// A block's text as read from the file, and whether the file ended before
// the size its head or its entry gives.
struct BlockText {
  std::string_view text;
  bool file_ended = false;
};

// Reads into `buffer` the block at the entry's TextOffset (at least 3) when
// its head carries the entry's numbers; false when it does not or the file
// ends before the head. The file's size bounds every read: a damaged size
// cannot make it read, or allocate, past the end of the file.
bool ReadBlock(File& file, const MessageEntry& entry, std::vector<char>& buffer, BlockText& out) {
  const std::int64_t file_size = file.SizeOrDie();
  const std::int64_t text_start = entry.TextOffset + kBlockHeadSize;
  const std::int64_t available = std::max<std::int64_t>(0, file_size - text_start);

  const std::int64_t expected = std::clamp<std::int64_t>(entry.TextSize, 0, kReadWithHead);
  buffer.resize(static_cast<std::size_t>(kBlockHeadSize + std::min(expected, available)));
  const std::size_t got = file.PReadOrDie(buffer.data(), buffer.size(), entry.TextOffset);
  if (got < static_cast<std::size_t>(kBlockHeadSize)) return false;
  const BlockHead head = DecodeBlockHead(reinterpret_cast<const std::uint8_t*>(buffer.data()));
  if (head.conference_number != entry.ConferenceNumber ||
      head.message_number != entry.MessageNumber)
    return false;

  const std::int64_t wanted =
      std::max<std::int64_t>(std::max<std::int64_t>(head.text_size, entry.TextSize), 0);
  const std::size_t text_size = static_cast<std::size_t>(std::min(wanted, available));
  std::size_t have = got - static_cast<std::size_t>(kBlockHeadSize);
  if (have < text_size) {
    buffer.resize(static_cast<std::size_t>(kBlockHeadSize) + text_size);
    have += file.PReadOrDie(buffer.data() + kBlockHeadSize + have, text_size - have,
                            text_start + static_cast<std::int64_t>(have));
  }
  out.text = std::string_view(buffer.data() + kBlockHeadSize, std::min(have, text_size));
  out.file_ended = wanted > available;
  return true;
}

// Stores up to `line_count` lines of `text` into `lines` from position
// `first` on (the strings there reused) and cuts `lines` after the last one.
// Returns how many were complete: a line counts as read when its 0 byte was
// found; a last line cut by the end of the file is still stored.
std::int32_t SplitLines(std::string_view text, std::int32_t line_count, TextLines& lines,
                        std::size_t first) {
  std::int32_t complete = 0;
  std::size_t at = 0;
  std::size_t n = first;
  for (std::int32_t k = 0; k < line_count && at < text.size(); ++k) {
    std::size_t stop = text.find('\0', at);
    const bool ended = stop != std::string_view::npos;
    if (!ended) stop = text.size();
    // Copied whole and then cut: a copy whose length the compiler knows to
    // be short becomes its own inline copy, slower than the library's.
    const std::string_view line = text.substr(at, stop - at);
    if (n < lines.size()) {
      lines[n].assign(line);
    } else {
      lines.emplace_back(line);
    }
    if (lines[n].size() > kMaxLineLength) lines[n].resize(kMaxLineLength);
    ++n;
    if (ended) ++complete;
    at = stop + 1;
  }
  lines.resize(n);
  return complete;
}

}  // namespace

TextRead MessageBase::ReadMessageText(Turn& turn, const MessageEntry& entry, TextLines& lines) {
  return ReadText(turn, entry, lines, lines.size());
}

TextRead MessageBase::ReadMessageTextReusing(Turn& turn, const MessageEntry& entry,
                                             TextLines& lines) {
  TextRead read = ReadText(turn, entry, lines, 0);
  if (!read) lines.clear();
  return read;
}

TextRead MessageBase::ReadMessageText(const MessageEntry& entry, TextLines& lines) {
  Turn turn = OpenTextFile();
  return ReadMessageText(turn, entry, lines);
}

TextRead MessageBase::ReadText(Turn& turn, const MessageEntry& entry, TextLines& lines,
                               std::size_t first) {
  BlockText block;
  if (entry.TextOffset < kTextFileHeadSize || !ReadBlock(turn.file(), entry, turn.buffer_, block)) {
    return TextRead{TextReadCode::kNoBlock, MessageName(entry) + ": its text is not at offset " +
                                                IntToText(entry.TextOffset) + " of " + kTextFile +
                                                "."};
  }
  const std::int32_t complete = SplitLines(block.text, entry.LineCount, lines, first);
  std::vector<char>& buffer = turn.buffer_;
  if (buffer.capacity() > static_cast<std::size_t>(kReadWithHead)) std::vector<char>().swap(buffer);
  if (complete >= entry.LineCount) return TextRead{};
  return TextRead{TextReadCode::kShort,
                  MessageName(entry) + " could not be read whole: " + IntToText(complete) +
                      " of its " + IntToText(entry.LineCount) + " lines were found before " +
                      (block.file_ended ? std::string("the end of ") + kTextFile
                                        : std::string("the end of its text block")) +
                      "."};
}

}  // namespace qp
