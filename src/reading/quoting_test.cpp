/*
 * Checks the rules of quoting through tables of inputs and exact expected results. Most quoting
 * tests use "John Q Public", whose prefix "JQP>" takes 4 of the 76 characters and leaves 72 for
 * text; the expected lengths of the pieces follow from that. Kludge lines, selections, taking the
 * lines, %-variables and the note to the user are covered in turn, with a new buffer for each case
 * so that no lines carry over.
 */
#include "reading/quoting.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using Lines = std::vector<std::string>;

// Six initials and ">" make 7 characters, and the cut to 5 takes the ">" with the sixth initial.
// "JÖ>" has 3 characters in 4 bytes, so counting bytes would measure it wrongly.
TEST(QuotingTest, PrefixIsTheInitialsAndAnArrowInFiveCharacters) {
  struct Case {
    const char* name;
    const char* initials;
    const char* prefix;
  } cases[] = {
      {"John Q Public", "JQP", "JQP>"},
      {"Sysop", "S", "S>"},
      {"A B C D E F", "ABCDEF", "ABCDE"},  // six words: five initials, no ">"
      {"Anna Beth Carl Dora", "ABCD", "ABCD>"},
      {"Two  Blanks", "T B", "T B>"},  // a blank among the initials
      {"Trailing ", "T", "T>"},        // a last blank adds nothing
      {"", "", ">"},
      {"Jürgen Öhm", "JÖ", "JÖ>"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Initials(c.name), c.initials);
    EXPECT_EQ(QuotePrefix(c.name), c.prefix);
  }
}

TEST(QuotingTest, WholeMessageFollowsThePrefixDirectly) {
  QuoteBuffer quotes;
  // The empty line in the middle is quoted as well and gives the prefix alone.
  quotes.QuoteWholeMessage("John Q Public", {"Hello there,", "", "bye"});
  EXPECT_EQ(quotes.lines(), (Lines{"JQP>Hello there,", "JQP>", "JQP>bye"}));
  EXPECT_EQ(quotes.prefix(), "JQP>");
  // A second quote appends; the prefix is the last author's.
  quotes.QuoteWholeMessage("Sysop", {"ok"});
  // Only new lines get the new prefix; those quoted earlier keep theirs as part of their text.
  EXPECT_EQ(quotes.lines().back(), "S>ok");
  EXPECT_EQ(quotes.prefix(), "S>");
}

