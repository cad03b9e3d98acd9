/*
 * Checks how quoted text gets its author prefix, how a quote buffer collects and hands over lines,
 * and how percent variables in a text are replaced. Most tests run a table of cases, each named in
 * the trace so that a failure tells which row broke. The length limits are tested with inputs just
 * long enough to be cut.
 */
#include "ui/quoting.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using Lines = std::vector<std::string>;

// The arrow is added first and the whole then cut to five characters, so four initials still keep
// their arrow and six lose it together with the last initial.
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
  quotes.QuoteWholeMessage("John Q Public", {"Hello there,", "", "bye"});
  EXPECT_EQ(quotes.lines(), (Lines{"JQP>Hello there,", "JQP>", "JQP>bye"}));
  EXPECT_EQ(quotes.prefix(), "JQP>");
  // A second quote appends; the prefix is the last author's.
  quotes.QuoteWholeMessage("Sysop", {"ok"});
  EXPECT_EQ(quotes.lines().back(), "S>ok");
  EXPECT_EQ(quotes.prefix(), "S>");
  // A line that would pass 255 characters is cut.
  QuoteBuffer long_line;
  // The prefix counts towards the limit: 2 characters of "S>" and 253 of the 255 x make 255.
  long_line.QuoteWholeMessage("Sysop", {std::string(255, 'x')});
  EXPECT_EQ(long_line.lines(), (Lines{"S>" + std::string(253, 'x')}));
}

// A selection has a tighter limit than a whole message: 4 characters of prefix and 72 of the 80 y
// make 76, and the rest is dropped instead of starting another line.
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
      {"a piece is cut to 76 with its prefix",
       std::string(80, 'y'),
       {"JQP>" + std::string(72, 'y')}},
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
  EXPECT_EQ(quotes.TakeLines(), (Lines{"JQP>a", "JQP>b"}));
  EXPECT_TRUE(quotes.empty());
  EXPECT_EQ(quotes.prefix(), "JQP>");
}

TEST(QuotingTest, PercentSubstitution) {
  // The percent sign in the author's name shows that inserted values are not searched for
  // variables again, and the blanks around the conference name that they are trimmed.
  const QuoteFields fields{
      .from = "Ann 100% Sure", .to = "Bob", .subject = "Lunch", .conference = "  Chat  "};
  const DateTimeParts now{2026, 3, 7, 9, 5, 0};
  struct Case {
    const char* name;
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
  // Two values of 200 characters would make 400, so the cut leaves 55 of the second.
  EXPECT_EQ(SubstitutePercent("%F%%F%", longer, now), std::string(255, 'f'));
}

}  // namespace
}  // namespace qp
