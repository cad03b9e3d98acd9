#include "qwk/qwk_import.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>

#include "msgbase/batch_storer.h"
#include "msgbase/import_journal.h"
#include "msgbase/message_keys.h"
#include "msgbase/view.h"
#include "qwk/control_file.h"
#include "qwk/qwk_reader.h"
#include "qwk/work_dir.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

// Messages stored per turn of the text file: large enough that the turn
// costs nothing, small enough that a reader waiting for a turn is served
// quickly.
constexpr std::size_t kBatch = 512;

std::string TextOf(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Where a failed packet is kept: <name>.BAD, or <name>.BAD2, .BAD3 ... when
// an older one is there, so no packet is ever overwritten.
std::filesystem::path KeepAsBad(const std::filesystem::path& packet) {
  std::filesystem::path bad = packet;
  bad += ".BAD";
  for (int n = 2; FileExists(bad) && n < 1000; ++n) {
    bad = packet;
    bad += ".BAD" + IntToText(n);
  }
  if (!RenameFile(packet, bad).ok()) return packet;
  SyncDirectory(packet.parent_path());
  return bad;
}

// One packet being read: the board, the message file, the batch of messages
// waiting to be stored and the progress.
//
// Duplicates are left out: a message taken from this packet before is left
// out as it is read (pending_ holds the keys of the batches not known to be
// stored yet), and the messages the base holds when their batch is handed
// over (all of them looked up at once). What arrives is counted by batch: a
// batch's counts join the summary once it is known to be stored (when the
// storer takes the next batch, or at the end), and are dropped with it when
// its store fails.
class PacketRun {
 public:
  PacketRun(QwkServices& s, MessageFile& messages, std::int32_t bbs_number, QwkImportResult& result,
            ResumeSet* resume, ImportSummary& summary, std::string user_name)
      : s_(s),
        messages_(messages),
        bbs_number_(bbs_number),
        result_(result),
        resume_(resume),
        summary_(summary),
        user_name_(std::move(user_name)),
        percent_(s.notifier) {
    batch_.reserve(kBatch);
  }

  ~PacketRun() { (void)Flush(); }

  // The first store the machine refused; nothing is stored after it.
  const Status& store_failure() const { return store_failure_; }

  void SetTotal(std::int64_t total) { total_ = std::max<std::int64_t>(total, 1); }

  // Imports the message whose header is block `header_block`; its block
  // count comes back in `blocks`. A fault that makes the rest of the packet
  // unreadable comes back as a status.
  Status ImportAt(std::int64_t header_block, std::int32_t& blocks) {
    if (!store_failure_.ok()) return store_failure_;
    std::span<const std::uint8_t> header;
    Status st = messages_.ViewBlocks(header_block, 1, header);
    if (!st.ok()) return st;
    const QwkHeader h =
        DecodeHeader(std::span<const std::uint8_t, kQwkBlockSize>(header.data(), kQwkBlockSize));
    blocks = h.block_count;
    if (h.block_count < 2) {
      return Status::Corrupt("the message at block " + IntToText(header_block) +
                             " gives a block count of " + IntToText(h.block_count) + ", below 2");
    }
    if (header_block + h.block_count - 1 > messages_.block_count()) {
      return Status::Corrupt("the message at block " + IntToText(header_block) + " has " +
                             IntToText(h.block_count) + " blocks and runs past the end of " +
                             "MESSAGES.DAT (" + IntToText(messages_.block_count()) + " blocks)");
    }
    // Made in its place in the batch; taken back out should the text be
    // unreadable.
    MessageEntry& entry =
        batch_.emplace_back(MakeEntry(h.message_number, h.conference_number, bbs_number_));
    ApplyHeader(h, entry);
    if (resume_ != nullptr && resume_->Take(QwkResumeKey(entry))) {
      // Stored by the import that was cut short.
      batch_.pop_back();
      ++result_.already_stored;
      return Status::Ok();
    }
    const bool header_killed = s_.filter != nullptr && s_.filter->Matches(entry, kNoLines);
    // The lines are views of the blocks just read, sorted and then copied
    // straight into the batch's text blocks; a filter reads them as strings.
    lines_.clear();
    if (!header_killed) {
      std::span<const std::uint8_t> text;
      st = messages_.ViewBlocks(header_block + 1, h.block_count - 1, text);
      if (!st.ok()) {
        batch_.pop_back();
        return st;
      }
      SplitMessageText(text, lines_);
      SortTextLinesInPlace(lines_, entry);
    }
    // The entry's fields are final only now: the text may give the sender
    // and subject in full.
    const std::uint64_t hash = KeyHash(entry);
    if (pending_.Contains(entry, hash)) {
      batch_.pop_back();
      ++summary_.duplicates;
      return Status::Ok();
    }
    pending_.Add(entry, hash);
    hashes_.push_back(hash);
    if (header_killed || (s_.filter != nullptr && s_.filter->Matches(entry, FilterLines()))) {
      entry.SetDeleted(true);
    }
    blocks_.BeginBlock();
    if (Joined()) {
      // The usual case, copied in one piece.
      const char* start = lines_.front().data();
      blocks_.AddJoinedLines(
          std::string_view(
              start, static_cast<std::size_t>(lines_.back().data() - start) + lines_.back().size()),
          static_cast<char>(kQwkLineEnd));
    } else {
      for (const std::string_view line : lines_) blocks_.AddLine(line);
    }
    if (batch_.size() >= kBatch) HandOver();
    return Status::Ok();
  }

  // Counts one step of the progress and tells a new percentage.
  void Advance(std::int64_t steps = 1) {
    done_ += steps;
    percent_.Report(static_cast<int>(std::min<std::int64_t>(100, (done_ + 1) * 100 / total_)));
  }

  // Stores the waiting messages and returns once every message read so far
  // is stored; a batch's index records and list entries appear together.
  // The first store the machine refused comes back.
  Status Flush() {
    HandOver();
    if (Status waited = storer_.Wait(); !waited.ok() && store_failure_.ok()) {
      result_.stored -= last_handed_;  // the last batch was not stored
      store_failure_ = std::move(waited);
      handed_.ClearCounts();
    }
    summary_.AddCounts(handed_);
    handed_.ClearCounts();
    pending_.Clear();  // every message read is in the base, or never will be
    return store_failure_;
  }

 private:
  QwkServices& s_;
  MessageFile& messages_;
  const std::int32_t bbs_number_;
  QwkImportResult& result_;
  ResumeSet* const resume_;                   // none: a new import, nothing to leave out
  ImportSummary& summary_;                    // the counts of the batches known to be stored
  const std::string user_name_;               // the board's UserName, for the Personal rule
  ImportSummary reading_;                     // the counts of batch_, made as it is handed over
  ImportSummary handed_;                      // the counts of the batch handed over last
  PendingKeys pending_{DuplicateRule::kQwk};  // the keys of batch_ and the batch before
  std::vector<std::uint64_t> hashes_;         // hashes_[i]: the KeyHash of batch_[i]
  std::vector<bool> keep_;                    // which of batch_ to hand over
  Status store_failure_;
  std::int32_t last_handed_ = 0;  // the size of the batch handed over last
  inline static const TextLines kNoLines;
  std::vector<std::string_view> lines_;  // the message's lines, views of the file's blocks
  TextLines filter_lines_;               // the same as strings, for a filter
  std::vector<MessageEntry> batch_;
  TextBlocks blocks_;                     // the batch's texts, block i for batch_[i]
  BatchStorer storer_{s_.base, s_.list};  // after the batch: it may hold a batch's storage
  std::int64_t total_ = 1;
  std::int64_t done_ = 0;
  PercentReporter percent_;

  // True when the message's lines are still one piece of the text, each
  // after the last one's separator: none was cut or left out.
  bool Joined() const {
    if (lines_.empty()) return false;
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      if (lines_[i].data() != lines_[i - 1].data() + lines_[i - 1].size() + 1) return false;
    }
    return true;
  }

  // The message's lines as strings, their storage kept from message to
  // message.
  const TextLines& FilterLines() {
    filter_lines_.resize(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) filter_lines_[i].assign(lines_[i]);
    return filter_lines_;
  }

  // Leaves out the messages of the batch that the base holds already.
  void LeaveOutHeld() {
    s_.base.FindHeld(s_.list, batch_, hashes_, DuplicateRule::kQwk, keep_);
    hashes_.clear();
    keep_.flip();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      if (!keep_[i]) continue;
      if (kept != i) batch_[kept] = std::move(batch_[i]);
      ++kept;
    }
    if (kept == batch_.size()) return;
    summary_.duplicates += static_cast<std::int32_t>(batch_.size() - kept);
    batch_.resize(kept);
    blocks_.Retain(keep_);
  }

  // Counts what the batch brings: new messages by conference, those to the
  // user, those a filter took out.
  void CountBatch() {
    for (const MessageEntry& e : batch_) {
      if (e.IsDeleted()) {
        ++result_.filtered;
        ++reading_.filtered;
      } else {
        reading_.CountStored(e.ConferenceNumber,
                             IsAddressedToUser(e, user_name_, s_.email_address, true));
      }
    }
  }

  // Hands the waiting messages to the storer; the next batch is read while
  // they are stored.
  void HandOver() {
    if (batch_.empty() || !store_failure_.ok()) return;
    LeaveOutHeld();
    if (batch_.empty()) {
      pending_.ForgetBatch();  // the base held them all
      return;
    }
    CountBatch();
    const auto size = static_cast<std::int32_t>(batch_.size());
    if (Status before = storer_.Store(batch_, blocks_); !before.ok()) {
      // The batch before was refused, and this one was not stored.
      result_.stored -= last_handed_;
      store_failure_ = std::move(before);
      handed_.ClearCounts();
      reading_.ClearCounts();
      pending_.Clear();
    } else {
      result_.stored += size;  // its entries now go to the list
      last_handed_ = size;
      // The batch before is stored: its counts stand, and its keys are the
      // base's now.
      summary_.AddCounts(handed_);
      std::swap(handed_, reading_);
      reading_.ClearCounts();
      pending_.NextBatch();
    }
    batch_.clear();
    batch_.reserve(kBatch);
  }
};

