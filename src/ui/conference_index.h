// The Conference Index (dialog 3001): the messages of the reader's view, one
// line each in view order, in columns (mark, number, date, from, to, subject), where the user marks
// messages for processing, re-sorts, processes and bulk-marks the view, and chooses the message to
// read.
//
//   qp::ConferenceIndexServices services{list, registry,
//       [&](qp::ViewRecord& r) { PostOpenReader(r); },      // message 5000 / 5001
//       [&](qp::ViewRecord& r) { PostEndOfMessages(r); }};  // command 5016
//   if (qp::RunConferenceIndexDialog(record, services, main.widget()) ==
//       qp::IndexExit::kClosed) ReleaseRecord(record);
//
// Keys, on the selected line: Ctrl+D, Ctrl+K, Ctrl+E mark the message Discard,
// Keep or Expire (an Expire mark without an expiry date gets one a week
// ahead); Alt+D, Alt+K, Alt+E do the same and move the selection one line
// down unless it is on the last line. Enter or a double click is OK.
//
// GUI thread only. The record's view belongs to the dialog while it runs.
#pragma once

#include <functional>
#include <string>

#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "reading/display_text.h"

class QWidget;

namespace qp {

// The index line of a message: the texts of the index's columns (UTF-8), each
// after the one before and a tab (fw::kColumnSeparator):
//   mark       "D", "K" or "E" for ArchiveOption 1, 2 or 4, else empty;
//   number     MessageNumber;
//   date       the day of Date ("Jan 5 2026");
//   from, to   FromName, ToName;
//   subject    Subject.
// No text is cut: the list cuts a text too long for its column on the screen,
// with "…". The names are shown in the code page of `origin` (the board's), each
// as its own text: a QWK field in UTF-8 shows as UTF-8 (DisplayField); a tab in
// one shows as a blank.
std::string IndexLine(const MessageEntry& entry, TextOrigin origin);

// What the index needs from the main window. Both functions may return
// before the window they ask for has opened (they post).
struct ConferenceIndexServices {
  MessageList& messages;
  const Registry& registry;
  // OK: open the reader on the record at its position (message 5000 / 5001).
  std::function<void(ViewRecord&)> open_reader;
  // Process emptied the view: show End of messages on the record (5016).
  std::function<void(ViewRecord&)> end_of_messages;
};

// How the index was left.
enum class IndexExit {
  kRead,           // OK: record.position is the chosen line; open_reader was called
  kEndOfMessages,  // Process emptied the view; end_of_messages was called
  kClosed,         // Cancel, or the view became empty: the view is released
};

// Lists the view of `record` and selects the line at record.position; the
// focus is on the list. OK (Enter, a double click) stores the selected line
// as record.position and calls open_reader. Cancel releases the view.
//
// Sort runs Sort Options, then selects line 0 (position 0); Process
// processes the view (ProcessView), and selects line 0 or, when the view is
// empty, calls end_of_messages and closes; Bulk runs Bulk mark messages and
// keeps the selected line. A view that Sort or Bulk leave empty closes the
// index as Cancel does.
//
// A record without a view or with an empty one (a search that found nothing)
// gets the notice "No messages." under "Conference Index" instead of the
// dialog, and kClosed.
IndexExit RunConferenceIndexDialog(ViewRecord& record, const ConferenceIndexServices& services,
                                   QWidget* owner);

}  // namespace qp
