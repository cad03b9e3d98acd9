/*
 * The decisions behind a message reader, kept apart from any window: moving between runs of
 * messages with one subject, title and date texts, expiry dates, archive marks and the text to
 * show. Positions are zero-based indexes into a View, and a run means neighbouring messages, not
 * all messages of that subject. Changes to an entry go through MessageList::Edit; the other
 * functions only compute a result from their arguments.
 */
#include "reading/reader_logic.h"

#include <algorithm>
#include <array>

#include "reading/quoting.h"
#include "util/text.h"

namespace qp {
namespace {

constexpr std::size_t kTitleLength = 120;
constexpr std::size_t kTitleFolderColumn = 55;    // text in front of "   FOLDER: "
constexpr std::size_t kTitlePrivateColumn = 100;  // text in front of "   (PRIVATE)"

constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
// February always counts 28 days here.
constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string_view SubjectAt(const View& view, std::size_t at) {
  const EntryPtr e = view.MessageAt(at);
  // A position without an entry counts as an empty subject, so the thread loops need no check of
  // their own.
  return e ? e->Subject.View() : std::string_view();
}

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// `text` cut or padded with blanks to `width` characters.
std::string Fit(std::string_view text, std::size_t width) {
  std::string fitted = CutCharacters(text, width);
  // The cut text has at most `width` characters, so the subtraction cannot wrap.
  fitted.append(width - CharacterCount(fitted), ' ');
  return fitted;
}

}  // namespace

std::string SubjectKey(std::string_view subject) {
  const std::size_t re = subject.find("Re:");
  // Everything up to the first "Re:" goes, wherever it stands: "Fwd: Re: Lunch" gives "LUNCH". The
  // search comes before the upper-casing and so is case-sensitive.
  if (re != std::string_view::npos) subject.remove_prefix(re + 3);
  return UpperCase(Trim(subject));
}

// Gives the first message behind the current run, or the last message of the view when the run
// reaches the end. With keys A A B, position 0 leads to 2; with A A A it also leads to 2, still in
// the same run.
std::size_t NextThread(const View& view, std::size_t position) {
  if (view.empty()) return position;
  const std::string key = SubjectKey(SubjectAt(view, position));
  const std::size_t last = view.size() - 1;
  while (position < last && SubjectKey(SubjectAt(view, position)) == key) ++position;
  return position;
}

// Goes back to the first message of the run before the current one. Subjects are compared as they
// stand, without SubjectKey, so "Lunch" and "Re: Lunch" are separate runs here. With subjects A A
// B B C, position 4 steps to 3, then on to 1, where the subject differs, and the result is 2.
std::size_t PreviousThread(const View& view, std::size_t position) {
  const std::string current(SubjectAt(view, position));
  while (position > 0 && SubjectAt(view, position) == current) --position;
  // Either the current run reaches the start, or the run before it is the single message at 0.
  if (position == 0) return 0;
  const std::string previous(SubjectAt(view, position));
  while (position > 0 && SubjectAt(view, position) == previous) --position;
  // Stopped on a message of another subject, or on the first message of the
  // view, which belongs to the run when its subject is the run's.
  if (position == 0 && SubjectAt(view, 0) == previous) return 0;
  return position + 1;
}

std::size_t DiscardThread(MessageList& list, const View& view, std::size_t position) {
  // The key is taken once, before the loop moves on. Messages of the thread in front of `position`
  // are not touched.
  const std::string key = SubjectKey(SubjectAt(view, position));
  do {
    if (const EntryPtr e = view.MessageAt(position)) {
      list.Edit(*e, [](MessageEntry& m) { m.ArchiveOption = kArchiveDiscard; });
    }
    ++position;
  } while (position < view.size() && SubjectKey(SubjectAt(view, position)) == key);
  // The first position behind the run, which equals view.size() when the run reaches the end;
  // callers must allow for that.
  return position;
}

std::string DayText(PackedDate date) {
  const DateTimeParts p = UnpackDate(date);
  // The range check also guards the array index.
  const std::string month = p.month >= 1 && p.month <= 12
                                ? std::string(kMonthNames[static_cast<std::size_t>(p.month - 1)])
                                : IntToText(p.month);  // a damaged date shows its number
  return month + " " + IntToText(p.day) + " " + IntToText(p.year);
}

std::string DateText(PackedDate date) {
  const DateTimeParts p = UnpackDate(date);
  return DayText(date) + "  " + TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" +
         TwoDigits(p.second);
}

std::string TitleLine(const TitleParts& parts) {
  // Appended, not a literal in front of a temporary: GCC 12 at -O3 takes
  // that for an overlapping copy (-Wrestrict).
  std::string number = "#";
  number += IntToText(parts.message_number);
  // Fields of 10 and 9 characters put the conference number at column 19, counted from 0.
  std::string line = Fit(number, 10);
  line += Fit(parts.bbs_id, 9);
  line += IntToText(parts.conference_number) + ":   " + parts.conference_name;
  if (parts.folder_number != 0) {
    // The text in front is cut or padded to 55, so a long conference name gives way and the
    // description starts at column 66.
    line = Fit(line, kTitleFolderColumn) + "   FOLDER: " + parts.folder_description;
  }
  // 100 characters plus the 12 of the mark make 112, so the final cut to 120 never takes any of
  // it. A folder description keeps at most 34 characters in front of it.
  if (parts.is_private) line = Fit(line, kTitlePrivateColumn) + "   (PRIVATE)";
  return Fit(line, kTitleLength);
}

std::string ReaderTitle(const TitleParts& parts, std::size_t position, std::size_t count) {
  std::string line = TitleLine(parts);
  // Takes off the padding from TitleLine, so that the position follows the text directly. The line
  // begins with "#", so something is always left.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "   " + IntToText(static_cast<long long>(position + 1)) + "/" +
         IntToText(static_cast<long long>(count));
}

PackedDate DefaultExpiryDate(const DateTimeParts& now) {
  DateTimeParts expiry = now;
  expiry.day += 7;
  // The clamp keeps the index within the table when the month is damaged.
  const int length = kMonthLengths[static_cast<std::size_t>(std::clamp(now.month, 1, 12) - 1)];
  // Seven days cross at most one month end: 28 December becomes 35, less 31 is 4 January of the
  // next year, and 25 February becomes 4 March.
  if (expiry.day > length) {
    expiry.day -= length;
    if (++expiry.month > 12) {
      expiry.month = 1;
      ++expiry.year;
    }
  }
  return PackDate(expiry);
}

std::vector<int> ExpiryYears(int this_year, int expiry_year) {
  // The range is stretched to hold the present expiry year, so a list can always show it selected:
  // 2026 with 2024 gives 2024 to 2036, and with 2040 gives 2026 to 2040.
  const int first = std::min(this_year, expiry_year);
  const int last = std::max(this_year + 10, expiry_year);
  std::vector<int> years;
  for (int y = first; y <= last; ++y) years.push_back(y);
  return years;
}

PackedDate WithExpiryDay(PackedDate expiry, int day, int month, int year) {
  DateTimeParts p = UnpackDate(expiry);
  p.day = day;
  p.month = month;
  p.year = year;
  // The seconds are stored halved; keep the stored time bits as they are.
  return (PackDate(p) & 0xFFFF0000u) | (expiry & 0xFFFFu);
}

std::uint16_t ArchiveOptionOnLeaving(std::uint16_t checked, std::uint16_t current,
                                     std::uint8_t conference_default) {
  // The first option that is set wins: the one checked, the message's current one, the
  // conference's default, and at last kArchiveExpire. The result is therefore never kArchiveNone.
  if (checked != kArchiveNone) return checked;
  if (current != kArchiveNone) return current;
  return conference_default != 0 ? std::uint16_t{conference_default}
                                 : static_cast<std::uint16_t>(kArchiveExpire);
}

bool MarkShownAsRead(MessageList& list, MessageEntry& entry) {
  // A message already read keeps its first read date. True is returned only when the entry was
  // changed.
  if (entry.ReadDate != 0 || entry.IsOutgoing() || entry.IsChronicle()) return false;
  const PackedDate now = PackDate(CurrentClock().Now());
  list.Edit(entry, [&](MessageEntry& m) { m.ReadDate = now; });
  return true;
}

std::string_view ArchiveMarkLetter(std::uint16_t option) {
  switch (option) {
    case kArchiveDiscard:
      return "D";
    case kArchiveKeep:
      return "K";
    case kArchiveExpire:
      return "E";
    default:
      return "";
  }
}

std::string ShownMessageText(const std::vector<std::string>& lines, TextOrigin board_origin) {
  constexpr std::size_t kShownLineLength = 254;  // with its line feed, 255
  // A QWK text is shown in UTF-8 when it was written in it, else in code page 437.
  const TextOrigin origin = OriginOfText(board_origin, lines);
  std::string text;
  for (const std::string& line : lines) {
    // Cut after the conversion, because the limit counts shown characters and the conversion can
    // change the number of bytes.
    text += CutCharacters(DisplayText(line, origin), kShownLineLength);
    text += '\n';
  }
  return text;
}

}  // namespace qp
