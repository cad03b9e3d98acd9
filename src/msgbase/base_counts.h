// BaseCounts: how many messages wait where, as the home window shows them.
//
// For every conference of every board that holds messages: Recent (the
// messages the Recent view of that conference lists), New (of those, the
// unread ones: ReadDate 0) and Personal (the messages the Personal view of
// that conference lists). Per board: the same summed, and Outgoing (replies
// not yet sent, not deleted). Per folder: its messages that are not deleted.
// And the Personal messages of all boards together.
//
// Counting reads each entry under the list's edit lock (ReadRange), so it
// may run on any thread while the window thread edits entries and an import
// appends. The result is a value: the thread that counted hands it over.
//
//   qp::CountRules rules = qp::CountRulesOf(registry.Snapshot(), config.EmailAddress.View());
//   qp::BaseCounts counts = qp::CountMessages(list, rules);        // the whole base
//   counts.Add(qp::CountMessages(list, rules, first, list.Count()));  // what was appended
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "msgbase/message_list.h"
#include "msgbase/registry.h"

namespace qp {

struct MessageCounts {
  std::int32_t recent = 0;
  std::int32_t unread = 0;  // Recent messages not yet read
  std::int32_t personal = 0;
  std::int32_t unread_personal = 0;

  void Add(const MessageCounts& other);
  friend bool operator==(const MessageCounts&, const MessageCounts&) = default;
};

struct BoardCounts {
  std::map<std::int32_t, MessageCounts> conferences;  // only those that hold messages
  MessageCounts totals;
  std::int32_t outgoing = 0;
  friend bool operator==(const BoardCounts&, const BoardCounts&) = default;
};

struct BaseCounts {
  std::map<std::int32_t, BoardCounts> boards;    // by BbsNumber
  std::map<std::int32_t, std::int32_t> folders;  // FolderNumber → messages
  std::int32_t outgoing = 0;
  MessageCounts personal;      // the Personal messages of every board
  std::size_t counted_to = 0;  // list positions [0, counted_to) are counted

  // Adds counts of other positions (a later range of the same list).
  void Add(const BaseCounts& more);
  friend bool operator==(const BaseCounts&, const BaseCounts&) = default;
};

// What the Personal rule needs: each board's UserName, and the e-mail address.
struct CountRules {
  std::map<std::int32_t, std::string> user_names;  // by BbsNumber
  std::string email_address;
};
CountRules CountRulesOf(const BbsTable& boards, std::string_view email_address);

// Counts the messages at list positions [first, last) (last past the end: up
// to the end). Empty slots count for nothing, and messages of no board
// (BbsNumber 0) only in their folder; expired messages are counted as they stand (the views delete
// them when they are built).
BaseCounts CountMessages(const MessageList& list, const CountRules& rules, std::size_t first = 0,
                         std::size_t last = static_cast<std::size_t>(-1));

}  // namespace qp
