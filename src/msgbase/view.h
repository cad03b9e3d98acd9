// Views: ordered selections of the message list, and the conference lists
// offered before a view is opened.
//
// Opening a view has two stages. First the conference list of a kind is
// built for the current BBS (the conferences that hold at least one message
// of that kind); the user picks one, and the view of that conference is
// built. A view holds message-list positions, which stay valid for the whole
// run, sorted by one of five keys; of two messages that compare equal the
// one inserted later stands in front.
//
// Building a list or view applies the expiry check where the kind asks for
// it: an Archived message with ArchiveOption Expire whose ExpiryDate has come
// gets Deleted and is left out. "Now" is read from CurrentClock().
//
//   qp::ViewConferenceList confs =
//       qp::BuildConferenceList(qp::ViewKind::kRecent, list, registry, config, bbs);
//   qp::View view = qp::BuildConferenceView(qp::ViewKind::kRecent, list, registry, config,
//                                           confs.numbers[0], bbs);
//   for (std::size_t i = 0; i < view.size(); ++i) show(*view.MessageAt(i));
//
// A view, its ViewRecord and ViewContext belong to the one thread (dialog)
// that shows them; the message list they read is shared and may grow while
// they are used. Builders read each entry under the list's edit lock and the
// registry under its lock, briefly (see message_list.h, registry.h), so a
// view can be built on a worker thread too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "util/config_record.h"

namespace qp {

// The kind of a view. Exactly one kind names a ViewContext.
enum class ViewKind : std::uint8_t {
  kRecent,
  kPersonal,
  kOutgoing,
  kChronicle,
  kArchived,
  kFolder,
};

// Sort keys of a view. Numbered as the Sort Options dialog uses them.
enum class SortKey : std::uint8_t {
  kSubject = 0,    // normalised Subject, then MessageNumber (as 1)
  kSubjectRe = 1,  // the same
  kNumber = 2,     // MessageNumber
  kTo = 3,         // ToName as stored, then MessageNumber
  kFrom = 4,       // FromName as stored, then MessageNumber
  kDate = 5,       // Date, then MessageNumber (the home window's list; no dialog offers it)
};

// Subject as sort keys 0 and 1 compare it: a leading "Re:" (exact case) and
// the character after it removed when the subject is longer than three
// characters, then a-z upper-cased.
std::string NormalisedSubject(std::string_view subject);

// The conference numbers of one view kind, ascending, each once, for the
// BBS the list was built for.
struct ViewConferenceList {
  std::int32_t bbs_number = 0;
  std::vector<std::int32_t> numbers;
};

// A sorted selection of message-list positions.
class View {
 public:
  View(const MessageList& list, SortKey key) : list_(&list), key_(key) {}

  SortKey key() const { return key_; }
  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }
  const std::vector<std::size_t>& positions() const { return positions_; }
  const MessageList& list() const { return *list_; }

  // The entry at view position `at`; null past the end, or when the purge
  // has already removed the message from memory.
  EntryPtr MessageAt(std::size_t at) const;

  // Inserts a message-list position in key order, in front of the entries
  // that compare equal to it.
  void Insert(std::size_t list_position);

  // Inserts many positions as if inserted one by one in the given order.
  void InsertAll(const std::vector<std::size_t>& list_positions);

  // Removes view position `at` (the positions behind it move up).
  void Remove(std::size_t at);

  // Calls `leaves` with each view position's message (null when the purge
  // has removed it from memory), first to last, and removes in one pass the
  // positions for which it returned true.
  void RemoveWhere(const std::function<bool(const EntryPtr&)>& leaves);

  // Re-sorts under `key`: a new view of the same list takes every position
  // whose message is still in memory and not Deleted, in the current order,
  // and replaces this one.
  void Resort(SortKey key);

 private:
  friend class ViewBuilder;
  const MessageList* list_;
  SortKey key_;
  std::vector<std::size_t> positions_;  // sorted by key_
};

// What the main window hands to the Select Conference dialog, the reader
// and the Conference Index.
struct ViewContext {
  std::size_t selected = 0;  // position in `conferences` the user chose
  ViewConferenceList conferences;
  ViewKind kind = ViewKind::kRecent;
};

struct ViewRecord {
  std::unique_ptr<View> view;  // none until a conference has been chosen
  std::size_t position = 0;    // current view position, from 0
  ViewContext context;
  TextLines text;  // the reader's lines of the current message
};

// The conference list of `kind` for BBS `bbs_number`. A message matches the
// BBS when its BbsNumber equals the number; for Personal, Outgoing, Chronicle
// and Archived the number 0 matches every message of a non-zero BBS (for
// Recent 0 matches nothing). Every matching message first goes through the
// expiry check. kFolder gives the one-conference list.
ViewConferenceList BuildConferenceList(ViewKind kind, MessageList& list, const Registry& registry,
                                       const ConfigRecord& config, std::int32_t bbs_number);

// The list that holds conference 0 only (folder views, search results).
ViewConferenceList OneConferenceList(std::int32_t bbs_number);

// The view of `kind` for one conference of one BBS, sort key 0. kFolder is
// not a conference view (use BuildFolderView).
View BuildConferenceView(ViewKind kind, MessageList& list, const Registry& registry,
                         const ConfigRecord& config, std::int32_t conference_number,
                         std::int32_t bbs_number);

// Every message filed in folder `folder_number` and not Deleted, from every
// BBS and conference, sort key 0.
View BuildFolderView(const MessageList& list, std::int32_t folder_number);

// The view of `kind` over every conference of BBS `bbs_number` (0: of every
// BBS), as the views of its conferences would list them together, sorted
// by `key`. The Personal rule takes each message's own BBS's UserName. No
// expiry check is made (nothing is changed). kFolder gives an empty view.
View BuildBoardView(ViewKind kind, const MessageList& list, const Registry& registry,
                    const ConfigRecord& config, std::int32_t bbs_number, SortKey key);

// The Personal rule. A message is addressed to the user when its ToName,
// trimmed, is not empty and either equals the UserName of its BBS exactly
// (untrimmed, case-sensitive) or contains the e-mail address (a
// case-sensitive substring; an empty address is contained in nothing). The
// conference list tests the containment on the ToName as stored, the view on
// the trimmed ToName.
//
// A message whose BBS is not in the registry has no UserName to compare
// with (`user_name` is none): only the e-mail address can make it personal.
bool IsAddressedToUser(const MessageEntry& entry, std::optional<std::string_view> user_name,
                       std::string_view email_address, bool trim_for_address);

// Walks the view from its first position and processes each message
// (ProcessMessage); a message whose ArchiveOption is not 0 then leaves the
// view and the walk stays where it is, otherwise it moves on. A position
// whose message the purge has removed from memory leaves the view too.
void ProcessView(View& view);

}  // namespace qp
