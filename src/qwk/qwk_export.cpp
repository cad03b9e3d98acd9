#include "qwk/qwk_export.h"

#include <algorithm>
#include <memory>

#include "msgbase/view.h"
#include "qwk/export_journal.h"
#include "qwk/qwk_reader.h"
#include "qwk/reply_writer.h"
#include "qwk/work_dir.h"
#include "util/packed_date.h"
#include "util/text.h"

namespace qp {

namespace {

// Tells the user which outgoing messages stay unsent because their text
// cannot be read whole.
void ReportUnreadable(Notifier& notifier, const std::string& id,
                      const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  std::string text = IntToText(static_cast<long long>(problems.size())) + " outgoing messages to " +
                     id +
                     " were not exported: their text cannot be read whole. They stay outgoing.";
  for (const std::string& p : problems) text += "\n" + p;
  notifier.Error(text);
}

// Reads the texts of the outgoing messages in one text-file turn, message
// after message (the lines' strings reused), and hands each text read whole
// to `write(entry, copy, lines)`, which returns false to stop. `copy` is the
// entry as read under the list's edit lock: the window thread may be editing
// a field of it meanwhile (this runs on a worker). Returns what was
// wrong with each text that could not be read whole; those messages are
// skipped, and the user is told only after the turn has ended.
template <typename Write>
std::vector<std::string> WriteWholeTexts(MessageBase& base, const MessageList& list,
                                         const std::vector<EntryPtr>& outgoing, Write write) {
  std::vector<std::string> unreadable;
  MessageBase::Turn turn = base.OpenTextFile();
  TextLines lines;
  for (const EntryPtr& e : outgoing) {
    const MessageEntry copy = list.Copy(*e);
    if (TextRead read = base.ReadMessageTextReusing(turn, copy, lines); !read.whole()) {
      unreadable.push_back(std::move(read.problem));
      continue;
    }
    if (!write(e, copy, lines)) break;
  }
  return unreadable;
}

// The reply file of board `id` in `work_dir`, at `msg`: a new one, or the one
// the waiting reply packet `rep` holds, unpacked and opened to be added to
// (`msg` then names it). A failure says why, for the user.
Result<ReplyFileWriter> OpenReplyFile(QwkServices& s, const std::string& id,
                                      const std::filesystem::path& rep,
                                      const std::filesystem::path& work_dir,
                                      const std::filesystem::path& data_dir,
                                      std::filesystem::path& msg) {
  if (!FileExists(rep)) return ReplyFileWriter::Create(msg, id);
  // A packet not yet sent: unpack it and add to its reply file.
  const std::string waiting = "the waiting " + rep.filename().string();
  RunOutcome outcome;
  auto r = ExtractPacket(s.archivers, s.runner, rep, work_dir, data_dir, nullptr, &outcome);
  if (!r.ok()) return Status::Io(waiting + " cannot be unpacked (" + r.status().message() + ").");
  if (r.value() != 0) {
    return Status::Io("unpacking " + waiting + " ended with code " + IntToText(r.value()) + " (" +
                      std::string(Trim(outcome.error_output)) + ").");
  }
  const auto found = FindMember(work_dir, id + ".MSG");
  if (!found) return Status::NotFound(waiting + " holds no " + id + ".MSG.");
  msg = *found;  // keep its name, so the packer replaces it
  return ReplyFileWriter::OpenExisting(msg);
}

// Copies `from` to `to` (a new file); a failure says which and why.
Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = ReadFileBytes(from);
  if (!bytes.ok()) return Status::Io(bytes.status().message());
  auto out = File::Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!out.ok()) return Status::Io(out.status().message());
  if (Status s = out->WriteAll(bytes.value()); !s.ok()) return s;
  return out->Close();
}

