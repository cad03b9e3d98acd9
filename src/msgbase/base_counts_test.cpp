/*
 * Checks the counts against the views, against counts of partial ranges, and against a list that
 * grows during counting. The fixture supplies two registered boards and a generator of random
 * messages, whose fixed seeds repeat the same sequence in each run. The first two tests fill the
 * list before counting; the third appends from a second thread and checks the running sum after
 * each step.
 */
#include "msgbase/base_counts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "msgbase/view.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ScopedClock;

// A base of random messages on boards 1 and 2 (registered) and 9 (not),
// with every flag, read mark and addressee the counts tell apart.
class BaseCountsTest : public ::testing::Test {
 protected:
  BaseCountsTest() {
    registry_.Write([&](BbsTable& boards) {
      for (auto [number, user] : {std::pair{1, "Joe User"}, std::pair{2, "Ann"}}) {
        BbsEntry b;
        b.BbsNumber = number;
        b.UserName = user;
        boards.Insert(std::move(b));
      }
    });
    config_.EmailAddress = "joe@example.com";
  }

  MessageEntry Random(std::mt19937& rng) {
    static constexpr std::int32_t kBoards[] = {1, 2, 9, 0};
    // The addressees include near misses and odd forms: blanks only, a name with a trailing blank,
    // and the e-mail address inside a longer text.
    static constexpr const char* kTo[] = {"Joe User",           "Ann",      "All", "  ",
                                          "to joe@example.com", "Joe User "};
    MessageEntry e = MakeEntry(static_cast<std::int32_t>(rng() % 1000),
                               static_cast<std::int32_t>(rng() % 4), kBoards[rng() % 4]);
    e.ToName = kTo[rng() % 6];
    // Bits 4 and 7 are outside the mask and stay clear. Each other bit is set with a chance of 1/2
    // times 3/4, or 3/8, so messages with few flags are common enough to fill the Recent counts.
    e.SetFlags(static_cast<std::uint16_t>(rng() & 0x6F & (rng() | rng())));
    // Folder numbers run from 1 to 3, the same range the folder check at the end of the first test
    // walks.
    if (e.IsInFolder()) e.FolderNumber = static_cast<std::int32_t>(1 + rng() % 3);
    if (rng() % 2) e.ReadDate = e.Date;
    return e;
  }

  CountRules Rules() const {
    return CountRulesOf(registry_.Snapshot(), config_.EmailAddress.View());
  }

  ScopedClock clock_{{2024, 5, 10, 12, 0, 0}};
  MessageList list_;
  Registry registry_;
  ConfigRecord config_;
};

// What a view of each kind lists, counted through the views themselves.
TEST_F(BaseCountsTest, EveryCountIsWhatTheViewsList) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) list_.Append(Random(rng));
  // The count is taken before any view is built, since building a view may delete expired messages
  // and so change the list.
  const BaseCounts counts = CountMessages(list_, Rules());
  EXPECT_EQ(counts.counted_to, list_.Count());

  std::int32_t all_personal = 0;
  for (std::int32_t bbs : {1, 2, 9}) {
    SCOPED_TRACE(bbs);
    const auto board = counts.boards.find(bbs);
    ASSERT_NE(board, counts.boards.end());
    MessageCounts totals;
    for (std::int32_t conference = 0; conference < 4; ++conference) {
      const View recent =
          BuildConferenceView(ViewKind::kRecent, list_, registry_, config_, conference, bbs);
      const View personal =
          BuildConferenceView(ViewKind::kPersonal, list_, registry_, config_, conference, bbs);
      auto unread = [](const View& v) {
        std::int32_t n = 0;
        for (std::size_t i = 0; i < v.size(); ++i) n += v.MessageAt(i)->ReadDate == 0 ? 1 : 0;
        return n;
      };
      const MessageCounts want{static_cast<std::int32_t>(recent.size()), unread(recent),
                               static_cast<std::int32_t>(personal.size()), unread(personal)};
      const auto got = board->second.conferences.find(conference);
      // CountMessages makes a conference entry only for a Recent or Personal message, so a
      // conference with both views empty must be absent, not present with zeros.
      if (want == MessageCounts{}) {
        EXPECT_EQ(got, board->second.conferences.end()) << conference;
        continue;
      }
      ASSERT_NE(got, board->second.conferences.end()) << conference;
      EXPECT_EQ(got->second, want) << conference;
      totals.Add(want);
    }
    EXPECT_EQ(board->second.totals, totals);
    all_personal += totals.personal;
    const View outgoing =
        BuildConferenceView(ViewKind::kOutgoing, list_, registry_, config_, 0, bbs);
    std::int32_t outgoing_count = 0;
    // BoardCounts keeps one outgoing number per board, so the views of all four conferences are
    // summed to compare with it.
    for (std::int32_t conference = 0; conference < 4; ++conference) {
      outgoing_count += static_cast<std::int32_t>(
          BuildConferenceView(ViewKind::kOutgoing, list_, registry_, config_, conference, bbs)
              .size());
    }
    EXPECT_EQ(board->second.outgoing, outgoing_count);
  }
  EXPECT_EQ(counts.personal.personal, all_personal);
  EXPECT_EQ(counts.boards.count(0), 0u);  // a message of no board counts nowhere
  for (std::int32_t folder = 1; folder <= 3; ++folder) {
    // The folder counts include messages of board 0, as CountMessages counts the folder before it
    // turns such messages away.
    EXPECT_EQ(counts.folders.at(folder),
              static_cast<std::int32_t>(BuildFolderView(list_, folder).size()));
  }
}