// A relative path names something in the data directory.
std::filesystem::path InDataDir(const std::filesystem::path& data_dir,
                                const std::filesystem::path& p) {
  return std::filesystem::absolute(p.is_relative() ? data_dir / p : p);
}

bool IsBlankBlock(const std::vector<std::uint8_t>& block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == ' ' || b == 0; });
}

// The import of one packet, in the order of its steps. A step that fails
// because of the packet ends the import through Fail(); one that fails for
// another reason (no work directory, no archiver to run) leaves the packet
// as it is for the next try.
class PacketImport {
 public:
  PacketImport(QwkServices& s, std::filesystem::path packet)
      : s_(s), packet_(std::move(packet)), name_(packet_.filename().string()) {
    summary_.packet = name_;
  }

  Result<QwkImportResult> Run() {
    const Status st = Steps();
    summary_.already_stored = result_.already_stored;
    NameConferences();
    if (!st.ok()) return st;
    return std::move(result_);
  }

  // What the packet brought, also when its import failed; complete once Run
  // has returned.
  const ImportSummary& summary() const { return summary_; }

 private:
  Status Steps() {
    if (!FileExists(packet_)) {
      NotImported("it does not exist");
      return Status::NotFound("The packet " + packet_.string() + " does not exist.");
    }
    if (const std::string kind = NotAPacketFile(packet_); !kind.empty()) {
      // Never read: a pipe or a device would hold the import up or worse.
      NotImported("it is " + kind + ", not a packet file");
      return Status::Invalid("The packet " + name_ + " was skipped: it is " + kind +
                             ", not a packet file.");
    }
    for (Status (PacketImport::*step)() :
         {&PacketImport::Unpack, &PacketImport::OpenMembers, &PacketImport::RegisterBoard,
          &PacketImport::WriteDownOrResume, &PacketImport::ImportMessages, &PacketImport::Finish}) {
      if (Status st = (this->*step)(); !st.ok()) return st;
    }
    return Status::Ok();
  }