// Packs the reply file `msg` into `staged` (in the work directory; a copy
// of the waiting packet, or none) with the board's archiver, and returns
// the packet's bytes. A failure (the packer's too, or no packet left
// behind) says why, for the user; `rep_name` is the packet's name for it.
Result<std::vector<std::uint8_t>> PackReply(QwkServices& s, const BbsEntry& board,
                                            const std::filesystem::path& staged,
                                            const std::string& rep_name,
                                            const std::filesystem::path& msg,
                                            const std::filesystem::path& data_dir) {
  RunOutcome outcome;
  auto packed = CompressReply(s.archivers, s.runner, board.Archiver.View(), staged, msg, data_dir,
                              nullptr, &outcome);
  if (!packed.ok()) return packed.status();
  if (packed.value() != 0) {
    std::string why = "the packer ended with code " + IntToText(packed.value());
    const std::string_view err = Trim(outcome.error_output);
    if (!err.empty()) why += " (" + std::string(err.substr(0, 300)) + ")";
    return Status::Io(why + ".");
  }
  auto bytes = ReadFileBytes(staged);
  if (!bytes.ok()) {
    if (bytes.status().code() == StatusCode::kNotFound)
      return Status::NotFound("the packer left no " + rep_name + ".");
    return bytes.status();
  }
  return bytes;
}

}  // namespace

// The SOUP replies of one export: one sink for every SOUP board, finished
// at the end of the run.
struct QwkExporter::SoupRun {
  std::unique_ptr<SoupReplySink> sink;
  bool failed = false;
  std::vector<EntryPtr> written;    // marked sent once the sink has finished
  std::vector<JournalMessage> ids;  // of those
};

// A packet ready beside its place, and the messages it holds.
struct QwkExporter::Prepared {
  std::string id;                   // the board's BBS ID, or "SOUP"
  bool soup = false;                // put in place by the sink's Finish
  std::vector<std::uint8_t> bytes;  // a .REP: what replaces the old one
  JournalPacket journal;
  std::vector<EntryPtr> entries;
  std::vector<std::string> unreadable;
};

void MarkSent(MessageList& list, MessageEntry& entry) {
  entry.SetChronicle(true);
  entry.SetOutgoing(false);
  list.Edit(entry, [](MessageEntry& e) { e.ArchiveOption = kArchiveKeep; });
}

std::vector<EntryPtr> OutgoingInExportOrder(const MessageList& list, std::int32_t bbs_number) {
  struct Item {
    std::int32_t conference;
    std::string subject;
    std::int32_t number;
    std::size_t position;
  };
  std::vector<Item> items;
  // As the Outgoing conference list is built: every message of the board
  // first goes through the expiry check, so an expired outgoing message is
  // deleted instead of sent.
  const PackedDate now = PackedNow();
  list.ReadEach([&](std::size_t pos, MessageEntry& e) {
    if (e.BbsNumber != bbs_number || ExpireIfDue(e, now)) return;
    if (!e.IsOutgoing() || e.IsDeleted()) return;
    items.push_back(
        {e.ConferenceNumber, NormalisedSubject(e.Subject.View()), e.MessageNumber, pos});
  });
  // Conferences ascending; within one, a new view's order (key 0): of two
  // equal messages the later one first.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.conference != b.conference) return a.conference < b.conference;
    if (a.subject != b.subject) return a.subject < b.subject;
    if (a.number != b.number) return a.number < b.number;
    return a.position > b.position;
  });
  std::vector<EntryPtr> out;
  out.reserve(items.size());
  for (const Item& i : items)
    if (EntryPtr e = list.At(i.position)) out.push_back(std::move(e));
  return out;
}

std::filesystem::path QwkExporter::DataDir() const {
  return std::filesystem::absolute(s_.data_dir);
}

std::filesystem::path QwkExporter::OutgoingDir() const {
  const std::filesystem::path& out = paths_.outgoing_dir;
  return out.is_relative() ? DataDir() / out : out;
}

std::filesystem::path QwkExporter::SoupDir() const {
  const std::filesystem::path& soup = paths_.soup_dir;
  return soup.is_relative() ? DataDir() / soup : soup;
}