TEST(QuotingTest, EveryQuotedLineCarriesThePrefixAndNoKludgeIsQuoted) {
  // A quoted line longer than a reply's line was wrapped by the editor, and
  // its continuation lost the prefix; kludge lines were quoted as text.
  const std::string words =
      "The quick brown fox jumps over the lazy dog and keeps on running "
      "through the whole field until the sun goes down at last.";
  struct Case {
    const char* name;
    Lines message;
    Lines quoted;
  } cases[] = {
      {"a long line is broken at a blank, each piece prefixed",
       {words},
       {"JQP>The quick brown fox jumps over the lazy dog and keeps on running",
        "JQP>through the whole field until the sun goes down at last."}},
      {"a word longer than a line is cut, nothing lost",
       {std::string(300, 'x')},
       {"JQP>" + std::string(72, 'x'), "JQP>" + std::string(72, 'x'), "JQP>" + std::string(72, 'x'),
        "JQP>" + std::string(72, 'x'), "JQP>" + std::string(12, 'x')}},
      {"characters count, not bytes: no character is split",
       {std::string(40, 'a') + " " + "\u00FC\u00FC\u00FC\u00FC\u00FC" + " " + std::string(40, 'b')},
       {"JQP>" + std::string(40, 'a') + " " + "\u00FC\u00FC\u00FC\u00FC\u00FC",
        "JQP>" + std::string(40, 'b')}},
      {"kludge lines are left out",
       {"@MSGID: 1:2/3 4567abcd", "\x01PID: Editor 1", "@TZ: 0100", "@VIA: somewhere",
        "@REPLY: 1:2/3 1234", "Hello", "Mail me @MSGID: here"},
       {"JQP>Hello", "JQP>Mail me @MSGID: here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuoteBuffer quotes;
    quotes.QuoteWholeMessage("John Q Public", c.message);
    EXPECT_EQ(quotes.lines(), c.quoted);
    // size() counts bytes while the limit counts characters, so 10 bytes are allowed on top for
    // characters longer than one byte.
    for (const std::string& line : quotes.lines()) EXPECT_LE(line.size(), 76u + 10u);
  }
}

// A line feed ends a piece and the rest is always quoted, so three line feeds give four lines. The
// 80 y become 72 and 8, both with the prefix.
TEST(QuotingTest, SelectionIsSplitAtLineFeeds) {
  struct Case {
    const char* name;
    std::string selected;
    Lines lines;
  } cases[] = {
      {"three lines ending in a line feed give four, the last the bare prefix",
       "one\ntwo\nthree\n",
       {"JQP>one", "JQP>two", "JQP>three", "JQP>"}},
      {"carriage returns are dropped", "one\r\ntwo", {"JQP>one", "JQP>two"}},
      {"a piece longer than a line goes on in a line of its own, prefixed",
       std::string(80, 'y'),
       {"JQP>" + std::string(72, 'y'), "JQP>yyyyyyyy"}},
      {"a kludge line of the selection is left out", "@MSGID: 1 2\nText", {"JQP>Text"}},
      {"no line feed: one piece", "word", {"JQP>word"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuoteBuffer quotes;
    quotes.QuoteSelection("John Q Public", c.selected);
    EXPECT_EQ(quotes.lines(), c.lines);
  }
}

TEST(QuotingTest, TakingEmptiesTheBufferAndKeepsThePrefix) {
  QuoteBuffer quotes;
  quotes.QuoteSelection("John Q Public", "a\nb");
  // The lines come out in the order quoted; the checks below show that taking them leaves the
  // buffer empty but the prefix in place.
  EXPECT_EQ(quotes.TakeLines(), (Lines{"JQP>a", "JQP>b"}));
  EXPECT_TRUE(quotes.empty());
  EXPECT_EQ(quotes.prefix(), "JQP>");
}

TEST(QuotingTest, PercentSubstitution) {
  // The author's name holds a "%" so that a second scan of inserted values would show: it would
  // swallow " Sure". The blanks around the conference must be trimmed.
  const QuoteFields fields{
      .from = "Ann 100% Sure", .to = "Bob", .subject = "Lunch", .conference = "  Chat  "};
  // A month, day, hour and minute of one digit each, to show the leading zeros in "03/07/26" and
  // "09:05".
  const DateTimeParts now{2026, 3, 7, 9, 5, 0};
  struct Case {
    const char* name;
    // In "%T wrote on %D, hi" the "%" before D closes the first variable, so D is left as plain
    // text and no date appears.
    const char* text;
    const char* result;
  } cases[] = {
      {"every variable", "%FROM% to %TO% on %SUBJ% in %CONF% at %D% %X%",
       "Ann 100% Sure to Bob on Lunch in Chat at 03/07/26 09:05"},
      {"letters after the first are not looked at; any case", "%fred% %Tom%", "Ann 100% Sure Bob"},
      {"a value holding % is inserted unchanged", "[%F%]", "[Ann 100% Sure]"},
      {"an unknown letter leaves no trace", "a%Q%b", "ab"},
      {"a lone % removes itself and the character behind it", "50%z off", "50 off"},
      {"% at the very end", "end%", "end"},
      {"%% removes both", "a%%b", "ab"},
      {"a variable without its closing % runs to the next %", "%T wrote on %D, hi", "BobD, hi"},
      {"no variable", "plain text", "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubstitutePercent(c.text, fields, now), c.result);
  }
  // The result is cut to 255 characters.
  const QuoteFields longer{.from = std::string(200, 'f')};
  EXPECT_EQ(SubstitutePercent("%F%%F%", longer, now), std::string(255, 'f'));
}

TEST(QuotingTest, TheNoteSaysHowManyLinesWereQuoted) {
  struct Case {
    // The total is shown only when it exceeds the lines just added, and with nothing added it is
    // not mentioned even if the buffer holds 5.
    std::size_t added;
    std::size_t in_all;
    const char* note;
  } cases[] = {
      {12, 12, "Quoted 12 lines for your reply"},
      {1, 1, "Quoted 1 line for your reply"},
      {1, 20, "Quoted 1 line for your reply (20 in all)"},
      {0, 5, "Nothing to quote."},
  };
  for (const Case& c : cases) EXPECT_EQ(QuotedNote(c.added, c.in_all), c.note) << c.added;
}

}  // namespace
}  // namespace qp