  // The packet was not imported, and stays as it is: `why`.
  void NotImported(std::string why) {
    summary_.left_in_place = true;
    summary_.why = std::move(why);
  }

  // The same, not the packet's fault: it stays for the next try.
  Status LeftAsItIs(const std::string& why) {
    NotImported(why);
    return Status::Io("The packet " + name_ + " was not imported: " + why);
  }

  // The names of the conferences that got messages, as the board gives them.
  void NameConferences() {
    if (summary_.conferences.empty()) return;
    s_.registry.Read([&](const BbsTable& boards) {
      const BbsEntry* board = boards.Find(result_.bbs_number);
      if (board == nullptr) return;
      for (ConferenceArrival& c : summary_.conferences) c.name = board->conferences.Name(c.number);
    });
  }

  // A work directory of our own, the packet unpacked into it.
  Status Unpack() {
    auto work = WorkDirectory::Create(ImportWorkParent(s_.data_dir, s_.tmp_dir));
    if (!work.ok()) return LeftAsItIs(work.status().message());
    work_.emplace(std::move(work.value()));
    archiver_ = s_.archivers.Detect(packet_);
    RunOutcome outcome;
    auto extracted =
        ExtractPacket(s_.archivers, s_.runner, packet_, dir(), s_.data_dir, nullptr, &outcome);
    if (!extracted.ok()) {
      // Not the packet's fault: it stays as it is for the next try.
      return LeftAsItIs(extracted.status().message());
    }
    if (outcome.timed_out) {
      // Hung, not the packet's fault as far as anyone can tell: it stays.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ArchiverTimeLimit());
      const long long n = seconds.count();
      const std::string limit = n % 60 == 0 && n >= 120 ? IntToText(n / 60) + " minutes"
                                : n == 1                ? std::string("1 second")
                                                        : IntToText(n) + " seconds";
      return LeftAsItIs("the archiver was still running after its time limit of " + limit +
                        " and was stopped. The packet stays where it is.");
    }
    if (extracted.value() != 0 && UnpackedOntoAFullDisk(outcome.error_output)) {
      // The disk's fault, not the packet's: it stays for the next try.
      return LeftAsItIs("the disk is full (" +
                        std::string(Trim(outcome.error_output).substr(0, 200)) +
                        "). The packet stays where it is; import it again once there is room.");
    }
    if (extracted.value() != 0) {
      std::string why = "the archiver ended with code " + IntToText(extracted.value());
      const std::string_view err = Trim(outcome.error_output);
      if (!err.empty()) why += " (" + std::string(err.substr(0, 300)) + ")";
      return Fail(why);
    }
    return Status::Ok();
  }