// Counting what was appended and adding it gives the count of the whole.
TEST_F(BaseCountsTest, CountsOfRangesAddUpToTheWhole) {
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) list_.Append(Random(rng));
  list_.Remove(5);  // an emptied slot counts for nothing
  const CountRules rules = Rules();
  BaseCounts parts = CountMessages(list_, rules, 0, 700);
  EXPECT_EQ(parts.counted_to, 700u);
  // The second count starts at position 700 with no board or conference remembered, so a run of
  // messages cut in two there must still add up.
  parts.Add(CountMessages(list_, rules, parts.counted_to));
  // The comparison takes in every map, total and counted_to, not just the sums.
  EXPECT_EQ(parts, CountMessages(list_, rules));
}

// An import appends batches while the window's counter counts: every count
// sees whole batches of whole entries, and the last one sees them all.
TEST_F(BaseCountsTest, CountsWhileBatchesAreStored) {
  constexpr int kBatches = 60;
  constexpr int kBatch = 50;
  const CountRules rules = Rules();
  std::atomic<bool> done{false};
  std::thread importer([&] {
    for (int b = 0; b < kBatches; ++b) {
      std::vector<MessageEntry> batch;
      for (int i = 0; i < kBatch; ++i) {
        MessageEntry e = MakeEntry(b * kBatch + i, b % 3, 1);
        // A batch holds 50 messages, a multiple of 5, so the pattern carries on across batches:
        // the batch starting at position 50 again opens with a message to the user.
        e.ToName = i % 5 == 0 ? "Joe User" : "All";
        batch.push_back(e);
      }
      list_.AppendAll(std::move(batch));
    }
    // Set after the last append, so once the loop below sees it, the whole list is in place for
    // the final count.
    done = true;
  });
  BaseCounts running;
  while (!done) {
    // Each round counts only from where the last one stopped; a round that finds nothing new adds
    // zeros and leaves counted_to alone.
    running.Add(CountMessages(list_, rules, running.counted_to));
    // Before the first batch arrives the lookup creates board 1 with zeros, and the checks below
    // hold as 0 equals 0.
    const MessageCounts& t = running.boards[1].totals;
    ASSERT_EQ(static_cast<std::size_t>(t.recent), running.counted_to);
    ASSERT_EQ(t.unread, t.recent);
    // Positions 0, 5, 10, ... are addressed to the user.
    ASSERT_EQ(static_cast<std::size_t>(t.personal), (running.counted_to + 4) / 5);
  }
  importer.join();
  // Batches stored after the loop's last count are picked up here, giving 60 * 50 = 3000 recent
  // messages and 600 personal ones.
  running.Add(CountMessages(list_, rules, running.counted_to));
  EXPECT_EQ(running.boards[1].totals.recent, kBatches * kBatch);
  EXPECT_EQ(running.boards[1].totals.personal, kBatches * kBatch / 5);
  EXPECT_EQ(running, CountMessages(list_, rules));
}

}  // namespace
}  // namespace qp
