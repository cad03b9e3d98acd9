/*
 * Checks the purge twice, first by a direct call to one pass and then through the background
 * thread, judging both by the emptied list slots and the size of the saved index.
 */
#include "msgbase/purge.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

TEST(PurgeTest, PassEmptiesDeletedSlotsAndSavesTheIndex) {
  TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  MessageList list;
  for (int i = 0; i < 5; ++i) {
    MessageEntry e = MakeEntry(i, 1, 1);
    // Odd numbers are deleted, so 1 and 3 go and 0, 2 and 4 stay: two removals, and three records
    // in the index.
    e.SetDeleted(i % 2 == 1);
    list.Append(e);
  }
  PurgeThread purge(base, list);
  EXPECT_EQ(purge.PurgeOnce(), 2u);
  EXPECT_EQ(list.At(1), nullptr);
  EXPECT_EQ(list.At(4)->MessageNumber, 4);  // positions unchanged
  EXPECT_EQ(ReadAll(dir / "MSGIDX.DAT").size(), 3 * kMessageEntrySize);
}

TEST(PurgeThreaded, RunsEachIntervalAndStopsPromptly) {
  TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  MessageList list;
  MessageEntry gone = MakeEntry(1, 1, 1);
  gone.SetDeleted(true);
  list.Append(gone);
  list.Append(MakeEntry(2, 1, 1));
  PurgeThread purge(base, list, std::chrono::milliseconds(10));
  purge.Start();
  EXPECT_TRUE(purge.running());
  // A pass has run when the index holds the one live entry.
  while (ReadAll(dir / "MSGIDX.DAT").size() != kMessageEntrySize)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  purge.Stop();
  EXPECT_FALSE(purge.running());
  EXPECT_EQ(list.At(0), nullptr);

  // A long wait ends at once on Stop.
  PurgeThread slow(base, list, std::chrono::hours(1));
  // Stop may set its flag before the new thread begins to wait; the wait's predicate still sees
  // it, so no wake-up is lost.
  slow.Start();
  const auto t0 = std::chrono::steady_clock::now();
  slow.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
}  // namespace qp
