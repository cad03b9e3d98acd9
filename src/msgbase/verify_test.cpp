#include "msgbase/verify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "msgbase/message_report.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

class VerifyTest : public ::testing::Test {
 protected:
  VerifyTest() : base_(dir_.path()), purge_(base_, list_) { base_.Create(); }

  std::size_t Store(std::int32_t number, const TextLines& lines, std::int32_t conference = 1) {
    return base_.StoreMessage(list_, MakeEntry(number, conference, 1), lines);
  }

  MessageEntry& At(std::size_t position) { return *list_.At(position); }

  TextLines Text(std::size_t position) {
    TextLines lines;
    EXPECT_TRUE(base_.ReadMessageText(At(position), lines)) << position;
    return lines;
  }

  TempDir dir_;
  MessageBase base_;
  MessageList list_;
  PurgeThread purge_;
  testing::RecordingNotifier log_;
};

TEST_F(VerifyTest, IntactBaseCountsEveryMessageByKind) {
  Store(1, {"recent"});
  At(Store(2, {"archived"})).SetArchived(true);
  const std::size_t both = Store(3, {"archived and chronicle"});
  At(both).SetArchived(true);
  At(both).SetChronicle(true);
  At(Store(4, {"chronicle"})).SetChronicle(true);
  const std::size_t outgoing = Store(5, {"outgoing and in a folder"});
  At(outgoing).SetOutgoing(true);
  At(outgoing).SetInFolder(true);
  At(Store(6, {"deleted"})).SetDeleted(true);  // not looked at
  list_.Remove(Store(7, {"purged"}));
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "MSGIDX.DAT").c_str(), &before), 0);

  const Statistics s = RunVerify(base_, list_, purge_, log_);
  Statistics expected;
  expected.total = 5;
  expected.recent = 1;
  expected.archived = 2;
  expected.chronicle = 1;
  expected.outgoing = 1;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.total, s.recent + s.archived + s.chronicle + s.outgoing);
  EXPECT_EQ(log_.opened_with(), Statistics{});
  EXPECT_EQ(log_.last_changed(), expected);
  EXPECT_EQ(log_.done(), expected);
  EXPECT_EQ(log_.events(), (std::vector<std::string>{"busy", "open", "done", "idle"}));
  EXPECT_FALSE(purge_.running());
  // Nothing changed, so the index was not rewritten (a save renames a new
  // file over it).
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "MSGIDX.DAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(VerifyTest, OffsetIntoAnotherBlockIsRepairedByTheScan) {
  const std::size_t first = Store(1, {"first message"});
  const std::size_t moved = Store(2, {"second message"});
  const std::int32_t block = At(moved).TextOffset;
  At(moved).TextOffset = At(first).TextOffset + 5;

  const Statistics s = RunVerify(base_, list_, purge_, log_);
  EXPECT_EQ(s.missing, 0);
  EXPECT_EQ(s.recovered, 1);
  EXPECT_EQ(s.total, 2);
  EXPECT_EQ(s.recent, 1);  // the recovered one is not counted by kind
  EXPECT_EQ(At(moved).TextOffset, block);
  EXPECT_EQ(Text(moved), TextLines{"second message"});
  EXPECT_EQ(log_.done(), s);
  // The repaired offset reached the index.
  MessageList reloaded;
  MessageBase(dir_.path()).LoadIndex(reloaded);
  EXPECT_EQ(reloaded.At(1)->TextOffset, block);
}

// Blocks of locally written messages all carry message number 0, so the
// scan goes by list order; a block that belongs to a message already (here
// `earlier`) is not handed to another one as well.
TEST_F(VerifyTest, LocalMessagesTakeTheirBlocksInListOrder) {
  const std::size_t earlier = Store(0, {"earlier, intact"}, 7);
  const std::size_t a = Store(0, {"alpha"}, 7);
  const std::size_t b = Store(0, {"beta"}, 7);
  At(a).TextOffset = 1;
  At(b).TextOffset = 1 << 20;  // past the end

  const Statistics s = RunVerify(base_, list_, purge_, log_);
  EXPECT_EQ(s.recovered, 2);
  EXPECT_EQ(s.missing, 0);
  EXPECT_EQ(Text(earlier), TextLines{"earlier, intact"});
  EXPECT_EQ(Text(a), TextLines{"alpha"});
  EXPECT_EQ(Text(b), TextLines{"beta"});
}

TEST_F(VerifyTest, MessageWithoutABlockIsDeletedAndLeavesTheIndex) {
  Store(1, {"kept"});
  const std::size_t lost = Store(2, {"lost"});
  At(lost).MessageNumber = 3;  // no block carries number 3

  const Statistics s = RunVerify(base_, list_, purge_, log_);
  EXPECT_EQ(s.missing, 1);
  EXPECT_EQ(s.recovered, 0);
  EXPECT_EQ(s.total, 2);
  EXPECT_TRUE(At(lost).IsDeleted());
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT").size(), kMessageEntrySize);
}

