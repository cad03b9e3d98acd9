/*
 * Turns message text into prefixed reply lines and fills in quote header lines. An author's name
 * becomes initials plus ">", stored in the buffer before Quote runs, because Quote measures its
 * room from it. Both quoting methods feed Quote one line at a time; it drops kludge lines, breaks
 * long ones and appends to the buffer, which grows until TakeLines empties it. Lengths are counted
 * by stepping from one UTF-8 character start to the next, so no cut falls inside a character.
 */
#include "reading/quoting.h"

#include <string>

#include "util/text.h"

namespace qp {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte length of the character that starts at `at`.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  // The byte at `at` counts whatever it is, so the result is at least 1 and a loop that steps by
  // it ends even on stray continuation bytes.
  std::size_t end = at + 1;
  while (end < text.size() && IsContinuation(text[end])) ++end;
  return end - at;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) ++n;
  return n;
}

std::string_view FirstCharacter(std::string_view text) {
  return text.empty() ? text : text.substr(0, CharacterLength(text, 0));
}

}  // namespace

std::string CutCharacters(std::string_view utf8, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < characters && at < utf8.size(); ++n) {
    at += CharacterLength(utf8, at);
  }
  return std::string(utf8.substr(0, at));
}

std::string Initials(std::string_view name) {
  std::string initials(FirstCharacter(name));
  std::string_view rest = name;
  for (std::size_t blank = rest.find(' '); blank != std::string_view::npos;
       blank = rest.find(' ')) {
    // In "Two  Blanks" the first blank leaves " Blanks", which adds a blank, and the second leaves
    // "Blanks", which adds B: "T B".
    rest.remove_prefix(blank + 1);
    initials += FirstCharacter(rest);
  }
  return initials;
}

std::string QuotePrefix(std::string_view name) {
  return CutCharacters(Initials(name) + ">", kQuotePrefixLength);
}

bool IsKludgeLine(std::string_view line) {
  if (!line.empty() && line.front() == '\x01') return true;
  for (std::string_view kludge : {"@MSGID:", "@REPLY:", "@TZ:", "@VIA:"}) {
    if (line.starts_with(kludge)) return true;
  }
  return false;
}

void QuoteBuffer::Quote(std::string_view line) {
  // Tested on the whole line before any break, so a later piece that happens to begin with "@TZ:"
  // is still quoted.
  if (IsKludgeLine(line)) return;
  // Where each character of the line starts, and where the line ends.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < line.size(); at += CharacterLength(line, at)) starts.push_back(at);
  const std::size_t prefix = CharacterCount(prefix_);
  // The prefix has at most 5 characters, so neither subtraction can wrap. "JQP>" leaves a room of
  // 72 and a break_within of 71.
  const std::size_t room = kQuotedLineLength - prefix;
  const std::size_t break_within = kQuotedBreakWithin - prefix;
  std::size_t first = 0;  // the first character not yet quoted
  for (;;) {
    const std::size_t left = starts.size() - first;
    if (left <= room) break;
    // The last blank among the first `break_within` characters; the text
    // behind it starts the next quoted line.
    std::size_t blank = first + break_within;
    while (blank > first && line[starts[blank - 1]] != ' ') --blank;
    std::size_t end = 0, next = 0;
    // A blank in first place would give an empty piece, so that case is cut like a long word.
    // Otherwise the blank at the break goes into neither piece.
    if (blank > first + 1) {
      end = blank - 1;
      next = blank;
    } else {
      end = first + room;  // a word longer than a line: cut it
      next = end;
    }
    lines_.push_back(prefix_ +
                     std::string(line.substr(starts[first], starts[end] - starts[first])));
    first = next;
  }
  // Only an empty line has no start left here; it gives the bare prefix.
  const std::size_t from = first < starts.size() ? starts[first] : line.size();
  lines_.push_back(prefix_ + std::string(line.substr(from)));
}

void QuoteBuffer::QuoteWholeMessage(std::string_view author,
                                    const std::vector<std::string>& lines) {
  prefix_ = QuotePrefix(author);
  for (const std::string& line : lines) Quote(line);
}

void QuoteBuffer::QuoteSelection(std::string_view author, std::string_view selected) {
  prefix_ = QuotePrefix(author);
  std::string piece;
  for (char c : selected) {
    if (c == '\r') continue;
    if (c == '\n') {
      Quote(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  Quote(piece);
}

std::vector<std::string> QuoteBuffer::TakeLines() {
  std::vector<std::string> taken;
  taken.swap(lines_);
  return taken;
}

std::string SubstitutePercent(std::string_view text, const QuoteFields& fields,
                              const DateTimeParts& now) {
  std::string produced;
  std::string_view rest = text;
  for (std::size_t percent = rest.find('%'); percent != std::string_view::npos;
       percent = rest.find('%')) {
    produced += rest.substr(0, percent);
    const std::string_view name = rest.substr(percent + 1);
    const std::size_t closing = name.find('%');
    // Without a closing "%" only one character is taken as the name and the rest stays text: "50%z
    // off" gives "50 off".
    const std::string_view after =
        closing != std::string_view::npos ? name.substr(closing + 1) : Right(name, 1);
    // front() needs a character, so a "%" at the very end is read as a zero byte and adds nothing.
    switch (name.empty() ? '\0' : UpperChar(name.front())) {
      case 'F':
        produced += fields.from;
        break;
      case 'T':
        produced += fields.to;
        break;
      case 'S':
        produced += fields.subject;
        break;
      case 'C':
        produced += Trim(fields.conference);
        break;
      case 'D':
        produced += ShortDate(now);
        break;
      case 'X':
        produced += ShortTime(now);
        break;
      default:
        break;  // an unknown variable leaves no trace
    }
    // Only the untouched input is searched further, which keeps a "%" inside an inserted value as
    // plain text.
    rest = after;
  }
  produced += rest;
  return CutCharacters(produced, kQuoteLineLength);
}

std::string QuotedNote(std::size_t added, std::size_t in_all) {
  if (added == 0) return "Nothing to quote.";
  std::string note = "Quoted " + std::to_string(added) + (added == 1 ? " line" : " lines");
  note += " for your reply";
  if (in_all > added) note += " (" + std::to_string(in_all) + " in all)";
  return note;
}

}  // namespace qp
