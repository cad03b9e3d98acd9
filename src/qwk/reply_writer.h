// The QWK reply file <BBSID>.MSG: block 1 the BBS ID, then each outgoing
// message as a header block (layout in qwk_format.h) and its text blocks.
//
// Reply text, each line ended by 0xE3:
//   a long-field line for each of To, From, Subject longer than 25 characters
//   the message's lines
//   "---"
//   " * QP 1.0" 0xE1 " * " followed by the tagline (ReplyAddress)
// cut into 128-byte blocks, the last padded with blanks; when the text fills
// its last block exactly, one more block of blanks follows.
//
// Long-field line, 73 characters: 0xFF 0x40, the key padded to 7, ":", the
// value padded to 62, "N" (a value of 63 characters or more puts its 63rd
// character in place of the "N").
//
//   auto w = qp::ReplyFileWriter::Create(work_dir / "MYBBS.MSG", "MYBBS");
//   w->WriteReplyMessage(entry, lines);
//   qp::Status st = w->Close();
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "util/file.h"
#include "util/status.h"

namespace qp {

inline constexpr char kTaglinePrefix[] = " * QP 1.0";

std::string MakeLongFieldLine(std::string_view key, std::string_view value);

// The blocks of one reply message: its header block and text blocks.
std::vector<std::uint8_t> ReplyMessageBlocks(const MessageEntry& entry, const TextLines& lines);
// The same blocks appended to `out`.
void AppendReplyMessageBlocks(const MessageEntry& entry, const TextLines& lines,
                              std::vector<std::uint8_t>& out);

class ReplyFileWriter {
 public:
  // Creates (or replaces) the reply file with its first block.
  static Result<ReplyFileWriter> Create(const std::filesystem::path& path, std::string_view bbs_id);
  // Opens a reply file taken out of a waiting reply packet, to write after
  // its last block; kCorrupt when it is not whole blocks.
  static Result<ReplyFileWriter> OpenExisting(const std::filesystem::path& path);

  // A write the disk refuses is kept, and Close returns it.
  void WriteReplyMessage(const MessageEntry& entry, const TextLines& lines);
  // Writes what is buffered and closes the file; the first write or close
  // that failed, naming the file and the system's reason.
  Status Close();

  const std::filesystem::path& path() const { return path_; }

 private:
  ReplyFileWriter(File file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}
  void FlushBuffer();

  File file_;
  std::filesystem::path path_;
  std::vector<std::uint8_t> buffer_;  // whole messages not yet written
  Status failed_;                     // the first write that failed
};

}  // namespace qp
