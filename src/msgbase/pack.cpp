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

// One pack of the text file, in its steps. It works within the turn it is
// given, from the first block copied until the new file is in place.
class TextFilePack {
 public:
  TextFilePack(MessageBase& base, MessageList& list, MessageBase::Turn& turn)
      : base_(base),
        list_(list),
        turn_(turn),
        temp_(base.dir() / kPackTempFile),
        out_file_(File::OpenOrDie(temp_, O_WRONLY | O_CREAT | O_TRUNC)) {
    reader_.Attach(turn_.file());
    result_.old_size = reader_.FileSize();
    // The new file is marked open: it becomes MSGTXT.DAT while the turn
    // still holds it, and ending the turn clears the marker. A crash in
    // between leaves a marked file, and the next start offers verification.
    const std::uint8_t file_head[kTextFileHeadSize] = {1, 0x00, 0x01};
    out_.Write(file_head, kTextFileHeadSize);
  }

  // Copies the block of every message not Deleted into the new file, in
  // list order, and gives the entry its new place; a message whose block
  // fails the check is kept aside as lost.
  void CopyListedBlocks(Notifier& notifier);
  // Gives each lost message the block found by its numbers, or else an
  // empty text.
  void RelocateLostBlocks();
  // Flushes the new file, saves the index with the new places, and renames
  // the new file over MSGTXT.DAT, which the turn then holds.
  void PutInPlace();

  const PackResult& result() const { return result_; }

 private:
  MessageBase& base_;
  MessageList& list_;
  MessageBase::Turn& turn_;
  TextBlockReader reader_;
  const std::filesystem::path temp_;  // MSGTXT.$$$
  File out_file_;
  BlockWriter out_{out_file_};
  // The messages whose block was not at their TextOffset, and where their
  // entries said it was.
  std::vector<EntryPtr> lost_;
  std::vector<TextLocation> lost_from_;
  BlockRelocator relocator_;
  PackResult result_;
};

void TextFilePack::CopyListedBlocks(Notifier& notifier) {
  // The entries' new places are set as each block is written; the index is
  // saved only once the new file is complete, and no reader can use the
  // offsets before the turn ends.
  std::size_t count = list_.Count();
  PercentReporter percent(notifier);
  for (std::size_t i = 0; i < count; ++i) {
    percent.Report(static_cast<int>((i + 1) * 100 / count));
    if (i + 1 == count) count = list_.Count();  // stored before the turn was ours

    const EntryPtr e = list_.At(i);
    // Deleted messages leave the index with the save; their texts are not
    // carried into the new file.
    if (!e || e->IsDeleted()) continue;
    const TextLocation from = list_.Read(*e, LocationOf);
    BlockHead head;
    std::span<const std::uint8_t> text;
    if (!reader_.ReadBlock(from, head, text)) {
      relocator_.AddMissing(lost_.size(), from.conference_number, from.message_number);
      lost_.push_back(e);
      lost_from_.push_back(from);
      continue;
    }
    relocator_.AddReferenced(from.offset);
    TextLocation to;
    if (CopyBlock(out_, from, head.text_size, text, from.line_count, to))
      ++result_.copied;
    else
      ++result_.rewritten;
    MoveText(list_, *e, to);
  }
}

void TextFilePack::RelocateLostBlocks() {
  std::vector<bool> found(lost_.size(), false);
  relocator_.Scan(reader_, [&](std::size_t id, std::int64_t offset, const BlockHead& head) {
    const TextLocation& from = lost_from_[id];
    const std::span<const std::uint8_t> text = reader_.Read(
        offset + kBlockHeadSize, static_cast<std::size_t>(std::max(head.text_size, 0)));
    // The entry's counts described the text it had lost; if this block does
    // not have that shape, its own lines decide.
    const bool same_shape = IsWellFormedText(text, from.line_count);
    TextLocation to;
    CopyBlock(out_, from, head.text_size, text,
              same_shape ? from.line_count : std::numeric_limits<std::int32_t>::max(), to);
    MoveText(list_, *lost_[id], to);
    found[id] = true;
    ++result_.relocated;
  });
  for (std::size_t id = 0; id < lost_.size(); ++id) {
    if (found[id]) continue;
    MoveText(list_, *lost_[id], out_.WriteBlock(lost_from_[id], {}));
    ++result_.emptied;
  }
}

void TextFilePack::PutInPlace() {
  out_.Flush();
  out_file_.SyncOrDie();
  out_file_.CloseOrDie();
  result_.new_size = out_.offset();

  base_.SaveIndex(list_);
  reader_.Detach();
  const std::filesystem::path text_path = base_.TextPath();
  if (std::rename(temp_.c_str(), text_path.c_str()) != 0) FatalIo("rename", temp_, errno);
  SyncDirectory(base_.dir());
  // The turn now holds the new file, so ending it clears the new marker.
  turn_.file() = File::OpenOrDie(text_path, O_RDWR);
}

}  // namespace

PackResult PackTextFile(MessageBase& base, MessageList& list, PurgeThread& purge,
                        Notifier& notifier) {
  PurgePause pause(purge);
  MessageBase::Turn turn = base.OpenTextFile();
  TextFilePack pack(base, list, turn);
  pack.CopyListedBlocks(notifier);
  pack.RelocateLostBlocks();
  pack.PutInPlace();
  turn.Close();
  return pack.result();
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
