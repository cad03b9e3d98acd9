// Quoting: what the reader and the reply editor share to carry text from a
// message into a reply.
//
// - QuoteBuffer collects quoted lines between reading and writing: the
//   reader appends (Ctrl+Q the whole message, Alt+Q the selection), the reply
//   editor takes them all.
// - The quote prefix is the author's initials and ">" ("John Q Public"
//   gives "JQP>"), at most 5 characters.
// - %-substitution fills a quote header line with the quoted message's
//   fields ("%FROM% wrote on %D%:").
//
//   qp::QuoteBuffer quotes;                       // one for the whole program
//   quotes.QuoteSelection("John Q Public", "first\nsecond");
//   // quotes.lines() == {"JQP>first", "JQP>second"}
//   std::vector<std::string> lines = quotes.TakeLines();   // the editor
//   std::string h = qp::SubstitutePercent("%F% wrote:", fields, qp::CurrentClock().Now());
//
// Texts here are the text as the user sees it (UTF-8, see display_text.h);
// every length counts characters, never half of one. The buffer belongs to
// the window thread: no lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/packed_date.h"

namespace qp {

inline constexpr std::size_t kQuotePrefixLength = 5;  // the prefix's field
// A quoted line, prefix included, is at most this long (a reply's line) ...
inline constexpr std::size_t kQuotedLineLength = 76;
// ... and a longer one is broken at the last blank among this many.
inline constexpr std::size_t kQuotedBreakWithin = 75;
inline constexpr std::size_t kQuoteLineLength = 255;  // any line of text

// The longest start of `utf8` of at most `characters` characters.
std::string CutCharacters(std::string_view utf8, std::size_t characters);

// The first character of the name and the first character after each blank.
// Two blanks in a row give a blank among the initials; a name that ends in a
// blank adds nothing for it, and an empty name has no initials.
std::string Initials(std::string_view name);

// Initials + ">", cut to kQuotePrefixLength characters (so a name of five or
// more words loses the ">"). An empty name gives ">".
std::string QuotePrefix(std::string_view name);

// A control line of a message's text that is not part of what its author
// wrote: one beginning "@MSGID:", "@REPLY:", "@TZ:" or "@VIA:", or byte 1.
bool IsKludgeLine(std::string_view line);

// Every quoted line carries the prefix, directly before the text (no blank
// between), and is at most kQuotedLineLength characters long: a longer line
// is broken at the last blank among its first kQuotedBreakWithin characters
// (a word longer than that is cut), and each piece gets the prefix. Nothing
// of the text is lost. Kludge lines are never quoted.
// What the reader tells the user after quoting: `added` lines quoted now,
// `in_all` in the buffer with them ("Quoted 12 lines for your reply",
// "Quoted 1 line for your reply (20 in all)", "Nothing to quote.").
std::string QuotedNote(std::size_t added, std::size_t in_all);

class QuoteBuffer {
 public:
  // Sets the prefix from `author`, then quotes every line.
  void QuoteWholeMessage(std::string_view author, const std::vector<std::string>& lines);
  // Sets the prefix from `author`, splits `selected` at line feeds (carriage
  // returns dropped) and quotes every piece; the piece behind the last line
  // feed too, also when it is empty (it gives the bare prefix).
  void QuoteSelection(std::string_view author, std::string_view selected);

  // Every line, in order; the buffer is empty afterwards. The prefix stays.
  std::vector<std::string> TakeLines();

  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& prefix() const { return prefix_; }
  bool empty() const { return lines_.empty(); }

 private:
  void Quote(std::string_view line);

  std::vector<std::string> lines_;
  std::string prefix_;  // set by the last quoting
};

// The fields of the quoted message that %-variables name.
struct QuoteFields {
  std::string from{};
  std::string to{};
  std::string subject{};
  std::string conference{};  // the conference's name, blanks trimmed
};

// Replaces each %-variable of `text`. A "%" starts a variable whose first
// character (any case) chooses the value: F from, T to, S subject, C
// conference, D today as MM/DD/YY, X the time as HH:MM; any other character
// gives nothing. The variable's name runs to the next "%" (which ends it)
// or, when there is none, is that one character. Inserted values are not
// scanned again. The result is cut to kQuoteLineLength characters.
std::string SubstitutePercent(std::string_view text, const QuoteFields& fields,
                              const DateTimeParts& now);

}  // namespace qp
