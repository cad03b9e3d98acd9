#include "msgbase/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "testing/recording_notifier.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ScopedClock;
using testing::TempDir;

TEST(SearchTermsTest, SplitAtSemicolonsUntilAnEmptyTerm) {
  struct Case {
    const char* query;
    std::vector<std::string> terms;
  };
  const Case cases[] = {
      {"modem", {"MODEM"}},
      {"modem;Fax", {"MODEM", "FAX"}},
      {"modem;;fax", {"MODEM"}},
      {";modem", {}},
      {"", {}},
      {"modem;", {"MODEM"}},
      {"two words; x", {"TWO WORDS", " X"}},
      {"caf\xe9", {"CAF\xe9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchTerms(c.query), c.terms) << c.query;
}

TEST(SearchTermsTest, CodePage437TermsLeaveOutWhatTheyCannotWrite) {
  EXPECT_EQ(SearchTerms("gr\xC3\xBC;\xE2\x82\xAC;x", SearchTextForm::kCp437),
            (std::vector<std::string>{"GR\x81", "X"}));
  EXPECT_EQ(SearchTerms("gr\xC3\xBC;\xE2\x82\xAC;x"),
            (std::vector<std::string>{"GR\xC3\xBC", "\xE2\x82\xAC", "X"}));
}

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() : base_(dir_.path()) { base_.Create(); }

  std::size_t Store(MessageEntry e, const TextLines& lines) {
    return base_.StoreMessage(list_, std::move(e), lines);
  }

  std::set<std::size_t> Find(std::string_view query, std::uint8_t fields, std::int32_t bbs = 1) {
    SearchRequest request;
    request.query = query;
    request.fields = fields;
    const View v = SearchMessages(base_, list_, registry_, request, bbs, progress_);
    return std::set<std::size_t>(v.positions().begin(), v.positions().end());
  }

  static MessageEntry Entry(std::int32_t number, std::int32_t bbs, std::string_view from,
                            std::string_view to, std::string_view subject) {
    MessageEntry e = MakeEntry(number, 1, bbs);
    e.FromName = from;
    e.ToName = to;
    e.Subject = subject;
    return e;
  }

  ScopedClock clock_{{2024, 5, 10, 12, 0, 0}};
  TempDir dir_;
  MessageBase base_;
  MessageList list_;
  Registry registry_;  // empty: BBS 1 is taken for a QWK board
  testing::RecordingNotifier progress_;
};

TEST_F(SearchTest, FindsTermsInTheChosenFieldsOfTheCurrentBbsOnly) {
  const std::size_t m0 =
      Store(Entry(1, 1, "Alice", "Joe", "Modem trouble"), {"", "the FAX machine"});
  Store(Entry(2, 2, "Alice", "Joe", "modem"), {"modem fax"});  // another BBS
  MessageEntry deleted = Entry(3, 1, "Alice", "Joe", "modem");
  deleted.SetDeleted(true);
  Store(deleted, {"modem fax"});
  MessageEntry expired = Entry(4, 1, "Alice", "Joe", "modem");
  expired.SetArchived(true);
  expired.ArchiveOption = kArchiveExpire;
  expired.ExpiryDate = PackDate({2024, 5, 9, 0, 0, 0});
  const std::size_t m3 = Store(expired, {"modem fax"});
  const std::size_t m4 = Store(Entry(5, 1, "Bob", "alice smith", "Hi"), {"a modem line"});
  Store(Entry(6, 1, "Carl", "Dora", "Split"), {"mo", "dem"});
  // Points at m0's block, which carries other numbers: no text.
  MessageEntry broken = Entry(7, 1, "Eve", "Fred", "Broken");
  broken.TextOffset = list_.At(m0)->TextOffset;
  broken.LineCount = 2;
  broken.TextSize = 16;
  list_.Append(broken);

  struct Case {
    const char* query;
    std::uint8_t fields;
    std::set<std::size_t> expected;
  };
  const Case cases[] = {
      {"modem", kSearchSubject, {m0}},
      {"modem", kSearchText, {m4}},
      {"modem", kSearchSubject | kSearchText, {m0, m4}},
      {"fax", kSearchText, {m0}},
      {"ALICE", kSearchFrom, {m0}},
      {"ALICE", kSearchTo, {m4}},
      {"alice", kSearchFrom | kSearchTo, {m0, m4}},
      {"zzz;fax", kSearchText, {m0}},
      {"zzz;;fax", kSearchText, {}},
      {"modem", 0, {}},
      {"", kSearchFrom | kSearchTo | kSearchSubject | kSearchText, {}},
      {"mode", kSearchText, {m4}},  // "mo" and "dem" lie on two lines
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(c.query, c.fields), c.expected) << c.query << " / " << int(c.fields);
  EXPECT_TRUE(list_.At(m3)->IsDeleted());
}

// An empty first field (an ordinary message without a sender) reached
// memmem with a null pointer: undefined behaviour, caught by UBSan.
TEST_F(SearchTest, EmptyFieldsAreSearched) {
  const std::size_t empty = Store(Entry(1, 1, "", "", ""), {""});
  const std::size_t full = Store(Entry(2, 1, "Ann", "Bob", "Hi"), {"hello"});
  EXPECT_EQ(Find("ann", kSearchFrom | kSearchTo | kSearchSubject | kSearchText),
            std::set<std::size_t>{full});
  EXPECT_EQ(Find("hel", kSearchText), std::set<std::size_t>{full});
  EXPECT_NE(empty, full);
}

// The query is typed as UTF-8 and QWK texts are code page 437, so a word with
// letters beyond ASCII never matched a QWK message. Each board's texts are
// searched in their own code page.
TEST_F(SearchTest, EachBoardIsSearchedInItsOwnCodePage) {
  BbsEntry soup;
  soup.BbsNumber = 2;
  soup.Kind = kKindSoup;
  soup.BbsId = kSoupBbsId;
  registry_.Write([&](BbsTable& boards) { boards.Insert(soup); });
  // "Grüße" and a box-drawing line, as each board stores them.
  const std::size_t qwk = Store(Entry(1, 1, "", "",
                                      "Gr\x81\xE1"
                                      "e"),
                                {"\xC9\xCD\xCD"});
  const std::size_t utf8 = Store(Entry(2, 2, "", "",
                                       "Gr\xC3\xBC\xC3\x9F"
                                       "e"),
                                 {"\xE2\x95\x94\xE2\x95\x90"});
  struct Case {
    const char* name;
    const char* query;  // UTF-8, as typed
    std::uint8_t fields;
    std::int32_t bbs;
    std::set<std::size_t> expected;
  };
  const Case cases[] = {
      {"qwk subject",
       "gr\xC3\xBC\xC3\x9F"
       "e",
       kSearchSubject,
       1,
       {qwk}},
      {"qwk text", "\xE2\x95\x94\xE2\x95\x90", kSearchText, 1, {qwk}},
      {"soup subject",
       "gr\xC3\xBC\xC3\x9F"
       "e",
       kSearchSubject,
       2,
       {utf8}},
      {"soup text", "\xE2\x95\x94\xE2\x95\x90", kSearchText, 2, {utf8}},
      {"not in code page 437, then a term that is",
       "\xE2\x82\xAC;gr\xC3\xBC",
       kSearchSubject,
       1,
       {qwk}},
      {"not in code page 437 alone", "\xE2\x82\xAC", kSearchSubject | kSearchText, 1, {}},
      {"code page 437 bytes typed as Latin-1 are not UTF-8", "gr\xFC", kSearchSubject, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.query, c.fields, c.bbs), c.expected) << c.name;
}

TEST_F(SearchTest, OnlyTheLinesTheEntryCountsAreSearched) {
  // A block holding more lines than the entry says: only LineCount lines
  // count, as the reader shows them.
  MessageEntry e = Entry(1, 1, "", "", "");
  const std::size_t at = Store(e, {"first", "hidden needle"});
  list_.At(at)->LineCount = 1;
  EXPECT_TRUE(Find("needle", kSearchText).empty());
  EXPECT_EQ(Find("FIRST", kSearchText), std::set<std::size_t>{at});
}

TEST_F(SearchTest, ReportsProgressAndStoresTheResultView) {
  for (int i = 0; i < 300; ++i)
    Store(Entry(i + 1, 1, "", "", i % 2 ? "odd" : "even"), {"text " + std::to_string(i)});
  list_.Remove(5);
  ViewRecord record;
  SearchRequest request;
  request.query = "odd";
  request.fields = kSearchSubject | kSearchText;
  request.result = &record;
  RunSearch(base_, list_, registry_, request, 1, progress_);
  ASSERT_NE(record.view, nullptr);
  EXPECT_EQ(record.view->size(), 149u);  // position 5 is gone
  EXPECT_EQ(record.view->key(), SortKey::kSubject);
  const std::vector<int> p = progress_.percents();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end());
  EXPECT_EQ(p.front(), 0);
  EXPECT_EQ(p.back(), 100);
  EXPECT_EQ(progress_.closed(), 1);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

class SearchThreaded : public SearchTest {};

// The search gives its turn back every few hundred texts, so messages are
// stored while it runs, and neither disturbs the other.

TEST_F(SearchThreaded, StoresInterleaveWithALongTextSearch) {
  const std::size_t before = 3 * kSearchMessagesPerTurn;
  for (std::size_t i = 0; i < before; ++i)
    Store(Entry(static_cast<std::int32_t>(i + 1), 1, "", "", ""), {"needle in the text"});
  std::thread importer([&] {
    for (int i = 0; i < 50; ++i) {
      base_.StoreMessage(list_, Entry(10000 + i, 1, "", "", ""), {"late"});
    }
  });
  const std::set<std::size_t> found = Find("NEEDLE", kSearchText);
  importer.join();
  EXPECT_EQ(found.size(), before);
  EXPECT_EQ(list_.Count(), before + 50);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

// A QWK board's texts are code page 437 unless a text is UTF-8: a UTF-8 text
// is searched with the query as typed, each field and text on its own.
TEST_F(SearchTest, QwkTextsInUtf8AreSearchedAsUtf8) {
  const std::size_t cp437 = Store(Entry(1, 1, "Gr\x81n", "", "Plain"), {"\xC9\xCD\xBB", "Gr\x81n"});
  const std::size_t utf8 = Store(Entry(2, 1, "Gr\xC3\xBCn", "", "\xE2\x82\xAC 5"),
                                 {"Price \xE2\x82\xAC 5", "Gr\xC3\xBCn"});
  // A text whose lines are UTF-8 one by one but not together is code page 437.
  const std::size_t mixed = Store(Entry(3, 1, "", "", "x"), {"Gr\xC3\xBCn", "\xC9\xCD\xBB"});
  struct Case {
    const char* name;
    const char* query;
    std::uint8_t fields;
    std::set<std::size_t> expected;
  };
  const Case cases[] = {
      {"u umlaut in the sender", "gr\xC3\xBCn", kSearchFrom, {cp437, utf8}},
      {"u umlaut in the text", "gr\xC3\xBCn", kSearchText, {cp437, utf8}},
      {"euro only in UTF-8", "\xE2\x82\xAC", kSearchSubject | kSearchText, {utf8}},
      {"box drawing stays code page 437", "\xE2\x95\x94\xE2\x95\x90", kSearchText, {cp437, mixed}},
      {"ASCII in all", "gr", kSearchFrom | kSearchText, {cp437, utf8, mixed}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.query, c.fields), c.expected) << c.name;
}

}  // namespace
}  // namespace qp
