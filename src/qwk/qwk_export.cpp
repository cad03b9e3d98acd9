#include "qwk/qwk_export.h"

#include <algorithm>
#include <memory>

#include "msgbase/view.h"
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

// Packs the reply file `msg` into `rep` with the board's archiver. A failure
// (the packer's too, or no `rep` left behind) says why, for the user.
Status PackReply(QwkServices& s, const BbsEntry& board, const std::filesystem::path& rep,
                 const std::filesystem::path& msg, const std::filesystem::path& data_dir) {
  RunOutcome outcome;
  auto packed = CompressReply(s.archivers, s.runner, board.Archiver.View(), rep, msg, data_dir,
                              nullptr, &outcome);
  if (!packed.ok()) return packed.status();
  if (packed.value() != 0) {
    std::string why = "the packer ended with code " + IntToText(packed.value());
    const std::string_view err = Trim(outcome.error_output);
    if (!err.empty()) why += " (" + std::string(err.substr(0, 300)) + ")";
    return Status::Io(why + ".");
  }
  std::error_code ec;
  if (!std::filesystem::exists(rep, ec))
    return Status::NotFound("the packer left no " + rep.filename().string() + ".");
  return Status::Ok();
}

}  // namespace

// The SOUP replies of one export: one sink for every SOUP board, finished
// at the end of the run.
struct QwkExporter::SoupRun {
  std::unique_ptr<SoupReplySink> sink;
  bool failed = false;
  std::vector<EntryPtr> written;  // marked sent once the sink has finished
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

bool QwkExporter::ExportQwkBoard(const BbsEntry& board, const std::vector<EntryPtr>& outgoing,
                                 ExportResult& result) {
  const std::string id = board.BbsId.Str();
  auto refuse = [&](const std::string& why) {
    s_.notifier.Error("The replies to " + id + " were not exported: " + why +
                      " The messages stay outgoing.");
    ++result.failed_boards;
    return false;
  };

  const std::filesystem::path data_dir = std::filesystem::absolute(s_.data_dir);
  std::filesystem::path out_dir = paths_.outgoing_dir;
  if (out_dir.is_relative()) out_dir = data_dir / out_dir;
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  const std::filesystem::path rep = out_dir / (id + ".REP");

  auto work = WorkDirectory::Create(data_dir);
  if (!work.ok()) return refuse(work.status().message());
  std::filesystem::path msg = work->path() / (id + ".MSG");
  Result<ReplyFileWriter> writer = OpenReplyFile(s_, id, rep, work->path(), data_dir, msg);
  if (!writer.ok()) return refuse(writer.status().message());

  std::vector<EntryPtr> written;
  const std::vector<std::string> unreadable =
      WriteWholeTexts(s_.base, s_.list, outgoing,
                      [&](const EntryPtr& e, const MessageEntry& copy, const TextLines& lines) {
                        writer->WriteReplyMessage(copy, lines);
                        written.push_back(e);
                        return true;
                      });
  if (Status st = writer->Close(); !st.ok()) return refuse(st.message());
  if (written.empty()) {
    std::string why = "the text of its messages cannot be read whole.";
    for (const std::string& p : unreadable) why += "\n" + p;
    return refuse(why);
  }
  if (Status st = PackReply(s_, board, rep, msg, data_dir); !st.ok()) return refuse(st.message());

  for (const EntryPtr& e : written) MarkSent(s_.list, *e);
  result.sent += static_cast<int>(written.size());
  ++result.packets;
  ReportUnreadable(s_.notifier, id, unreadable);
  return true;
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
  ReportUnreadable(s_.notifier, board.BbsId.Str(), unreadable);
}

void QwkExporter::FinishSoupRun(SoupRun& run, ExportResult& result) {
  if (!run.sink || run.failed) return;
  if (Status st = run.sink->Finish(); st.ok()) {
    for (const EntryPtr& e : run.written) MarkSent(s_.list, *e);
    result.sent += static_cast<int>(run.written.size());
  } else {
    s_.notifier.Error("The SOUP replies could not be finished: " + st.message() +
                      " The Internet messages stay outgoing.");
    ++result.failed_boards;
  }
}

ExportResult QwkExporter::ExportReplies() {
  ExportResult result;
  SoupRun soup;
  // The export works on a copy of the registry: an import may add boards
  // and conferences while the packers run.
  const BbsTable boards = s_.registry.Snapshot();
  for (const auto& board : boards.entries()) {
    const std::vector<EntryPtr> outgoing = OutgoingInExportOrder(s_.list, board->BbsNumber);
    if (outgoing.empty()) continue;
    if (board->IsSoup()) {
      AddSoupBoard(*board, outgoing, soup, result);
    } else {
      ExportQwkBoard(*board, outgoing, result);
    }
  }
  FinishSoupRun(soup, result);
  return result;
}

}  // namespace qp
