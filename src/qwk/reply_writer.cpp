/*
 * Lays messages out as 128-byte reply blocks and appends them to a file through a memory buffer.
 * AppendReplyMessageBlocks builds each message at the end of a byte vector, and ReplyFileWriter
 * passes its own buffer as that vector. The bytes reach the disk when the buffer has grown large
 * or in Close. Write errors are held back until then, so a caller must call Close to get the last
 * messages written and to learn whether all went well.
 */
#include "qwk/reply_writer.h"

#include <algorithm>

#include "qwk/qwk_format.h"

namespace qp {
namespace {

constexpr std::size_t kLongFieldLength = 73;
constexpr std::size_t kLongFieldValue = 62;
// A threshold, not a limit: it is tested after a whole message was added, so the buffer can pass
// it by the size of that message.
constexpr std::size_t kFlushAt = 256 * 1024;

void AddLine(std::vector<std::uint8_t>& text, std::string_view line) {
  text.insert(text.end(), line.begin(), line.end());
  text.push_back(kQwkLineEnd);
}

}  // namespace

std::string MakeLongFieldLine(std::string_view key, std::string_view value) {
  std::string line(kLongFieldLength, ' ');
  line[0] = '\xFF';
  line[1] = '\x40';
  // Each replace takes out as many blanks as it puts in, so the line stays 73 characters long; the
  // key TO leaves five blanks before the colon.
  line.replace(2, std::min<std::size_t>(key.size(), 7), key.substr(0, 7));
  line[9] = ':';
  line.replace(10, std::min(value.size(), kLongFieldValue), value.substr(0, kLongFieldValue));
  line[72] = value.size() > kLongFieldValue ? value[kLongFieldValue] : 'N';
  return line;
}

std::vector<std::uint8_t> ReplyMessageBlocks(const MessageEntry& entry, const TextLines& lines) {
  std::vector<std::uint8_t> out;
  AppendReplyMessageBlocks(entry, lines, out);
  return out;
}

void AppendReplyMessageBlocks(const MessageEntry& entry, const TextLines& lines,
                              std::vector<std::uint8_t>& out) {
  // The header block first, as a place holder: its block count is known
  // once the text is in.
  const std::size_t header_at = out.size();
  // Positions are kept as offsets because the appends below can move the vector's storage, which
  // would leave a pointer dangling.
  out.resize(header_at + kQwkBlockSize);

  const std::size_t text_at = out.size();
  const std::pair<const char*, std::string_view> fields[] = {{"TO", entry.ToName.View()},
                                                             {"FROM", entry.FromName.View()},
                                                             {"SUBJECT", entry.Subject.View()}};
  for (const auto& [key, value] : fields) {
    if (value.size() > kQwkFieldWidth) AddLine(out, MakeLongFieldLine(key, value));
  }
  for (const std::string& line : lines) AddLine(out, line);
  AddLine(out, "---");
  // The program's line with the tagline; none without a tagline.
  if (!entry.ReplyAddress.empty()) {
    std::string tagline = kTaglinePrefix;
    tagline += static_cast<char>(kQwkActive);
    tagline += " * ";
    tagline += entry.ReplyAddress.View();
    AddLine(out, tagline);
  }

  // A text that fills its last block exactly is followed by a blank block.
  const std::size_t text_blocks = (out.size() - text_at) / kQwkBlockSize + 1;
  out.resize(text_at + text_blocks * kQwkBlockSize, ' ');

  ReplyHeader h;
  h.status = StatusFor(entry.IsPrivate(), entry.ReadDate > 0);
  h.conference_number = entry.ConferenceNumber;
  h.date = entry.Date;
  h.to = entry.ToName.View().substr(0, kQwkFieldWidth);
  h.from = entry.FromName.View().substr(0, kQwkFieldWidth);
  h.subject = entry.Subject.View().substr(0, kQwkFieldWidth);
  // The count includes the header: 38 bytes of text give 38 / 128 + 1 = 1 text block and a count
  // of 2, 256 bytes give 3 and a count of 4.
  h.block_count = static_cast<std::int32_t>(text_blocks + 1);
  EncodeReplyHeader(h,
                    std::span<std::uint8_t, kQwkBlockSize>(out.data() + header_at, kQwkBlockSize));
}

Result<ReplyFileWriter> ReplyFileWriter::Create(const std::filesystem::path& path,
                                                std::string_view bbs_id) {
  // A new file of the export's own work directory: one already there is
  // somebody else's and is not written over.
  auto f = File::Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!f.ok()) return f.status();
  ReplyFileWriter w(std::move(f.value()), path);
  // Only buffered here; the file stays empty until the first flush. An ID longer than the block is
  // cut.
  w.buffer_.assign(kQwkBlockSize, ' ');
  std::copy_n(bbs_id.begin(), std::min(bbs_id.size(), kQwkBlockSize), w.buffer_.begin());
  return w;
}

Result<ReplyFileWriter> ReplyFileWriter::OpenExisting(const std::filesystem::path& path) {
  auto f = File::Open(path, O_WRONLY | O_APPEND | O_NOFOLLOW);
  if (!f.ok()) return f.status();
  const std::int64_t size = f->SizeOrDie();
  // An empty file is refused too, as the block with the BBS ID must be there. O_APPEND puts the
  // next header right at the end of the file, so a size of 130 would start it off a block
  // boundary.
  if (size < static_cast<std::int64_t>(kQwkBlockSize) || size % kQwkBlockSize != 0) {
    return Status::Corrupt("The reply file " + path.filename().string() + " is " +
                           std::to_string(size) + " bytes long, not whole 128-byte blocks.");
  }
  return ReplyFileWriter(std::move(f.value()), path);
}

void ReplyFileWriter::WriteReplyMessage(const MessageEntry& entry, const TextLines& lines) {
  AppendReplyMessageBlocks(entry, lines, buffer_);
  if (buffer_.size() >= kFlushAt) FlushBuffer();
}

void ReplyFileWriter::FlushBuffer() {
  // After a failure nothing more is written, so no message lands behind a gap; the buffer is still
  // emptied.
  if (failed_.ok()) failed_ = file_.WriteAll(buffer_);
  buffer_.clear();
}

Status ReplyFileWriter::Close() {
  FlushBuffer();
  // The file is closed even after a failed write, whose error then takes precedence.
  if (Status closed = file_.Close(); failed_.ok()) failed_ = closed;
  return failed_;
}

}  // namespace qp
