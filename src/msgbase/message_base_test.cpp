#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using Bytes = std::vector<unsigned char>;

class MessageBaseTest : public ::testing::Test {
 protected:
  MessageBaseTest() : base_(dir_.path()) { base_.Create(); }
  TempDir dir_;
  MessageBase base_;
};

TEST_F(MessageBaseTest, NewBaseIsAnEmptyIndexAndAThreeByteTextFile) {
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT"), Bytes{});
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), (Bytes{0, 0x00, 0x01}));
  EXPECT_FALSE(base_.ReadOpenMarker());
}

TEST_F(MessageBaseTest, StoreWritesTheBlockAndAppendsTheRecord) {
  MessageEntry e = MakeEntry(0x0102, 3, 1);
  base_.StoreMessage(e, {"Hi", "", "x"});
  EXPECT_EQ(e.TextOffset, 3);
  EXPECT_EQ(e.LineCount, 3);
  EXPECT_EQ(e.TextSize, 6);
  const Bytes expected{0, 0x00, 0x01,                 // file head, marker back to 0
                       6, 0, 0, 0, 3, 0, 0, 0, 2, 1, 0, 0, 0,  // block head
                       'H', 'i', 0, 0, 'x', 0};
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), expected);
  const Bytes index = ReadAll(dir_ / "MSGIDX.DAT");
  ASSERT_EQ(index.size(), kMessageEntrySize);
  EXPECT_EQ(MessageEntry::Decode(std::span<const std::uint8_t, kMessageEntrySize>(
                                     index.data(), kMessageEntrySize))
                .TextOffset,
            3);

  TextLines back;
  EXPECT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back, (TextLines{"Hi", "", "x"}));
}

TEST_F(MessageBaseTest, StoreManyWritesWhatStoreOneByOneWrites) {
  TempDir other_dir;
  MessageBase other(other_dir.path());
  other.Create();
  const std::vector<TextLines> lines = {{"Hi", "", "x"}, {}, {std::string(300, 'y')}};
  std::vector<MessageEntry> batch = {MakeEntry(1, 3, 1), MakeEntry(2, 3, 1), MakeEntry(3, 4, 1)};
  std::vector<MessageEntry> single = batch;
  {
    MessageBase::Turn turn = base_.OpenTextFile();
    base_.StoreMessages(turn, batch, lines);
  }
  for (std::size_t i = 0; i < single.size(); ++i) other.StoreMessage(single[i], lines[i]);
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), ReadAll(other_dir / "MSGTXT.DAT"));
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT"), ReadAll(other_dir / "MSGIDX.DAT"));
  EXPECT_EQ(batch[2].LineCount, 2);
  EXPECT_EQ(batch[2].TextOffset, single[2].TextOffset);
}

TEST_F(MessageBaseTest, ZeroLinesMakeAThirteenByteBlock) {
  MessageEntry e = MakeEntry(1, 1, 1);
  base_.StoreMessage(e, {});
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT").size(), 3u + 13u);
  EXPECT_EQ(e.TextSize, 0);
  TextLines back{"kept"};
  EXPECT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back, TextLines{"kept"});
}

TEST_F(MessageBaseTest, LongLinesContinueAndZeroBytesBecomeBlanks) {
  MessageEntry e = MakeEntry(1, 1, 1);
  const std::string longline(600, 'a');
  base_.StoreMessage(e, {longline, std::string("a\0b", 3)});
  TextLines back;
  ASSERT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back, (TextLines{std::string(255, 'a'), std::string(255, 'a'), std::string(90, 'a'),
                             "a b"}));
  EXPECT_EQ(e.LineCount, 4);
}

TEST_F(MessageBaseTest, ABlockOfOtherNumbersIsNotFound) {
  MessageEntry a = MakeEntry(1, 1, 1);
  MessageEntry b = MakeEntry(2, 1, 1);
  base_.StoreMessage(a, {"first"});
  base_.StoreMessage(b, {"second"});
  struct Case {
    std::int32_t offset;
  } cases[] = {{a.TextOffset}, {b.TextOffset + 1}, {0}, {-5}, {1 << 30}};
  for (const auto& c : cases) {
    MessageEntry probe = b;
    probe.TextOffset = c.offset;
    TextLines lines{"unchanged"};
    EXPECT_FALSE(base_.ReadMessageText(probe, lines)) << c.offset;
    EXPECT_EQ(lines, TextLines{"unchanged"});
  }
}

