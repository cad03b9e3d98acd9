// SoupReader: frames the messages of one SOUP message file and serves their
// lines to the header parser (the reading side of the SOUP packet).
//
// The three message file forms, each a sequence of RFC 822 messages whose
// lines end in a line feed:
//
//   binary      { length: uint32, most significant byte first; message }
//   news batch  { "#! rnews " length-in-decimal LF; message }
//   mailbox     "From " token ... LF, then messages each followed by a
//               separator line: a line starting with "From " + token (the
//               word after "From " in the file's first line; empty when the
//               first line has no blank after it: then every "From " line
//               separates). Separator lines belong to no message.
//
// A message is loaded into a window of 524,288 bytes at a time; a longer
// message is loaded part by part while its body is read, so no input makes
// the reader hold more than the window of any message. A truncated frame
// ends the file's messages; the ones before it stay readable.
//
//   qp::SoupReader reader(qp::SoupFormat::kNewsBatch);
//   if (reader.Open(dir / "NEWS0001.MSG")) {
//     qp::InternetMessage m;
//     while (reader.ReadNextMessage(m)) { reader.ReadBody(m); store(m); }
//   }
//
// An importer that stores the texts as they are read has them written
// straight into text blocks instead, no string made of any line:
//
//   reader.SetHeaderBlocks(&blocks);   // each message begins a block
//   m.KeepHeaderLines = false;
//   while (reader.ReadNextMessage(m)) { reader.ReadBody(blocks); entries.push_back(...); }
//   base.StoreBlocks(turn, list, entries, blocks);
//
// One thread uses a reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "internet/internet_message.h"
#include "msgbase/message_base.h"
#include "util/file.h"

namespace qp {

inline constexpr std::size_t kPacketWindowSize = 524'288;
static_assert(kPacketWindowSize == 512 * 1024);
// The mailbox's first line is read from a window of this size.
inline constexpr std::size_t kFirstLineWindow = 128;
// Bytes read to find a news-batch frame's "#! rnews " line.
inline constexpr std::size_t kRnewsProbeSize = 20;
// Bytes the reader reads ahead of the message it frames.
inline constexpr std::size_t kReadAhead = 64 * 1024;
// Body lines shorter than this have their tabs expanded.
inline constexpr std::size_t kTabExpandLimit = 128;

// The directory entry whose name equals `name` without regard to case (the
// exact name preferred); empty when there is none. Names inside a SOUP
// packet are matched this way.
std::filesystem::path FindNoCase(const std::filesystem::path& dir, std::string_view name);

enum class SoupFormat { kBinary, kNewsBatch, kMailbox };

class SoupReader final : public LineSource {
 public:
  explicit SoupReader(SoupFormat format);
  SoupReader(const SoupReader&) = delete;
  SoupReader& operator=(const SoupReader&) = delete;

  // Opens the message file. False when it cannot be opened, or, for a
  // mailbox, when its first line is shorter than 5 characters: the file then
  // yields no message.
  bool Open(const std::filesystem::path& path);
  void Close();

  // Frames the next message and parses its header into `message`; false
  // when the file holds no further message.
  bool ReadNextMessage(InternetMessage& message);

  // Appends the current message's body lines to message.BodyLines: at most
  // 255 characters each (longer lines become several), tabs of lines shorter
  // than 128 characters expanded to multiples of 8.
  void ReadBody(InternetMessage& message);
  // The same lines appended to the current block of `blocks` in their
  // stored form, without a string for each.
  void ReadBody(TextBlocks& blocks);

  // From the next message on, each message begins a block of `blocks` (null:
  // none) holding its header lines as the header parser reads them and the
  // empty line after them; ReadBody(blocks) adds the body. The caller may
  // then clear InternetMessage::KeepHeaderLines.
  void SetHeaderBlocks(TextBlocks* blocks) { header_blocks_ = blocks; }

  // LineSource: the next line of the current message from the window.
  std::string_view ReadLine() override;
  bool LastLineCut() const override { return line_cut_; }

  // The mailbox separator token (tests).
  const std::string& token() const { return token_; }

 private:
  bool FrameBinary();
  bool FrameNewsBatch();
  bool FrameMailbox();
  bool OpenMailbox();
  // Loads min(n, window) bytes from `offset` into the window.
  void FillWindow(std::int64_t offset, std::int64_t n);
  // Reads n bytes at `offset` (fewer at the end of the file), through the
  // read-ahead window when they fit half of it, so that small frames cost
  // no system call each.
  std::size_t ReadAt(char* out, std::size_t n, std::int64_t offset);
  // The n bytes at `offset` (n at most half the window) in the read-ahead
  // window, loaded there first when they are not; `got` tells how many
  // there are (fewer at the end of the file).
  const char* ScanView(std::size_t n, std::int64_t offset, std::size_t& got);
  // Loads the read-ahead window from `offset`: kReadAhead bytes, or
  // `at_least` when more (at most the window).
  void LoadScan(std::int64_t offset, std::size_t at_least = 0);
  // Offset of the first line feed at or after `from`, or -1.
  std::int64_t FindLineFeed(std::int64_t from);
  template <class Sink>
  void ReadBodyTo(Sink& sink);

  const SoupFormat format_;
  File file_;
  std::int64_t file_size_ = 0;
  std::unique_ptr<char[]> window_;
  // The current message's bytes: in window_, or, for a part that fit in the
  // read-ahead window, in scan_ (read there, not copied again).
  const char* data_ = nullptr;
  std::size_t count_ = 0;  // bytes valid at data_
  std::size_t pos_ = 0;    // bytes consumed
  bool end_ = false;       // the last fill read fewer bytes than asked
  // The read-ahead window (room for a whole window, usually kReadAhead
  // bytes of it used): frames, the mailbox scan and messages of up to half
  // a window are read through it.
  std::unique_ptr<char[]> scan_;
  std::int64_t scan_offset_ = -1;  // file offset of scan_, -1 when empty
  std::size_t scan_count_ = 0;     // bytes valid in scan_
  std::int64_t next_offset_ = 0;
  std::int64_t message_start_ = 0;
  std::int64_t message_length_ = 0;
  std::int64_t bytes_loaded_ = 0;
  std::string token_;
  std::string separator_;       // "From " + token_
  std::string separator_line_;  // "\n" + separator_: a line feed ending the line before
  TextBlocks* header_blocks_ = nullptr;
  bool mailbox_finished_ = false;
  bool line_cut_ = false;
  bool no_more_ = false;
};

}  // namespace qp