  // True when the archiver's failure was the disk's: it said so, or the
  // work directory's file system has less room left than the packet takes.
  bool UnpackedOntoAFullDisk(std::string_view error_output) const {
    const std::string said = UpperCase(error_output);
    if (said.find("NO SPACE LEFT") != std::string::npos ||
        said.find("DISK FULL") != std::string::npos)
      return true;
    struct statvfs fs {};
    std::error_code ec;
    const auto packet_size = std::filesystem::file_size(packet_, ec);
    return !ec && ::statvfs(dir().c_str(), &fs) == 0 &&
           static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize < packet_size;
  }

  // CONTROL.DAT read and MESSAGES.DAT opened.
  Status OpenMembers() {
    const auto control_path = FindMember(dir(), kControlFile);
    const auto messages_path = FindMember(dir(), kMessagesFile);
    if (!control_path && !messages_path) {
      return Fail("the archiver unpacked neither CONTROL.DAT nor MESSAGES.DAT");
    }
    if (!control_path) return Fail("it holds no CONTROL.DAT");
    if (!messages_path) return Fail("it holds no MESSAGES.DAT");

    auto control_bytes = ReadFileBytes(*control_path);
    if (!control_bytes.ok()) return Fail(control_bytes.status().message());
    auto control = ParseControlFile(TextOf(control_bytes.value()));
    if (!control.ok()) return Fail(control.status().message());
    control_ = std::move(control.value());

    auto messages = MessageFile::Open(*messages_path);
    if (!messages.ok()) return Fail(messages.status().message());
    if (messages->block_count() < 1) return Fail("MESSAGES.DAT is shorter than one block");
    messages_.emplace(std::move(messages.value()));
    return Status::Ok();
  }