TEST_F(MessageBaseTest, ReplaceLeavesTheIndexForTheNextSave) {
  MessageEntry e = MakeEntry(1, 1, 1);
  base_.StoreMessage(e, {"old"});
  const std::int32_t old_offset = e.TextOffset;
  base_.ReplaceMessageText(e, {"new", "text"});
  EXPECT_GT(e.TextOffset, old_offset);
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT").size(), kMessageEntrySize);
  TextLines back;
  ASSERT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back, (TextLines{"new", "text"}));
}

TEST_F(MessageBaseTest, SaveWritesLiveEntriesInListOrder) {
  MessageList list;
  for (int i = 0; i < 10; ++i) {
    MessageEntry e = MakeEntry(i, 1, 1);
    e.SetDeleted(i == 1 || i == 4 || i == 7);
    list.Append(e);
  }
  list.Remove(2);
  list.Remove(8);
  base_.SaveIndex(list);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MSGIDX.~AT"));
  MessageList loaded;
  const IndexLoad r = base_.LoadIndex(loaded);
  EXPECT_EQ(r.loaded, 5u);
  EXPECT_EQ(r.notice, "");
  std::vector<int> numbers;
  loaded.ForEach([&](std::size_t, MessageEntry& e) { numbers.push_back(e.MessageNumber); });
  EXPECT_EQ(numbers, (std::vector<int>{0, 3, 5, 6, 9}));
}

TEST_F(MessageBaseTest, TornTailIsDroppedAndLaterAppendsStayAligned) {
  MessageEntry a = MakeEntry(1, 1, 1);
  base_.StoreMessage(a, {"one"});
  {
    std::FILE* f = std::fopen((dir_ / "MSGIDX.DAT").c_str(), "ab");
    std::fwrite("partial", 1, 7, f);
    std::fclose(f);
  }
  MessageList list;
  const IndexLoad r = base_.LoadIndex(list);
  EXPECT_EQ(r.loaded, 1u);
  EXPECT_EQ(r.torn_bytes, 7);
  EXPECT_NE(r.notice.find("partial record of 7 bytes"), std::string::npos);
  MessageEntry b = MakeEntry(2, 1, 1);
  base_.StoreMessage(b, {"two"});
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT").size(), 2 * kMessageEntrySize);
}

TEST_F(MessageBaseTest, InterruptedSaveIsRecoveredFromTheTemporaryIndex) {
  MessageList list;
  list.Append(MakeEntry(42, 1, 1));
  base_.SaveIndex(list);
  std::filesystem::rename(dir_ / "MSGIDX.DAT", dir_ / "MSGIDX.~AT");
  EXPECT_TRUE(base_.IndexExists());
  MessageList loaded;
  const IndexLoad r = base_.LoadIndex(loaded);
  EXPECT_TRUE(r.recovered_from_temp);
  EXPECT_FALSE(r.notice.empty());
  ASSERT_EQ(loaded.Count(), 1u);
  EXPECT_EQ(loaded.At(0)->MessageNumber, 42);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "MSGIDX.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MSGIDX.~AT"));
}

TEST_F(MessageBaseTest, AMarkerLeftByAnAbnormalEndIsSeen) {
  {
    MessageBase::Turn turn = base_.OpenTextFile();
    EXPECT_TRUE(base_.ReadOpenMarker());
    // Simulate the process dying here: the marker stays as written.
    EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT")[0], 1);
  }
  EXPECT_FALSE(base_.ReadOpenMarker());
}

TEST(TurnQueueThreaded, TurnsAreGrantedInRequestOrderOneAtATime) {
  TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};

  // The main thread holds a turn while three threads ask, one after another.
  MessageBase::Turn first = base.OpenTextFile();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      MessageBase::Turn t = base.OpenTextFile();
      if (holders.fetch_add(1) != 0) overlap = true;
      std::uint8_t marker = 0;
      t.file().PReadOrDie(&marker, 1, 0);
      {
        std::lock_guard lock(m);
        order.push_back(marker == 1 ? i : -1);
      }
      MessageEntry e = MakeEntry(i, 1, 1);
      base.StoreMessage(t, e, {"from thread " + std::to_string(i)});
      holders.fetch_sub(1);
    });
    // The next thread asks only after this one's request is queued.
    while (base.RequestedTurns() < static_cast<std::size_t>(i + 2)) std::this_thread::yield();
  }
  first.Close();
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(base.ReadOpenMarker());
  EXPECT_EQ(ReadAll(dir / "MSGIDX.DAT").size(), 3 * kMessageEntrySize);
}

}  // namespace
}  // namespace qp
