// base_tool: looks into a data directory's message base and reply packets
// from outside the program, for the fault runs of tools/fault_runs.sh.
//
//   base_tool check DIR            what the base holds: messages and replies
//   base_tool add-replies DIR ID N adds N outgoing replies to board ID
//   base_tool reply-count FILE.MSG the replies a reply packet's message file holds
//
// `check` prints one "name=value" a line:
//   messages   messages not written here and not deleted
//   doubled    of those, the ones stored more than once (by board, conference, number)
//   unreadable entries (not deleted) whose text cannot be read whole
//   outgoing   replies not yet exported
//   sent       replies exported
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "msgbase/message_base.h"
#include "msgbase/registry.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "util/packed_date.h"

namespace {

int Usage() {
  std::cerr << "usage: base_tool check DIR | add-replies DIR BBS-ID N | reply-count FILE.MSG\n";
  return 2;
}

int Check(const std::filesystem::path& dir) {
  qp::MessageBase base(dir);
  qp::MessageList list;
  const qp::IndexLoad load = base.LoadIndex(list);
  if (!load.notice.empty()) std::cout << "notice=" << load.notice << "\n";
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, int> seen;
  int messages = 0, doubled = 0, unreadable = 0, outgoing = 0, sent = 0;
  qp::TextLines lines;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const qp::EntryPtr e = list.At(i);
    if (!e || e->IsDeleted()) continue;
    lines.clear();
    if (!base.ReadMessageText(*e, lines).whole()) ++unreadable;
    if (e->IsOutgoing()) {
      ++outgoing;
    } else if (e->MessageNumber == 0) {
      ++sent;
    } else {
      ++messages;
      if (++seen[{e->BbsNumber, e->ConferenceNumber, e->MessageNumber}] == 2) ++doubled;
    }
  }
  std::cout << "messages=" << messages << "\ndoubled=" << doubled << "\nunreadable=" << unreadable
            << "\noutgoing=" << outgoing << "\nsent=" << sent << "\n";
  return 0;
}

int AddReplies(const std::filesystem::path& dir, std::string_view bbs_id, int n) {
  qp::Registry registry;
  (void)registry.Load(dir, "");
  const std::int32_t number = registry.Read([&](const qp::BbsTable& boards) {
    const qp::BbsEntry* b = boards.FindById(bbs_id);
    return b == nullptr ? 0 : b->BbsNumber;
  });
  if (number == 0) {
    std::cerr << "base_tool: no board " << bbs_id << "\n";
    return 1;
  }
  qp::MessageBase base(dir);
  qp::MessageList list;
  (void)base.LoadIndex(list);
  for (int i = 1; i <= n; ++i) {
    qp::MessageEntry e = qp::MakeEntry(0, 0, number);
    e.ToName = "ALL";
    e.FromName = "JOHN DOE";
    e.Subject = "Reply " + std::to_string(i);
    e.SetOutgoing(true);
    e.Date = qp::PackedNow();
    base.StoreMessage(list, e, {"Reply number " + std::to_string(i)});
  }
  base.SaveIndex(list);
  return 0;
}

int ReplyCount(const std::filesystem::path& file) {
  auto messages = qp::MessageFile::Open(file);
  if (!messages.ok()) {
    std::cerr << "base_tool: " << messages.status().message() << "\n";
    return 1;
  }
  std::set<std::string> subjects;
  int replies = 0;
  std::vector<std::uint8_t> block;
  for (std::int64_t at = 2; at <= messages->block_count();) {
    if (!messages->ReadBlocks(at, 1, block).ok()) break;
    const qp::QwkHeader h = qp::DecodeHeader(
        std::span<const std::uint8_t, qp::kQwkBlockSize>(block.data(), qp::kQwkBlockSize));
    if (h.block_count < 2) break;
    ++replies;
    subjects.insert(std::string(h.subject.View()));
    at += h.block_count;
  }
  std::cout << "replies=" << replies << "\ndistinct=" << subjects.size() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  if (command == "check" && argc == 3) return Check(argv[2]);
  if (command == "add-replies" && argc == 5)
    return AddReplies(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "reply-count" && argc == 3) return ReplyCount(argv[2]);
  return Usage();
}
