#include "msgbase/pack.h"

#include <fcntl.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "msgbase/message_report.h"
#include "msgbase/purge_pause.h"
#include "msgbase/text_block_reader.h"
#include "util/file.h"

namespace qp {

namespace {

// Appends to the new text file through a large buffer. The first failure
// is kept (status()) and every write after it is skipped.
class BlockWriter {
 public:
  static constexpr std::size_t kBuffer = std::size_t{4} << 20;

  explicit BlockWriter(File& file) : file_(file) { buffer_.reserve(kBuffer); }

  std::int64_t offset() const { return offset_; }
  const Status& status() const { return status_; }

  void Write(const std::uint8_t* bytes, std::size_t n) {
    if (!status_.ok()) return;
    if (offset_ + static_cast<std::int64_t>(n) > std::numeric_limits<std::int32_t>::max()) {
      status_ = Status::Invalid(
          "MSGTXT.$$$ would exceed the largest text file the index can address (2 GB)");
      return;
    }
    if (buffer_.size() + n > kBuffer) Flush();
    if (n >= kBuffer) {
      if (status_.ok()) status_ = file_.WriteAll(bytes, n);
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
    if (status_.ok()) status_ = file_.WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  File& file_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t offset_ = 0;
  Status status_;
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

// The entry takes a text's place, under the list's edit lock.
void MoveText(MessageList& list, MessageEntry& entry, const TextLocation& to) {
  list.Edit(entry, [&](MessageEntry& e) {
    e.TextOffset = to.offset;
    e.LineCount = to.line_count;
    e.TextSize = to.text_size;
  });
}

// One pack of the text file, in its steps. It works within the turn it is
// given, from the first block copied until the new file is in place.
//
// The entries keep their places in MSGTXT.DAT until the new file is whole
// and on the disk; then they take their new places and the index is saved.
// A step the machine refuses (a full or read-only disk, an I/O error) ends
// the pack with the old MSGTXT.DAT and MSGIDX.DAT as they were (on the disk
// and in memory) and MSGTXT.$$$ removed.
class TextFilePack {
 public:
  TextFilePack(MessageBase& base, MessageList& list, MessageBase::Turn& turn)
      : base_(base), list_(list), turn_(turn), temp_(base.dir() / kPackTempFile) {}

  // Creates MSGTXT.$$$ with its file head.
  Status Open();
  // Copies the block of every message not Deleted into the new file, in
  // list order, and notes its new place; a message whose block fails the
  // check is kept aside as lost.
  Status CopyListedBlocks(Notifier& notifier);
  // Gives each lost message the block found by its numbers, or else an
  // empty text.
  Status RelocateLostBlocks();
  // Flushes the new file, gives the entries their new places, saves the
  // index and renames the new file over MSGTXT.DAT, which the turn then
  // holds.
  Status PutInPlace();
  // After a failed step: the entries back at their old places, MSGTXT.$$$
  // gone. False when the index on the disk already had the new places and
  // could not be given the old ones back: MSGTXT.$$$ then stays, and the
  // next start finishes the pack.
  bool Abandon();

  const PackResult& result() const { return result_; }

 private:
  struct Move {
    EntryPtr entry;
    TextLocation from;
    TextLocation to;
  };
  // Every entry moved back to where it was in MSGTXT.DAT.
  void MoveBack();

  MessageBase& base_;
  MessageList& list_;
  MessageBase::Turn& turn_;
  TextBlockReader reader_;
  const std::filesystem::path temp_;  // MSGTXT.$$$
  File out_file_;
  BlockWriter out_{out_file_};
  // Where each copied text lies in the old file and in the new one.
  std::vector<Move> moves_;
  bool moved_ = false;        // the entries have taken their new places
  bool index_saved_ = false;  // and MSGIDX.DAT has them
  // The messages whose block was not at their TextOffset, and where their
  // entries said it was.
  std::vector<EntryPtr> lost_;
  std::vector<TextLocation> lost_from_;
  BlockRelocator relocator_;
  PackResult result_;
};

Status TextFilePack::Open() {
  reader_.Attach(turn_.file());
  result_.old_size = reader_.FileSize();
  // One left by a pack cut short is of no use: the text file is packed anew.
  (void)RemoveFile(temp_);
  auto out = File::Open(temp_, O_WRONLY | O_CREAT | O_EXCL);
  if (!out.ok()) return Status::Io(out.status().message());
  out_file_ = std::move(out.value());
  // The new file is marked open: it becomes MSGTXT.DAT while the turn
  // still holds it, and ending the turn clears the marker. A crash in
  // between leaves a marked file, and the next start offers verification.
  const std::uint8_t file_head[kTextFileHeadSize] = {1, 0x00, 0x01};
  out_.Write(file_head, kTextFileHeadSize);
  return out_.status();
}

Status TextFilePack::CopyListedBlocks(Notifier& notifier) {
  std::size_t count = list_.Count();
  PercentReporter percent(notifier);
  for (std::size_t i = 0; i < count && out_.status().ok(); ++i) {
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
    moves_.push_back({e, from, to});
  }
  return out_.status();
}

Status TextFilePack::RelocateLostBlocks() {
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
    moves_.push_back({lost_[id], from, to});
    found[id] = true;
    ++result_.relocated;
  });
  for (std::size_t id = 0; id < lost_.size(); ++id) {
    if (found[id]) continue;
    moves_.push_back({lost_[id], lost_from_[id], out_.WriteBlock(lost_from_[id], {})});
    result_.emptied_messages.push_back(list_.Copy(*lost_[id]));
    ++result_.emptied;
  }
  return out_.status();
}

Status TextFilePack::PutInPlace() {
  out_.Flush();
  Status s = out_.status();
  if (s.ok()) s = out_file_.Sync();
  if (Status closed = out_file_.Close(); s.ok()) s = closed;
  if (!s.ok()) return s;
  result_.new_size = out_.offset();

  // The new file is whole on the disk: the entries take their new places
  // and the index is saved with them. From here a crash leaves an index
  // that belongs to MSGTXT.$$$, and the next start finishes the rename
  // (MessageBase::LoadIndex).
  for (const Move& m : moves_) MoveText(list_, *m.entry, m.to);
  moved_ = true;
  if (s = base_.TrySaveIndex(list_); !s.ok()) return s;
  index_saved_ = true;
  reader_.Detach();
  const std::filesystem::path text_path = base_.TextPath();
  if (s = RenameFile(temp_, text_path); !s.ok()) return s;
  // A power cut before the directory is flushed may undo the rename; the
  // index on the disk then belongs to MSGTXT.$$$ and the next start renames
  // it again.
  SyncDirectory(base_.dir());
  // The turn now holds the new file, so ending it clears the new marker.
  // Should the new file not open, the turn ends on the old one and the new
  // marker stays: the next start offers a verification.
  if (auto now = File::Open(text_path, O_RDWR); now.ok()) turn_.file() = std::move(now.value());
  return Status::Ok();
}

void TextFilePack::MoveBack() {
  for (const Move& m : moves_) MoveText(list_, *m.entry, m.from);
  moved_ = false;
}

bool TextFilePack::Abandon() {
  (void)out_file_.Close();
  reader_.Detach();
  if (moved_) MoveBack();
  // The index on the disk has the new places but MSGTXT.DAT is still the
  // old file: the old places are saved again.
  if (index_saved_ && !base_.TrySaveIndex(list_).ok()) return false;
  (void)RemoveFile(temp_);
  SyncDirectory(base_.dir());
  return true;
}

// A refused step told as the pack's failure, the file and reason kept.
Status PackFailed(const Status& s, bool undone = true) {
  return Status(s.code(), "The message base could not be packed. " + s.message() +
                              (undone ? ". MSGTXT.DAT and MSGIDX.DAT were left as they were."
                                      : ". The next start finishes the pack from MSGTXT.$$$."));
}

}  // namespace

PackResult PackTextFile(MessageBase& base, MessageList& list, PurgeThread& purge,
                        Notifier& notifier) {
  PurgePause pause(purge);
  Result<MessageBase::Turn> turn = base.TryOpenTextFile();
  if (!turn.ok()) {
    PackResult failed;
    failed.status = PackFailed(turn.status());
    return failed;
  }
  TextFilePack pack(base, list, turn.value());
  Status s = pack.Open();
  if (s.ok()) s = pack.CopyListedBlocks(notifier);
  if (s.ok()) s = pack.RelocateLostBlocks();
  if (s.ok()) s = pack.PutInPlace();
  const bool undone = s.ok() || pack.Abandon();
  turn->Close();
  PackResult result = pack.result();
  if (!s.ok()) result.status = PackFailed(s, undone);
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
  if (!result.status.ok()) {
    notifier.Error(result.status.message());
  } else if (result.emptied > 0) {
    MessageReport emptied;
    for (const MessageEntry& e : result.emptied_messages) emptied.Add(e);
    notifier.Notice("The pack found no text for " + MessageCount(result.emptied) +
                    "; kept with an empty text:\n" + emptied.Text());
  }
  notifier.BusyEnd();
  return result;
}

}  // namespace qp
