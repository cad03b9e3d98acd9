#include "msgbase/pack.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include "msgbase/purge_pause.h"
#include "msgbase/text_block_reader.h"
#include "util/fatal.h"
#include "util/file.h"

namespace qp {

namespace {

// Appends to the new text file through a large buffer.
class BlockWriter {
 public:
  static constexpr std::size_t kBuffer = std::size_t{4} << 20;

  explicit BlockWriter(File& file) : file_(file) { buffer_.reserve(kBuffer); }

  std::int64_t offset() const { return offset_; }

  void Write(const std::uint8_t* bytes, std::size_t n) {
    if (offset_ + static_cast<std::int64_t>(n) > std::numeric_limits<std::int32_t>::max())
      Fatal("MSGTXT.$$$ would exceed the largest text file the index can address");
    if (buffer_.size() + n > kBuffer) Flush();
    if (n >= kBuffer) {
      file_.WriteAllOrDie(bytes, n);
    } else {
      buffer_.insert(buffer_.end(), bytes, bytes + n);
    }
    offset_ += static_cast<std::int64_t>(n);
  }

  void WriteHead(const BlockHead& head) {
    std::uint8_t bytes[kBlockHeadSize];
    EncodeBlockHead(head, bytes);
    Write(bytes, kBlockHeadSize);
  }

  // A block made from `lines` for the message at `from`; returns where it
  // lies in the new file.
  TextLocation WriteBlock(const TextLocation& from, const TextLines& lines) {
    TextLocation to = from;
    to.offset = static_cast<std::int32_t>(offset_);
    to.line_count = static_cast<std::int32_t>(lines.size());
    to.text_size = TextSizeOf(lines);
    WriteHead({to.text_size, to.conference_number, to.message_number});
    static constexpr std::uint8_t kZero = 0;
    for (const std::string& line : lines) {
      Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
      Write(&kZero, 1);
    }
    return to;
  }

  void Flush() {
    file_.WriteAllOrDie(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t offset_ = 0;
};

// Writes the message's block when the text is in the shape its entry
// describes (`from`); otherwise rewrites it from the lines it holds. `to`
// receives where the block now lies; true when it was copied unchanged.
bool CopyBlock(BlockWriter& out, const TextLocation& from, std::int32_t stored_text_size,
               std::span<const std::uint8_t> text, std::int32_t line_count, TextLocation& to) {
  if (stored_text_size == from.text_size &&
      text.size() == static_cast<std::size_t>(from.text_size) && line_count == from.line_count &&
      IsWellFormedText(text, line_count)) {
    to = from;
    to.offset = static_cast<std::int32_t>(out.offset());
    out.WriteHead({from.text_size, from.conference_number, from.message_number});
    out.Write(text.data(), text.size());
    return true;
  }
  TextLines lines;
  AppendLines(text, line_count, lines);
  to = out.WriteBlock(from, lines);
  return false;
}

// The entry takes its text's new place, under the list's edit lock.
void MoveText(MessageList& list, MessageEntry& entry, const TextLocation& to) {
  list.Edit(entry, [&](MessageEntry& e) {
    e.TextOffset = to.offset;
    e.LineCount = to.line_count;
    e.TextSize = to.text_size;
  });
}

}  // namespace

PackResult PackTextFile(MessageBase& base, MessageList& list, PurgeThread& purge,
                        Notifier& notifier) {
  PurgePause pause(purge);
  PackResult result;

  MessageBase::Turn turn = base.OpenTextFile();
  TextBlockReader reader;
  reader.Attach(turn.file());
  result.old_size = reader.FileSize();

  const std::filesystem::path temp = base.dir() / kPackTempFile;
  File out_file = File::OpenOrDie(temp, O_WRONLY | O_CREAT | O_TRUNC);
  BlockWriter out(out_file);
  // The new file is marked open: it becomes MSGTXT.DAT while this turn still
  // holds it, and ending the turn clears the marker. A crash in between
  // leaves a marked file, and the next start offers verification.
  const std::uint8_t file_head[kTextFileHeadSize] = {1, 0x00, 0x01};
  out.Write(file_head, kTextFileHeadSize);

  // The entries' new places are set as each block is written; the index is
  // saved only once the new file is complete, and no reader can use the
  // offsets before this turn ends.
  std::vector<EntryPtr> lost;
  std::vector<TextLocation> lost_from;
  BlockRelocator relocator;
  std::size_t count = list.Count();
  PercentReporter percent(notifier);
  for (std::size_t i = 0; i < count; ++i) {
    percent.Report(static_cast<int>((i + 1) * 100 / count));
    if (i + 1 == count) count = list.Count();  // stored before the turn was ours

    const EntryPtr e = list.At(i);
    // Deleted messages leave the index with the save below; their texts are
    // not carried into the new file.
    if (!e || e->IsDeleted()) continue;
    const TextLocation from = list.Read(*e, LocationOf);
    BlockHead head;
    std::span<const std::uint8_t> text;
    if (!reader.ReadBlock(from, head, text)) {
      relocator.AddMissing(lost.size(), from.conference_number, from.message_number);
      lost.push_back(e);
      lost_from.push_back(from);
      continue;
    }
    relocator.AddReferenced(from.offset);
    TextLocation to;
    if (CopyBlock(out, from, head.text_size, text, from.line_count, to))
      ++result.copied;
    else
      ++result.rewritten;
    MoveText(list, *e, to);
  }

  std::vector<bool> found(lost.size(), false);
  relocator.Scan(reader, [&](std::size_t id, std::int64_t offset, const BlockHead& head) {
    const TextLocation& from = lost_from[id];
    const std::span<const std::uint8_t> text =
        reader.Read(offset + kBlockHeadSize, static_cast<std::size_t>(std::max(head.text_size, 0)));
    // The entry's counts described the text it had lost; if this block does
    // not have that shape, its own lines decide.
    const bool same_shape = IsWellFormedText(text, from.line_count);
    TextLocation to;
    CopyBlock(out, from, head.text_size, text,
              same_shape ? from.line_count : std::numeric_limits<std::int32_t>::max(), to);
    MoveText(list, *lost[id], to);
    found[id] = true;
    ++result.relocated;
  });
  for (std::size_t id = 0; id < lost.size(); ++id) {
    if (found[id]) continue;
    MoveText(list, *lost[id], out.WriteBlock(lost_from[id], {}));
    ++result.emptied;
  }

  out.Flush();
  out_file.SyncOrDie();
  out_file.CloseOrDie();
  result.new_size = out.offset();

  base.SaveIndex(list);
  reader.Detach();
  const std::filesystem::path text_path = base.TextPath();
  if (std::rename(temp.c_str(), text_path.c_str()) != 0) FatalIo("rename", temp, errno);
  SyncDirectory(base.dir());
  // The turn now holds the new file, so ending it clears the new marker.
  turn.file() = File::OpenOrDie(text_path, O_RDWR);
  turn.Close();
  return result;
}

PackResult RunPack(MessageBase& base, MessageList& list, PurgeThread& purge, Notifier& notifier) {
  notifier.ProgressOpen();
  notifier.ProgressText(kPackProcessingText);
  notifier.BusyBegin();
  ProcessAll(list);
  notifier.ProgressText(kPackPackingText);
  const PackResult result = PackTextFile(base, list, purge, notifier);
  notifier.ProgressClose();
  notifier.BusyEnd();
  return result;
}

}  // namespace qp