TEST_F(VerifyTest, ClearsTheOpenMarkerOfAnAbnormalEnd) {
  Store(1, {"x"});
  // A turn that never ended: the marker stays 1, as after a crash.
  File::OpenOrDie(base_.TextPath(), O_RDWR).PWriteOrDie("\x01", 1, 0);
  ASSERT_TRUE(base_.ReadOpenMarker());
  RunVerify(base_, list_, purge_, log_);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

TEST_F(VerifyTest, ScanStopsAtABrokenChain) {
  const std::size_t a = Store(1, {"a"});
  const std::size_t b = Store(2, {"b"});
  // A negative size in the first head breaks the chain: b cannot be found.
  base_.OpenTextFile().file().PWriteOrDie("\xff\xff\xff\xff", 4, At(a).TextOffset);
  At(b).TextOffset = 0;
  const Statistics s = RunVerify(base_, list_, purge_, log_);
  EXPECT_EQ(s.missing, 1);
  EXPECT_TRUE(At(b).IsDeleted());
  EXPECT_FALSE(At(a).IsDeleted());
}

// A MSGTXT.DAT cut in half made verification delete every message whose
// text lay past the cut, the unsent replies among them, and say nothing
// about which. Outgoing messages are now kept (their texts missing) and
// every message not found is named in a notice.
TEST_F(VerifyTest, ACutTextFileDeletesNoOutgoingMessageAndNamesEachLoss) {
  std::vector<std::size_t> stored;
  for (int i = 0; i < 41; ++i) {
    MessageEntry e = MakeEntry(i + 1, 1 + i % 3, 2);
    e.Subject = "Subject " + std::to_string(i + 1);
    if (i % 5 == 0) e.SetOutgoing(true);
    stored.push_back(base_.StoreMessage(list_, std::move(e), {"text of " + std::to_string(i)}));
  }
  const auto size = static_cast<std::uintmax_t>(At(stored.back()).TextOffset) + 20;
  std::filesystem::resize_file(base_.TextPath(), size / 2);

  const Statistics s = RunVerify(base_, list_, purge_, log_);
  std::vector<std::string> lost_deleted, lost_kept;
  for (std::size_t k : stored) {
    const MessageEntry& e = At(k);
    const auto head_end = static_cast<std::uintmax_t>(e.TextOffset) + kBlockHeadSize;
    if (head_end <= size / 2) {
      EXPECT_FALSE(e.IsDeleted()) << k;
      if (head_end + static_cast<std::uintmax_t>(e.TextSize) <= size / 2) {
        EXPECT_EQ(Text(k), TextLines{"text of " + std::to_string(k)});
      }
      continue;
    }
    EXPECT_EQ(e.IsDeleted(), !e.IsOutgoing()) << k;
    (e.IsOutgoing() ? lost_kept : lost_deleted).push_back(DescribeMessage(e));
  }
  ASSERT_FALSE(lost_deleted.empty());
  ASSERT_FALSE(lost_kept.empty());
  EXPECT_EQ(s.missing, static_cast<std::int32_t>(lost_deleted.size() + lost_kept.size()));

  // One notice names every message not found, under what became of it.
  std::string expected = "notice Verification found no text for " +
                         std::to_string(lost_deleted.size()) + " messages; deleted:\n";
  for (const std::string& d : lost_deleted) expected += d + "\n";
  expected += "\nVerification found no text for " + std::to_string(lost_kept.size()) +
              " messages not yet sent (outgoing); kept, with the text missing:\n";
  for (const std::string& d : lost_kept) expected += d + "\n";
  EXPECT_EQ(log_.events(), (std::vector<std::string>{"busy", "open", "done", expected, "idle"}));
  EXPECT_NE(expected.find("BBS 2, conference 2, message 41 \"Subject 41\" (outgoing)"),
            std::string::npos);

  // The index keeps the outgoing messages for the next start.
  MessageList reloaded;
  MessageBase(dir_.path()).LoadIndex(reloaded);
  std::size_t outgoing = 0;
  reloaded.ForEach([&](std::size_t, const MessageEntry& e) { outgoing += e.IsOutgoing(); });
  EXPECT_EQ(outgoing, 9u);
}

class VerifyThreaded : public VerifyTest {};

TEST_F(VerifyThreaded, RunsOnAWorkerBesideThePurgeAndRestartsIt) {
  PurgeThread fast_purge(base_, list_, std::chrono::milliseconds(1));
  for (int i = 0; i < 500; ++i) Store(i + 1, {"text"});
  At(3).SetDeleted(true);
  fast_purge.Start();
  Statistics s;
  std::thread worker([&] { s = RunVerify(base_, list_, fast_purge, log_); });
  worker.join();
  EXPECT_TRUE(fast_purge.running());
  fast_purge.Stop();
  EXPECT_EQ(s.total, 499);
  EXPECT_EQ(s.recent, 499);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

}  // namespace
}  // namespace qp