std::optional<QwkExporter::Prepared> QwkExporter::PrepareQwkBoard(
    const BbsEntry& board, const std::vector<EntryPtr>& outgoing, ExportResult& result) {
  const std::string id = board.BbsId.Str();
  auto refuse = [&](const std::string& why) -> std::optional<Prepared> {
    s_.notifier.Error("The replies to " + id + " were not exported: " + why +
                      " The messages stay outgoing.");
    ++result.failed_boards;
    return std::nullopt;
  };

  const std::filesystem::path data_dir = DataDir();
  const std::filesystem::path out_dir = OutgoingDir();
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  const std::filesystem::path rep = out_dir / (id + ".REP");

  // Removed, with everything in it, whichever way this ends.
  auto work = WorkDirectory::CreateNamed(data_dir / (MakeWorkDirectoryName() + kExportWorkSuffix));
  if (!work.ok()) return refuse(work.status().message());
  std::filesystem::path msg = work->path() / (id + ".MSG");
  Result<ReplyFileWriter> writer = OpenReplyFile(s_, id, rep, work->path(), data_dir, msg);
  if (!writer.ok()) return refuse(writer.status().message());
  // The packer works on a copy of the waiting packet: the packet itself is
  // only ever replaced whole.
  const std::filesystem::path staged = work->path() / rep.filename();
  if (FileExists(rep)) {
    if (Status st = CopyFile(rep, staged); !st.ok()) return refuse(st.message());
  }

  Prepared p;
  p.id = id;
  p.unreadable =
      WriteWholeTexts(s_.base, s_.list, outgoing,
                      [&](const EntryPtr& e, const MessageEntry& copy, const TextLines& lines) {
                        writer->WriteReplyMessage(copy, lines);
                        p.entries.push_back(e);
                        p.journal.messages.push_back(JournalMessageOf(copy));
                        return true;
                      });
  if (Status st = writer->Close(); !st.ok()) return refuse(st.message());
  if (p.entries.empty()) {
    std::string why = "the text of its messages cannot be read whole.";
    for (const std::string& u : p.unreadable) why += "\n" + u;
    result.unreadable += static_cast<int>(p.unreadable.size());
    return refuse(why);
  }
  auto packed = PackReply(s_, board, staged, rep.filename().string(), msg, data_dir);
  if (!packed.ok()) return refuse(packed.status().message());
  p.bytes = std::move(packed.value());
  p.journal.path = rep;
  p.journal.size = p.bytes.size();
  p.journal.hash = HashBytes(p.bytes);
  return p;
}

void QwkExporter::AddSoupBoard(BbsEntry& board, const std::vector<EntryPtr>& outgoing, SoupRun& run,
                               ExportResult& result) {
  if (run.failed) return;
  if (!run.sink) {
    std::filesystem::path soup_dir = paths_.soup_dir;
    if (soup_dir.is_relative()) soup_dir = s_.data_dir / soup_dir;
    if (paths_.soup_factory) run.sink = paths_.soup_factory(soup_dir);
    if (!run.sink) {
      s_.notifier.Error(
          "SOUP replies cannot be written here; the Internet messages stay outgoing.");
      run.failed = true;
      ++result.failed_boards;
      return;
    }
  }
  Status refused;
  const std::vector<std::string> unreadable =
      WriteWholeTexts(s_.base, s_.list, outgoing,
                      [&](const EntryPtr& e, const MessageEntry& copy, const TextLines& lines) {
                        refused = run.sink->Add(board, copy, lines);
                        if (!refused.ok()) return false;
                        run.written.push_back(e);
                        run.ids.push_back(JournalMessageOf(copy));
                        return true;
                      });
  if (!refused.ok()) {
    // One message for the whole run: the SOUP replies of this export are
    // not finished, and every Internet message stays outgoing.
    s_.notifier.Error("A reply could not be written for SOUP: " + refused.message() +
                      " The Internet messages stay outgoing.");
    run.failed = true;
    ++result.failed_boards;
  }
  result.unreadable += static_cast<int>(unreadable.size());
  ReportUnreadable(s_.notifier, board.BbsId.Str(), unreadable);
}

std::optional<QwkExporter::Prepared> QwkExporter::PrepareSoupRun(SoupRun& run,
                                                                 ExportResult& result) {
  if (!run.sink || run.failed || run.written.empty()) return std::nullopt;
  Result<SoupReplyPacket> packet = run.sink->Prepare();
  if (!packet.ok()) {
    s_.notifier.Error("The SOUP replies could not be finished: " + packet.status().message() +
                      " The Internet messages stay outgoing.");
    ++result.failed_boards;
    run.sink.reset();  // removes what it wrote
    return std::nullopt;
  }
  Prepared p;
  p.id = "SOUP";
  p.soup = true;
  p.journal.path = packet->replies;
  p.journal.size = packet->contents.size();
  p.journal.hash = HashBytes(packet->contents);
  p.journal.made = packet->files;
  p.entries = run.written;
  p.journal.messages = run.ids;
  return p;
}

