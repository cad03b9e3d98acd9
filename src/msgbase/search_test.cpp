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

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() : base_(dir_.path()) { base_.Create(); }

  std::size_t Store(MessageEntry e, const TextLines& lines) {
    base_.StoreMessage(e, lines);
    return list_.Append(std::move(e));
  }

  std::set<std::size_t> Find(std::string_view query, std::uint8_t fields) {
    SearchRequest request;
    request.query = query;
    request.fields = fields;
    const View v = SearchMessages(base_, list_, request, 1, progress_);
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
  testing::RecordingNotifier progress_;
};

TEST_F(SearchTest, FindsTermsInTheChosenFieldsOfTheCurrentBbsOnly) {
  const std::size_t m0 = Store(Entry(1, 1, "Alice", "Joe", "Modem trouble"),
                               {"", "the FAX machine"});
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
  RunSearch(base_, list_, request, 1, progress_);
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
      MessageEntry e = Entry(10000 + i, 1, "", "", "");
      base_.StoreMessage(e, {"late"});
      list_.Append(std::move(e));
    }
  });
  const std::set<std::size_t> found = Find("NEEDLE", kSearchText);
  importer.join();
  EXPECT_EQ(found.size(), before);
  EXPECT_EQ(list_.Count(), before + 50);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

}  // namespace
}  // namespace qp
