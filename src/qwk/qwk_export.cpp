#include "qwk/qwk_export.h"

#include <algorithm>
#include <memory>

#include "msgbase/view.h"
#include "qwk/qwk_reader.h"
#include "qwk/reply_writer.h"
#include "qwk/work_dir.h"
#include "util/text.h"

namespace qp {

void MarkSent(MessageEntry& entry) {
  entry.SetChronicle(true);
  entry.SetOutgoing(false);
  entry.ArchiveOption = kArchiveKeep;
}

std::vector<EntryPtr> OutgoingInExportOrder(const MessageList& list, std::int32_t bbs_number) {
  struct Item {
    std::int32_t conference;
    std::string subject;
    std::int32_t number;
    std::size_t position;
    EntryPtr entry;
  };
  std::vector<Item> items;
  const std::size_t count = list.Count();
  for (std::size_t pos = 0; pos < count; ++pos) {
    EntryPtr e = list.At(pos);
    if (!e || e->BbsNumber != bbs_number || !e->IsOutgoing() || e->IsDeleted()) continue;
    items.push_back({e->ConferenceNumber, NormalisedSubject(e->Subject.View()), e->MessageNumber,
                     pos, e});
  }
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
  for (Item& i : items) out.push_back(std::move(i.entry));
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
    if (!r.ok()) return refuse("the waiting " + rep.filename().string() + " cannot be unpacked (" + r.status().message() + ").");
    if (r.value() != 0) {
      return refuse("unpacking the waiting " + rep.filename().string() + " ended with code " +
                    IntToText(r.value()) + " (" + std::string(Trim(outcome.error_output)) + ").");
    }
    const auto found = FindMember(work->path(), id + ".MSG");
    if (!found) return refuse("the waiting " + rep.filename().string() + " holds no " + id + ".MSG.");
    msg = *found;  // keep its name, so the packer replaces it
    writer = ReplyFileWriter::OpenExisting(msg);
  } else {
    writer = ReplyFileWriter::Create(msg, id);
  }
  if (!writer.ok()) return refuse(writer.status().message());

  std::vector<EntryPtr> written;
  int unreadable = 0;
  {
    MessageBase::Turn turn = s_.base.OpenTextFile();
    for (const EntryPtr& e : outgoing) {
      TextLines lines;
      if (!s_.base.ReadMessageText(turn, *e, lines)) {
        ++unreadable;
        continue;
      }
      writer->WriteReplyMessage(*e, lines);
      written.push_back(e);
    }
  }
  if (Status st = writer->Close(); !st.ok()) return refuse(st.message());
  if (written.empty()) return refuse("the text of its messages cannot be read.");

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
  if (!std::filesystem::exists(rep, ec)) return refuse("the packer left no " + rep.filename().string() + ".");

  for (const EntryPtr& e : written) MarkSent(*e);
  result.sent += static_cast<int>(written.size());
  ++result.packets;
  if (unreadable > 0) {
    s_.notifier.Error(IntToText(unreadable) + " outgoing messages to " + id +
                      " were not exported: their text cannot be read. They stay outgoing.");
  }
  return true;
}

ExportResult QwkExporter::ExportReplies() {
  ExportResult result;
  std::unique_ptr<SoupReplySink> sink;
  bool soup_failed = false;
  std::vector<EntryPtr> soup_written;

  for (const auto& board : s_.registry.entries()) {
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
        s_.notifier.Error("SOUP replies cannot be written here; the Internet messages stay outgoing.");
        soup_failed = true;
        ++result.failed_boards;
        continue;
      }
    }
    MessageBase::Turn turn = s_.base.OpenTextFile();
    for (const EntryPtr& e : outgoing) {
      TextLines lines;
      if (!s_.base.ReadMessageText(turn, *e, lines)) continue;
      if (Status st = sink->Add(*board, *e, lines); !st.ok()) {
        // One message for the whole run: the SOUP replies of this export
        // are not finished, and every Internet message stays outgoing.
        s_.notifier.Error("A reply could not be written for SOUP: " + st.message() +
                          " The Internet messages stay outgoing.");
        soup_failed = true;
        ++result.failed_boards;
        break;
      }
      soup_written.push_back(e);
    }
  }
  if (sink && !soup_failed) {
    if (Status st = sink->Finish(); st.ok()) {
      for (const EntryPtr& e : soup_written) MarkSent(*e);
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