void QwkExporter::PutInPlace(std::vector<Prepared>& ready, SoupRun& soup, ExportResult& result) {
  const std::filesystem::path data_dir = DataDir();
  ExportJournal journal;
  for (const Prepared& p : ready) journal.packets.push_back(p.journal);
  if (Status st = WriteExportJournal(data_dir, journal); !st.ok()) {
    s_.notifier.Error("No replies were exported: " + st.message() +
                      " The messages stay outgoing and the reply packets as they were.");
    result.failed_boards += static_cast<int>(ready.size());
    soup.sink.reset();
    return;
  }

  int marked = 0;
  for (Prepared& p : ready) {
    const Status st = p.soup ? soup.sink->Finish() : WriteFileBytes(p.journal.path, p.bytes);
    // A failure after the new packet has taken the old one's place (the
    // directory's flush) leaves it there: its messages are in it.
    if (!st.ok() && !PacketInPlace(p.journal)) {
      if (p.soup) {
        s_.notifier.Error("The SOUP replies could not be finished: " + st.message() +
                          " The Internet messages stay outgoing.");
        soup.sink.reset();
      } else {
        s_.notifier.Error("The replies to " + p.id + " were not exported: " + st.message() +
                          " The messages stay outgoing.");
      }
      ++result.failed_boards;
      continue;
    }
    for (const EntryPtr& e : p.entries) MarkSent(s_.list, *e);
    marked += static_cast<int>(p.entries.size());
    result.sent += static_cast<int>(p.entries.size());
    if (!p.soup) ++result.packets;
    result.unreadable += static_cast<int>(p.unreadable.size());
    ReportUnreadable(s_.notifier, p.id, p.unreadable);
  }
  // The marks reach the disk before the journal goes; a crash in between
  // is finished by RecoverExport.
  if (marked > 0) {
    if (Status saved = s_.base.TrySaveIndex(s_.list); !saved.ok()) {
      // The journal stays: the next start marks the replies sent again.
      s_.notifier.Error(
          "The replies were exported, but the message index that marks them sent "
          "could not be saved: " +
          saved.message() + " The next start marks them from EXPORT.JNL.");
      return;
    }
  }
  if (Status st = RemoveExportJournal(data_dir); !st.ok()) {
    s_.notifier.Error(st.message() +
                      " The export is done; the program finishes the record at its next start.");
  }
}

ExportResult QwkExporter::ExportReplies() {
  ExportResult result;
  // An export whose journal could not be removed is finished first, so the
  // journal never loses what it records.
  if (FileExists(ExportJournalPath(DataDir()))) {
    const ExportRecovery r = RecoverExport(DataDir(), OutgoingDir(), SoupDir(), s_.base, s_.list);
    if (!r.notice.empty()) s_.notifier.Notice(r.notice);
    if (FileExists(ExportJournalPath(DataDir()))) {
      s_.notifier.Error("No replies were exported: the record of the last export, " +
                        ExportJournalPath(DataDir()).string() + ", cannot be removed.");
      ++result.failed_boards;
      return result;
    }
  }
  SoupRun soup;
  std::vector<Prepared> ready;
  // The export works on a copy of the registry: an import may add boards
  // and conferences while the packers run.
  const BbsTable boards = s_.registry.Snapshot();
  for (const auto& board : boards.entries()) {
    const std::vector<EntryPtr> outgoing = OutgoingInExportOrder(s_.list, board->BbsNumber);
    if (outgoing.empty()) continue;
    if (board->IsSoup()) {
      AddSoupBoard(*board, outgoing, soup, result);
    } else if (auto p = PrepareQwkBoard(*board, outgoing, result)) {
      ready.push_back(std::move(*p));
    }
  }
  if (auto p = PrepareSoupRun(soup, result)) ready.push_back(std::move(*p));
  if (!ready.empty()) PutInPlace(ready, soup, result);
  return result;
}

}  // namespace qp
