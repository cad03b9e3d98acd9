// The reader's rules that need no window: moves through a view by thread,
// the date and title texts, the expiry date and its year choices.
//
//   std::size_t next = qp::NextThread(view, record.position);
//   std::string title = qp::TitleLine({entry, bbs_id, conference_name, folder});
//   qp::PackedDate expiry = qp::DefaultExpiryDate(qp::CurrentClock().Now());
//   std::vector<int> years = qp::ExpiryYears(2026, qp::UnpackDate(expiry).year);
//
// Every function reads the view's entries without the list's edit lock: they
// are meant for the window thread, which makes the edits itself
// (message_list.h). A position whose message the purge has removed reads as
// a message with an empty subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "msgbase/view.h"
#include "reading/display_text.h"
#include "util/packed_date.h"

namespace qp {

// The subject as threads compare it: everything up to and including the
// first "Re:" removed, blanks trimmed, a-z upper-cased.
std::string SubjectKey(std::string_view subject);

// Where Next thread goes from `position`: the first message behind it whose
// subject key differs, or the view's last message.
std::size_t NextThread(const View& view, std::size_t position);

// Where Previous thread goes from `position`: the first message of the run
// of equal subjects (exact, case-sensitive) in front of the current one's
// run; position 0 stays.
std::size_t PreviousThread(const View& view, std::size_t position);

// Discard thread: gives the message at `position` and every following one
// with its subject key the archive option Discard (under the list's edit
// lock) and returns the position behind the run, which is the view's size
// when the run reaches its end.
std::size_t DiscardThread(MessageList& list, const View& view, std::size_t position);

// "Jan 5 2026  09:03:07": month name, day, year, two blanks, the time.
std::string DateText(PackedDate date);
// "Jan 5 2026": the day of DateText alone.
std::string DayText(PackedDate date);

// A message shown to the user (in the reader or the home window's message
// pane) counts as read from then on: its ReadDate becomes now, under the
// list's edit lock. A message read before keeps its date, and an outgoing
// one (or a Chronicle copy of one, which may be sent again) is never marked,
// since its status character in the reply packet comes from its ReadDate.
// True when the mark was set. Window thread.
bool MarkShownAsRead(MessageList& list, MessageEntry& entry);

// The letter that shows a message's archive option in the lists: "D"
// Discard, "K" Keep, "E" Expire; empty for none.
std::string_view ArchiveMarkLetter(std::uint16_t option);

// A message's lines as the reader shows them: each in the code page of the
// text (OriginOfText of the board's origin), cut to 254 characters, ended
// by a line feed.
std::string ShownMessageText(const std::vector<std::string>& lines, TextOrigin board_origin);

// The parts of a message's title line, as the user sees them.
struct TitleParts {
  std::int32_t message_number = 0;
  std::string bbs_id{};
  std::int32_t conference_number = 0;
  std::string conference_name{};
  std::int32_t folder_number = 0;  // 0: not filed
  std::string folder_description{};
  bool is_private = false;
};

// The 120-character title line: "#" and the number in columns 1-10, the BBS
// ID in 11-19, then "<conference>:   <name>"; a filed message gets
// "   FOLDER: <description>" from column 56, a private one "   (PRIVATE)"
// from column 101. Lengths count characters.
std::string TitleLine(const TitleParts& parts);

// The window title: the title line without its trailing blanks, three
// blanks and the position as "3/120".
std::string ReaderTitle(const TitleParts& parts, std::size_t position, std::size_t count);

// Today plus seven days at the current time of day; February counts 28 days.
PackedDate DefaultExpiryDate(const DateTimeParts& now);

// The years the expiry spin button offers: from the earlier of `this_year`
// and `expiry_year` to ten years after this year (further, to the expiry
// year, when that lies beyond).
std::vector<int> ExpiryYears(int this_year, int expiry_year);

// `expiry` with its date part replaced by day, month and year; the time of
// day stays. The day is not checked against the month.
PackedDate WithExpiryDay(PackedDate expiry, int day, int month, int year);

// The archive option a message keeps when the reader leaves it: `checked`
// (1 Discard, 2 Keep, 4 Expire, 0 none) when set, else the message's own,
// else the conference default.
std::uint16_t ArchiveOptionOnLeaving(std::uint16_t checked, std::uint16_t current,
                                     std::uint8_t conference_default);

}  // namespace qp
