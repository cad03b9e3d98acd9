// The small dialogs around reading: End of messages (4063), Bulk mark
// messages (4111) and Add filter (5125).
//
//   // `record` is the shared ViewRecord; the reader opens once this has returned.
//   qp::EndOfMessagesServices services{list, registry, config,
//       [self = main.ref(), record](qp::ViewRecord&) {
//         self.Post(qp::fw::Message::Command(qp::cmd::kOpenReader, record));
//       }};
//   if (qp::RunEndOfMessagesDialog(*record, services, main.widget()) ==
//       qp::EndOfMessagesExit::kQuit) record->view.reset();
//
//   qp::RunBulkMarkDialog(*record.view, list, reader.widget());
//
//   int choice = qp::RunAddFilterDialog(reader.widget());
//   qp::AddFilterFromMessage(filters, choice, entry, selected_text, qp::OriginOf(bbs));
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "msgbase/filters.h"
#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "reading/display_text.h"
#include "util/config_record.h"
#include "util/packed_date.h"

class QWidget;

namespace qp {

// ---- End of messages ------------------------------------------------------------

// What End of messages needs from the main window. `open_reader` opens the
// reader on the record (command 5010); it may return before the reader has
// closed.
struct EndOfMessagesServices {
  MessageList& messages;
  const Registry& registry;
  const ConfigRecord& config;
  std::function<void(ViewRecord&)> open_reader;
};

enum class EndOfMessagesExit {
  kContinued,  // the record holds the next conference's view; open_reader was called
  kQuit,       // the reading ends: the caller releases the record
};

// Shown centred at the end of the record's view, with four choices. For a
// folder view, or when the record's conference is the last of its list,
// only the two quit choices are enabled and "Process messages and quit" is
// checked; otherwise "Process messages and continue" is.
//
// OK: the process choices process the view (ProcessView: a message with an
// archive option gets its processing flag and leaves the view). The continue
// choices then move the context's selection to the next conference whose
// view of the same kind holds a message, replace the record's view with
// that view at position 0 and call open_reader; when no later conference
// has a message left, the kind's notice ("No recent messages.") is shown and
// the reading ends. Escape or the window's close button ends the reading
// without processing, as "Do not process and quit" does.
EndOfMessagesExit RunEndOfMessagesDialog(ViewRecord& record, const EndOfMessagesServices& services,
                                         QWidget* owner);

// ---- Bulk mark messages -----------------------------------------------------------

enum class BulkMark {
  kAllDiscard,       // every message Discard
  kAllExpire,        // every message Expire
  kUnmarkedDiscard,  // messages without an archive option Discard
  kUnmarkedExpire,   // messages without an archive option Expire
};

// Gives every message of the view without an ExpiryDate the date a week
// from `now` (DefaultExpiryDate), then marks the messages as `mark` says.
void ApplyBulkMark(View& view, MessageList& list, BulkMark mark, const DateTimeParts& now);

// Opens with "Mark all messages for deletion" checked; OK applies the
// checked choice to every message of `view` (ApplyBulkMark, now from
// CurrentClock) and returns true. Escape or the close button mark nothing:
// false.
bool RunBulkMarkDialog(View& view, MessageList& list, QWidget* owner);

// ---- Add filter --------------------------------------------------------------------

// The results of Add filter. Shared with the reader: never renumber.
inline constexpr int kAddNoFilter = 0;
inline constexpr int kAddSenderFilter = 1;
inline constexpr int kAddSubjectFilter = 2;
inline constexpr int kAddTextFilter = 3;

// Opens with "Add sender" checked. OK gives the checked choice
// (kAddSenderFilter, kAddSubjectFilter, kAddTextFilter); any other way of
// closing gives kAddNoFilter.
int RunAddFilterDialog(QWidget* owner);

// Adds the filter `choice` names: the message's FromName as a sender
// filter, its Subject as a subject filter, or `selected_text` (UTF-8, as the
// reader shows it; stored in the message's code page, cut to 255 bytes) as
// a text filter. An empty text (no selection) adds nothing, as an empty
// filter would never match. True when a filter was added; false for
// kAddNoFilter, an empty text, and a filter the lists already hold.
bool AddFilterFromMessage(FilterLists& filters, int choice, const MessageEntry& entry,
                          std::string_view selected_text, TextOrigin origin);

}  // namespace qp