  // The packet's board found or registered (a new one saved at once), its
  // conferences, door and archiver brought up to date.
  Status RegisterBoard() {
    result_.bbs_id = control_.bbs_id;
    std::optional<std::string> door_text;
    if (const auto door = FindMember(dir(), kDoorIdFile)) {
      auto door_bytes = ReadFileBytes(*door);
      if (door_bytes.ok()) door_text = TextOf(door_bytes.value());
    }
    const std::string archiver =
        archiver_ != 0 ? s_.archivers.Entry(archiver_).Extender.Str() : std::string();

    Status saved;
    const bool registered = s_.registry.Write([&](BbsTable& boards) {
      BbsEntry* board = boards.FindById(control_.bbs_id);
      if (board == nullptr) {
        BbsEntry fresh = NewBoardFromControl(control_);
        fresh.BbsNumber = boards.NextBbsNumber();
        board = boards.Insert(std::move(fresh));
        if (board == nullptr) return false;
        result_.new_board = true;
        saved = boards.Save(s_.data_dir);
      } else {
        RefreshConferences(control_, board->conferences);
        // The name a board gives itself may change; a packet without one
        // leaves the known name.
        if (!control_.board_name.empty()) board->BoardName = control_.board_name;
      }
      result_.bbs_number = board->BbsNumber;
      summary_.bbs_number = board->BbsNumber;
      summary_.board = BoardTitle(*board);
      user_name_ = board->UserName.Str();
      if (door_text) ApplyDoorId(*door_text, *board);
      if (!archiver.empty()) board->Archiver = archiver;
      return true;
    });
    if (!registered) return Fail("its board could not be registered");
    board_registered_ = true;
    if (!saved.ok()) return Interrupted(saved);
    return Status::Ok();
  }

  // The packet written down in the import journal before its first message
  // is stored; or, when an import of it was cut short, the messages that
  // import stored found, so that only the others are stored now.
  Status WriteDownOrResume() {
    if (const auto earlier = journal_.Find(packet_)) {
      resume_ = BuildResumeSet(s_.base, s_.list, result_.bbs_number, -1, earlier->list_length,
                               QwkResumeKey);
      result_.resumed = true;
      result_.lost_texts = resume_->lost_texts;
      return Status::Ok();
    }
    if (Status s = journal_.Begin(packet_, s_.list.Count()); !s.ok()) return Interrupted(s);
    return Status::Ok();
  }

