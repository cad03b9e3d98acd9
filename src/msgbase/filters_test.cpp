/*
 * Puts FilterLists through loading filter lines, adding, counting, matching and writing them back.
 * Each test starts from its own empty FilterLists, so nothing carries over from one to the next.
 * What was stored is judged by Count and by the exact text SaveText returns, while the matching
 * tests feed in message headers or text lines. The last test takes the same data through a file in
 * a temporary directory.
 */
#include "msgbase/filters.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

MessageEntry Entry(std::string_view from, std::string_view to, std::string_view subject) {
  MessageEntry e = MakeEntry(1, 2, 3);
  e.FromName = from;
  e.ToName = to;
  e.Subject = subject;
  return e;
}

TEST(FilterLists, ReadsKeyWordsInAnyCaseAndTrimsTexts) {
  FilterLists f;
  // Seven lines leave four filters. The last line equals the second only once the blanks around
  // "make money" are trimmed.
  f.LoadText(
      "from spammer\r\n"
      "SuBjEcT  make money  \r\n"
      "to   The Sysop\n"  // LF alone
      "TEXT buy now\r\n"
      "nonsense line\r\n"         // unknown key word
      "FROM\r\n"                  // no blank
      "subject make money\r\n");  // duplicate
  EXPECT_EQ(f.Count(FilterKind::kSender), 1u);
  EXPECT_EQ(f.Count(FilterKind::kRecipient), 1u);
  EXPECT_EQ(f.Count(FilterKind::kSubject), 1u);
  EXPECT_EQ(f.Count(FilterKind::kText), 1u);
  // The output goes by kind (from, to, subject, text), not by the order of loading, with the key
  // word in lower case and CR LF even for the line that came with LF alone.
  EXPECT_EQ(f.SaveText(), "from spammer\r\nto The Sysop\r\nsubject make money\r\ntext buy now\r\n");
}

TEST(FilterLists, LongLineKeepsItsFirst255Characters) {
  FilterLists f;
  f.LoadText("text " + std::string(300, 'a') + "\r\n");
  // The limit counts the whole line, key word included: "text " takes 5 of the 255 characters,
  // which leaves 250.
  EXPECT_EQ(f.SaveText(), "text " + std::string(250, 'a') + "\r\n");
}

TEST(FilterLists, DuplicatesAreExactAndCaseSensitive) {
  FilterLists f;
  EXPECT_TRUE(f.Add(FilterKind::kSubject, "Hello"));
  EXPECT_FALSE(f.Add(FilterKind::kSubject, "Hello"));
  EXPECT_TRUE(f.Add(FilterKind::kSubject, "HELLO"));
  EXPECT_EQ(f.Count(FilterKind::kSubject), 2u);
  // Sorted in byte order when written.
  EXPECT_EQ(f.SaveText(), "subject HELLO\r\nsubject Hello\r\n");
}

TEST(FilterLists, HeaderMatchTable) {
  FilterLists f;
  f.Add(FilterKind::kSender, "spammer");
  f.Add(FilterKind::kRecipient, "nobody");
  f.Add(FilterKind::kSubject, "free");
  struct Case {
    const char* name;
    MessageEntry entry;
    bool match;
  };
  const Case cases[] = {
      {"sender in other case, inside a longer name", Entry("Big SPAMMER Inc", "me", "hi"), true},
      {"recipient", Entry("a", "Dear Nobody", "hi"), true},
      {"subject", Entry("a", "b", "Get it FREE"), true},
      {"sender text in the subject only", Entry("a", "b", "spammer"), false},
      {"none", Entry("a", "b", "c"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.HeaderFilterMatch(c.entry), c.match) << c.name;
    // With no text lines given, a match can only come from the header.
    EXPECT_EQ(f.Matches(c.entry, {}), c.match) << c.name;
  }
}

TEST(FilterLists, TextMatchLooksAtSingleLines) {
  FilterLists f;
  EXPECT_FALSE(f.TextFilterMatch({"anything"}));
  f.Add(FilterKind::kText, "buy now");
  EXPECT_TRUE(f.TextFilterMatch({"first", "please BUY NOW!"}));
  // The words of the filter fall on two lines, and lines are not joined for the search.
  EXPECT_FALSE(f.TextFilterMatch({"please buy", "now"}));
  // A filter made from a selection over two lines holds the line break.
  f.Add(FilterKind::kText, "line one\nline two");
  EXPECT_FALSE(f.TextFilterMatch({"line one", "line two"}));
  // Nothing in this header matches, so the result rests on the text filter alone.
  EXPECT_TRUE(f.Matches(Entry("a", "b", "c"), {"x", "buy now"}));
}

TEST(FilterLists, EmptyFilterNeverMatches) {
  FilterLists f;
  // An empty string is found in every string, so a plain substring search would match every
  // message here.
  f.Add(FilterKind::kSender, "");
  f.Add(FilterKind::kText, "");
  EXPECT_FALSE(f.HeaderFilterMatch(Entry("a", "b", "c")));
  EXPECT_FALSE(f.TextFilterMatch({"x", ""}));
}

TEST(FilterLists, LoadAndSaveThroughTheFile) {
  testing::TempDir dir;
  FilterLists f;
  f.Load(dir.path());  // no file: empty lists
  EXPECT_EQ(f.Count(FilterKind::kSender), 0u);
  EXPECT_TRUE(f.Save(dir.path()).ok());
  EXPECT_TRUE(testing::ReadAll(dir / kFiltersFile).empty());

  testing::WriteAll(dir / kFiltersFile, "from a\r\ntext b\r\n");
  f.Load(dir.path());
  f.Add(FilterKind::kRecipient, "c");
  EXPECT_TRUE(f.Save(dir.path()).ok());
  const auto bytes = testing::ReadAll(dir / kFiltersFile);
  // The filter added after the load is written between the two loaded ones, because the kinds have
  // a fixed order.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "from a\r\nto c\r\ntext b\r\n");
}

}  // namespace
}  // namespace qp
