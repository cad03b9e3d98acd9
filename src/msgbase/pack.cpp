#include "msgbase/pack.h"

#include <fcntl.h>
#include <unistd.h>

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

  // A block made from `lines`; the entry takes the block's offset, line
  // count and size.
  void WriteBlock(MessageEntry& entry, const TextLines& lines) {
    entry.TextOffset = static_cast<std::int32_t>(offset_);
    entry.LineCount = static_cast<std::int32_t>(lines.size());
    entry.TextSize = TextSizeOf(lines);
    WriteHead({entry.TextSize, entry.ConferenceNumber, entry.MessageNumber});
    static constexpr std::uint8_t kZero = 0;
    for (const std::string& line : lines) {
      Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
      Write(&kZero, 1);
    }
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

// Writes the entry's block when the text is in the shape its entry
// describes; otherwise rewrites it from the lines it holds. True when it was
// copied unchanged.
bool CopyBlock(BlockWriter& out, MessageEntry& entry, std::int32_t stored_text_size,
               std::span<const std::uint8_t> text, std::int32_t line_count) {
  if (stored_text_size == entry.TextSize && text.size() == static_cast<std::size_t>(entry.TextSize) &&
      line_count == entry.LineCount && IsWellFormedText(text, line_count)) {
    const std::int64_t at = out.offset();
    out.WriteHead({entry.TextSize, entry.ConferenceNumber, entry.MessageNumber});
    out.Write(text.data(), text.size());
    entry.TextOffset = static_cast<std::int32_t>(at);
    return true;
  }
  TextLines lines;
  AppendLines(text, line_count, lines);
  out.WriteBlock(entry, lines);
  return false;
}

void SyncDirectory(const std::filesystem::path& dir) {
  auto d = File::Open(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
  if (d.ok()) ::fsync(d->fd());  // best effort: not every file system allows it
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

  std::vector<EntryPtr> lost;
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
    BlockHead head;
    std::span<const std::uint8_t> text;
    if (!reader.ReadBlock(*e, head, text)) {
      relocator.AddMissing(lost.size(), e->ConferenceNumber, e->MessageNumber);
      lost.push_back(e);
      continue;
    }
    relocator.AddReferenced(e->TextOffset);
    if (CopyBlock(out, *e, head.text_size, text, e->LineCount))
      ++result.copied;
    else
      ++result.rewritten;
  }

  std::vector<bool> found(lost.size(), false);
  relocator.Scan(reader, [&](std::size_t id, std::int64_t offset, const BlockHead& head) {
    MessageEntry& e = *lost[id];
    const std::span<const std::uint8_t> text =
        reader.Read(offset + kBlockHeadSize, static_cast<std::size_t>(std::max(head.text_size, 0)));
    // The entry's counts described the text it had lost; if this block does
    // not have that shape, its own lines decide.
    const bool same_shape = IsWellFormedText(text, e.LineCount);
    CopyBlock(out, e, head.text_size, text,
              same_shape ? e.LineCount : std::numeric_limits<std::int32_t>::max());
    found[id] = true;
    ++result.relocated;
  });
  for (std::size_t id = 0; id < lost.size(); ++id) {
    if (found[id]) continue;
    out.WriteBlock(*lost[id], {});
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