  // Every message the conference index files list, or, without them, every
  // message of MESSAGES.DAT. The index files whose name begins with P (the
  // personal index) only count in the progress total.
  Status ImportMessages() {
    std::vector<std::filesystem::path> conference_indexes;
    std::int64_t total = 0;
    for (const auto& ndx : FindMembersWithSuffix(dir(), ".NDX")) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(ndx, ec);
      if (!ec) total += static_cast<std::int64_t>(size / kIndexRecordSize);
      const char first = ndx.filename().string()[0];
      if (first != 'P' && first != 'p') conference_indexes.push_back(ndx);
    }
    PacketRun run(s_, *messages_, result_.bbs_number, result_, resume_ ? &*resume_ : nullptr,
                  summary_, user_name_);
    Status fault;
    if (!conference_indexes.empty()) {
      run.SetTotal(total);
      for (const auto& ndx : conference_indexes) {
        fault = ImportIndexFile(run, ndx);
        if (!fault.ok()) break;
      }
    } else {
      result_.walked = true;
      run.SetTotal(messages_->block_count());
      fault = WalkMessages(run);
    }
    if (Status stored = run.Flush(); !stored.ok()) return Interrupted(stored);
    if (!fault.ok()) return Fail(fault.message());
    return Status::Ok();
  }

  // The messages one conference index file lists; a record that points
  // outside MESSAGES.DAT is noted as damage and skipped.
  Status ImportIndexFile(PacketRun& run, const std::filesystem::path& ndx) {
    auto records = ReadFileBytes(ndx);
    if (!records.ok()) return records.status();
    const std::string ndx_name = ndx.filename().string();
    const std::size_t count = records->size() / kIndexRecordSize;
    if (records->size() % kIndexRecordSize != 0) {
      result_.damage.push_back(ndx_name + " ends in a partial record");
    }
    for (std::size_t r = 0; r < count; ++r) {
      const std::uint8_t* rec = records->data() + r * kIndexRecordSize;
      const std::int64_t block = MbfToInteger(std::span<const std::uint8_t, 4>(rec, 4));
      if (block < 2 || block > messages_->block_count()) {
        result_.damage.push_back(ndx_name + " record " + IntToText(static_cast<long long>(r + 1)) +
                                 " points to block " + IntToText(block) +
                                 ", outside the messages of MESSAGES.DAT");
      } else {
        std::int32_t blocks = 0;
        if (Status st = run.ImportAt(block, blocks); !st.ok()) return st;
      }
      run.Advance();
    }
    return Status::Ok();
  }

  // Every message of MESSAGES.DAT, header by header, up to the blank blocks
  // of the end padding.
  Status WalkMessages(PacketRun& run) {
    std::vector<std::uint8_t> probe;
    for (std::int64_t block = 2; block <= messages_->block_count();) {
      Status st = messages_->ReadBlocks(block, 1, probe);
      if (!st.ok()) return st;
      if (IsBlankBlock(probe)) break;
      std::int32_t blocks = 0;
      if (st = run.ImportAt(block, blocks); !st.ok()) return st;
      block += blocks;
      run.Advance(blocks);
    }
    return Status::Ok();
  }

  // A packet with damaged index records fails after its readable messages
  // are stored; a sound one is removed with its work directory.
  Status Finish() {
    if (!result_.damage.empty()) {
      std::string why = result_.damage.front();
      if (result_.damage.size() > 1) {
        why += " (and " + IntToText(static_cast<long long>(result_.damage.size() - 1)) +
               " more damaged index records)";
      }
      return Fail(why);
    }
    // The texts and the index reach the disk before the packet that holds
    // them too is deleted: a power cut after this loses nothing.
    if (Status s = s_.base.FlushTexts(); !s.ok()) return Interrupted(s);
    if (Status s = s_.base.TrySaveIndex(s_.list); !s.ok()) return Interrupted(s);
    work_->Remove();
    Status removed = RemoveFile(packet_);
    if (removed.ok()) removed = SyncDir(packet_.parent_path());
    if (!removed.ok()) {
      result_.not_deleted = true;
      summary_.not_deleted = true;
      summary_.why = removed.message();
      s_.notifier.Error("The packet " + name_ + " was imported but cannot be deleted (" +
                        removed.message() + "); move it away before the next import.");
    } else {
      // Should this fail, the entry names a file that is gone, which no
      // packet matches again.
      (void)journal_.End(packet_);
    }
    return Status::Ok();
  }

  // A failure of the machine (a full or read-only disk, an I/O error) while
  // the messages were stored: those stored stay, the packet stays where it
  // is, and its import goes on where it stopped the next time.
  Status Interrupted(const Status& why) {
    if (board_registered_) (void)s_.registry.Save(s_.data_dir);
    NotImported(why.message());
    std::string text = "The packet " + name_ + " was not imported completely: " + why.message();
    if (!text.ends_with(".")) text += ".";
    if (result_.stored > 0) {
      text += " The " + IntToText(result_.stored) + " messages stored before that are kept.";
    }
    text += " The packet stays where it is; importing it again goes on where this import stopped.";
    return Status::Io(text);
  }

  // Everything that goes wrong with the packet ends here: the registry saved
  // (a board may have changed), the work directory removed (by its guard),
  // the packet kept as .BAD.
  Status Fail(const std::string& why) {
    if (board_registered_) (void)s_.registry.Save(s_.data_dir);
    (void)journal_.End(packet_);
    const std::filesystem::path kept = KeepAsBad(packet_);
    if (kept != packet_) {
      summary_.kept_bad = true;
      summary_.kept_as = kept.filename().string();
      summary_.why = why;
    } else {
      NotImported(why);  // it could not even be renamed
    }
    std::string text = "The packet " + name_ + " could not be imported: " + why + ".";
    if (result_.stored > 0) {
      text += " The " + IntToText(result_.stored) + " messages read before that are kept.";
    }
    if (kept != packet_) text += " The packet is kept as " + kept.filename().string() + ".";
    return Status::Corrupt(text);
  }

  const std::filesystem::path& dir() const { return work_->path(); }

  QwkServices& s_;
  const std::filesystem::path packet_;
  const std::string name_;
  std::optional<WorkDirectory> work_;
  std::size_t archiver_ = 0;
  ControlData control_;
  std::optional<MessageFile> messages_;
  bool board_registered_ = false;
  ImportJournal journal_{s_.data_dir};
  std::optional<ResumeSet> resume_;
  QwkImportResult result_;
  std::string user_name_;  // the board's UserName
  ImportSummary summary_;
};

}  // namespace

