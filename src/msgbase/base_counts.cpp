/*
 * Turns a message list into per-board, per-conference and per-folder tallies, and merges tallies
 * taken over different stretches of the list. CountRulesOf first copies the user names and the
 * e-mail address, so the count itself needs no board table. CountMessages then walks one range,
 * and BaseCounts::Add joins its result to an earlier one, with counted_to telling where the next
 * range starts.
 */
#include "msgbase/base_counts.h"

#include <algorithm>

#include "msgbase/flag_bits.h"
#include "msgbase/view.h"

namespace qp {

namespace {

using namespace flag_bits;  // NOLINT: the masks read as the flags' names

}  // namespace

void MessageCounts::Add(const MessageCounts& other) {
  recent += other.recent;
  unread += other.unread;
  personal += other.personal;
  unread_personal += other.unread_personal;
}

void BaseCounts::Add(const BaseCounts& more) {
  for (const auto& [number, board] : more.boards) {
    BoardCounts& mine = boards[number];
    for (const auto& [conference, counts] : board.conferences) {
      mine.conferences[conference].Add(counts);
    }
    mine.totals.Add(board.totals);
    mine.outgoing += board.outgoing;
  }
  for (const auto& [folder, count] : more.folders) folders[folder] += count;
  outgoing += more.outgoing;
  personal.Add(more.personal);
  // The furthest position wins: adding a count that ends at 2000 to one that ends at 700 gives
  // 2000. The other fields are plain sums, so ranges that overlap would count their messages
  // twice.
  counted_to = std::max(counted_to, more.counted_to);
}

CountRules CountRulesOf(const BbsTable& boards, std::string_view email_address) {
  CountRules rules;
  for (const auto& b : boards.entries()) rules.user_names[b->BbsNumber] = b->UserName.Str();
  rules.email_address = std::string(email_address);
  return rules;
}

BaseCounts CountMessages(const MessageList& list, const CountRules& rules, std::size_t first,
                         std::size_t last) {
  BaseCounts counts;
  // Messages come in runs of one board and conference: the last one's
  // counters are kept at hand.
  std::int32_t board_number = -1;
  std::int32_t conference_number = -1;
  BoardCounts* board = nullptr;
  MessageCounts* conference = nullptr;
  std::optional<std::string_view> user_name;
  // Entries appended from here on are left to the next count.
  const std::size_t bound = std::min(last, list.Count());
  list.ReadRange(first, bound, [&](std::size_t, const MessageEntry& e) {
    const std::uint16_t f = e.Flags();
    if (f & kDeleted) return;
    // A folder holds its messages whatever their board.
    if (f & kInFolder) ++counts.folders[e.FolderNumber];
    if (e.BbsNumber == 0) return;
    if (e.BbsNumber != board_number) {
      board_number = e.BbsNumber;
      // The pointer stays good while later boards are added, because inserting into a std::map
      // moves no existing element.
      board = &counts.boards[board_number];
      // Conference numbers repeat between boards: without this reset, conference 3 of board 2
      // directly after conference 3 of board 1 would go on adding to board 1.
      conference_number = -1;
      const auto name = rules.user_names.find(board_number);
      user_name = name == rules.user_names.end() ? std::nullopt
                                                 : std::optional<std::string_view>(name->second);
    }
    if (f & kOutgoing) {
      ++board->outgoing;
      ++counts.outgoing;
    }
    // An outgoing message is not Recent but may still be Personal, as the next test leaves
    // kOutgoing out.
    const bool recent = (f & (kArchived | kChronicle | kOutgoing | kInFolder)) == 0;
    const bool personal = (f & (kArchived | kChronicle | kInFolder)) == 0 &&
                          IsAddressedToUser(e, user_name, rules.email_address, true);
    // Leaving before the map lookup below keeps conferences with nothing to show out of the
    // result.
    if (!recent && !personal) return;
    if (e.ConferenceNumber != conference_number) {
      conference_number = e.ConferenceNumber;
      conference = &board->conferences[conference_number];
    }
    MessageCounts one;
    const bool unread = e.ReadDate == 0;
    if (recent) {
      one.recent = 1;
      one.unread = unread ? 1 : 0;
    }
    if (personal) {
      one.personal = 1;
      one.unread_personal = unread ? 1 : 0;
      counts.personal.Add({0, 0, 1, one.unread_personal});
    }
    conference->Add(one);
    board->totals.Add(one);
  });
  // With first 700 and a list of 650 this gives 700, so the position never falls behind the start.
  counts.counted_to = std::max(first, bound);
  return counts;
}

}  // namespace qp
