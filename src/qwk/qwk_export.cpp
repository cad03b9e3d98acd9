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

}  // namespace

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
  Result<ReplyFileWriter> writer = Status::Invalid("not opened");
  if (FileExists(rep)) {
    // A packet not yet sent: unpack it and add to its reply file.
    RunOutcome outcome;
    auto r = ExtractPacket(s_.archivers, s_.runner, rep, work->path(), data_dir, nullptr, &outcome);
    if (!r.ok())
      return refuse("the waiting " + rep.filename().string() + " cannot be unpacked (" +
                    r.status().message() + ").");
    if (r.value() != 0) {
      return refuse("unpacking the waiting " + rep.filename().string() + " ended with code " +
                    IntToText(r.value()) + " (" + std::string(Trim(outcome.error_output)) + ").");
    }
    const auto found = FindMember(work->path(), id + ".MSG");
    if (!found)
      return refuse("the waiting " + rep.filename().string() + " holds no " + id + ".MSG.");
    msg = *found;  // keep its name, so the packer replaces it
    writer = ReplyFileWriter::OpenExisting(msg);
  } else {
    writer = ReplyFileWriter::Create(msg, id);
  }
  if (!writer.ok()) return refuse(writer.status().message());

  std::vector<EntryPtr> written;
  std::vector<std::string> unreadable;
  {
    MessageBase::Turn turn = s_.base.OpenTextFile();
    TextLines lines;  // message after message, its strings reused
    for (const EntryPtr& e : outgoing) {
      if (TextRead read = s_.base.ReadMessageTextReusing(turn, *e, lines); !read.whole()) {
        unreadable.push_back(std::move(read.problem));
        continue;
      }
      writer->WriteReplyMessage(*e, lines);
      written.push_back(e);
    }
  }
  if (Status st = writer->Close(); !st.ok()) return refuse(st.message());
  if (written.empty()) {
    std::string why = "the text of its messages cannot be read whole.";
    for (const std::string& p : unreadable) why += "\n" + p;
    return refuse(why);
  }

  RunOutcome outcome;
  auto packed = CompressReply(s_.archivers, s_.runner, board.Archiver.View(), rep, msg, data_dir,
                              nullptr, &outcome);
  if (!packed.ok()) return refuse(packed.status().message());
  if (packed.value() != 0) {
    std::string why = "the packer ended with code " + IntToText(packed.value());
    const std::string_view err = Trim(outcome.error_output);
    if (!err.empty()) why += " (" + std::string(err.substr(0, 300)) + ")";
    return refuse(why + ".");
  }
  if (!std::filesystem::exists(rep, ec))
    return refuse("the packer left no " + rep.filename().string() + ".");

  for (const EntryPtr& e : written) MarkSent(s_.list, *e);
  result.sent += static_cast<int>(written.size());
  ++result.packets;
  ReportUnreadable(s_.notifier, id, unreadable);
  return true;
}

ExportResult QwkExporter::ExportReplies() {
  ExportResult result;
  std::unique_ptr<SoupReplySink> sink;
  bool soup_failed = false;
  std::vector<EntryPtr> soup_written;

  // The export works on a copy of the registry: an import may add boards
  // and conferences while the packers run.
  const BbsTable boards = s_.registry.Snapshot();
  for (const auto& board : boards.entries()) {
    const std::vector<EntryPtr> outgoing = OutgoingInExportOrder(s_.list, board->BbsNumber);
    if (outgoing.empty()) continue;
    if (!board->IsSoup()) {
      ExportQwkBoard(*board, outgoing, result);
      continue;
    }
    if (soup_failed) continue;
    if (!sink) {
      std::filesystem::path soup_dir = paths_.soup_dir;
      if (soup_dir.is_relative()) soup_dir = s_.data_dir / soup_dir;
      if (paths_.soup_factory) sink = paths_.soup_factory(soup_dir);
      if (!sink) {
        s_.notifier.Error(
            "SOUP replies cannot be written here; the Internet messages stay outgoing.");
        soup_failed = true;
        ++result.failed_boards;
        continue;
      }
    }
    // The user is told only after the turn has ended.
    std::vector<std::string> unreadable;
    Status refused;
    {
      MessageBase::Turn turn = s_.base.OpenTextFile();
      TextLines lines;  // message after message, its strings reused
      for (const EntryPtr& e : outgoing) {
        if (TextRead read = s_.base.ReadMessageTextReusing(turn, *e, lines); !read.whole()) {
          unreadable.push_back(std::move(read.problem));
          continue;
        }
        refused = sink->Add(*board, *e, lines);
        if (!refused.ok()) break;
        soup_written.push_back(e);
      }
    }
    if (!refused.ok()) {
      // One message for the whole run: the SOUP replies of this export are
      // not finished, and every Internet message stays outgoing.
      s_.notifier.Error("A reply could not be written for SOUP: " + refused.message() +
                        " The Internet messages stay outgoing.");
      soup_failed = true;
      ++result.failed_boards;
    }
    ReportUnreadable(s_.notifier, board->BbsId.Str(), unreadable);
  }
  if (sink && !soup_failed) {
    if (Status st = sink->Finish(); st.ok()) {
      for (const EntryPtr& e : soup_written) MarkSent(s_.list, *e);
      result.sent += static_cast<int>(soup_written.size());
    } else {
      s_.notifier.Error("The SOUP replies could not be finished: " + st.message() +
                        " The Internet messages stay outgoing.");
      ++result.failed_boards;
    }
  }
  return result;
}

}  // namespace qp