std::string NotAPacketFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto link = std::filesystem::symlink_status(path, ec);
  if (ec) return "not readable (" + ec.message() + ")";
  const auto target = std::filesystem::status(path, ec);
  if (link.type() == std::filesystem::file_type::symlink && ec) return "a link to nothing";
  switch (target.type()) {
    case std::filesystem::file_type::regular:
      return "";
    case std::filesystem::file_type::directory:
      return "a directory";
    case std::filesystem::file_type::fifo:
      return "a pipe";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    case std::filesystem::file_type::not_found:
      return "a link to nothing";
    default:
      return "not a regular file";
  }
}

bool IsQwkPacketName(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= file_name.size()) return false;
  return UpperChar(file_name[dot + 1]) == 'Q';
}

std::vector<std::filesystem::path> ListQwkPackets(const std::filesystem::path& dir,
                                                  std::vector<std::string>* skipped) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!IsQwkPacketName(name)) continue;
    if (const std::string kind = NotAPacketFile(e.path()); !kind.empty()) {
      if (skipped != nullptr)
        skipped->push_back(name + " in " + dir.string() + " was skipped: it is " + kind +
                           ", not a packet file.");
      continue;
    }
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  if (skipped != nullptr) std::sort(skipped->begin(), skipped->end());
  return out;
}

Result<QwkImportResult> QwkImporter::ImportQwkPacket(const std::filesystem::path& packet,
                                                     ImportSummary* summary) {
  PacketImport import(s_, InDataDir(s_.data_dir, packet));
  Result<QwkImportResult> result = import.Run();
  if (summary != nullptr) *summary = import.summary();
  return result;
}

Status QwkImporter::ImportWithProgress(const std::filesystem::path& packet) {
  s_.notifier.ProgressOpen();
  s_.notifier.ProgressText("Importing " + packet.filename().string());
  ImportSummary summary;
  auto result = ImportQwkPacket(packet, &summary);
  // A packet imported whole was saved before it was deleted; after a
  // failure the messages stored before it are saved now.
  if (!result.ok()) (void)s_.base.TrySaveIndex(s_.list);
  s_.notifier.ProgressClose();
  s_.notifier.PacketImported(summary);
  if (!result.ok()) {
    s_.notifier.Error(result.status().message());
    return result.status();
  }
  return Status::Ok();
}

Status QwkImporter::ImportOneQwkPacket(ImportGate& gate, const std::filesystem::path& packet) {
  ImportGate::Pass pass = gate.Enter();
  s_.notifier.BusyBegin();
  Status st = ImportWithProgress(packet);
  s_.notifier.BusyEnd();
  return st;
}

int QwkImporter::ImportAllQwkPackets(ImportGate& gate, const std::filesystem::path& dir) {
  ImportGate::Pass pass = gate.Enter();
  s_.notifier.BusyBegin();
  int imported = 0;
  std::vector<std::string> skipped;
  for (const auto& packet : ListQwkPackets(InDataDir(s_.data_dir, dir), &skipped)) {
    if (ImportWithProgress(packet).ok()) ++imported;
  }
  for (const std::string& text : skipped) s_.notifier.Error(text);
  s_.notifier.BusyEnd();
  return imported;
}

}  // namespace qp
