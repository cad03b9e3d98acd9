#include "msgbase/pack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "msgbase/message_report.h"
#include "msgbase/text_block_reader.h"
#include "msgbase/verify.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"
#include "util/bytes.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
using Bytes = std::vector<unsigned char>;

class PackTest : public ::testing::Test {
 protected:
  PackTest() : base_(dir_.path()), purge_(base_, list_) { base_.Create(); }

  std::size_t Store(std::int32_t number, const TextLines& lines,
                    std::uint16_t option = kArchiveNone, std::int32_t conference = 1) {
    MessageEntry e = MakeEntry(number, conference, 1);
    e.ArchiveOption = option;
    return base_.StoreMessage(list_, std::move(e), lines);
  }

  TextLines Text(std::size_t position) {
    TextLines lines;
    EXPECT_TRUE(base_.ReadMessageText(*list_.At(position), lines)) << position;
    return lines;
  }

  // Every entry leads to a block with its numbers, its TextSize and its
  // LineCount lines.
  void ExpectBlocksAgreeWithEntries() {
    const Bytes file = ReadAll(base_.TextPath());
    list_.ForEach([&](std::size_t i, const MessageEntry& e) {
      if (e.IsDeleted()) return;
      ASSERT_LE(static_cast<std::size_t>(e.TextOffset) + kBlockHeadSize + e.TextSize, file.size())
          << i;
      const BlockHead head = DecodeBlockHead(file.data() + e.TextOffset);
      EXPECT_EQ(head.conference_number, e.ConferenceNumber) << i;
      EXPECT_EQ(head.message_number, e.MessageNumber) << i;
      EXPECT_EQ(head.text_size, e.TextSize) << i;
      EXPECT_TRUE(IsWellFormedText(
          std::span<const std::uint8_t>(file.data() + e.TextOffset + kBlockHeadSize,
                                        static_cast<std::size_t>(e.TextSize)),
          e.LineCount))
          << i;
    });
  }

  TempDir dir_;
  MessageBase base_;
  MessageList list_;
  PurgeThread purge_;
  testing::RecordingNotifier log_{testing::PercentEvents::kOnce};  // what the pack reports
};

TEST_F(PackTest, DiscardedMessagesLeaveTheTextFileAndTextsReadBackUnchanged) {
  const std::vector<TextLines> texts = {
      {"", "", "Xfirst character after empty lines"},
      {"A"},
      {},
      {std::string(255, 'z'), "tail"},
  };
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Store(static_cast<std::int32_t>(100 + i), {"discarded text"}, kArchiveDiscard);
    kept.push_back(
        Store(static_cast<std::int32_t>(i + 1), texts[i], i % 2 ? kArchiveKeep : kArchiveNone));
  }
  const PackResult r = RunPack(base_, list_, purge_, log_);
  EXPECT_EQ(r.copied, texts.size());
  EXPECT_EQ(r.rewritten + r.relocated + r.emptied, 0u);

  std::int64_t expected_size = kTextFileHeadSize;
  for (const TextLines& t : texts) expected_size += kBlockHeadSize + TextSizeOf(t);
  EXPECT_EQ(r.new_size, expected_size);
  EXPECT_EQ(static_cast<std::int64_t>(ReadAll(base_.TextPath()).size()), expected_size);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MSGTXT.$$$"));
  EXPECT_FALSE(base_.ReadOpenMarker());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Text(kept[i]), texts[i]) << i;

  // The next start sees only the kept messages, each with its text.
  MessageBase next(dir_.path());
  MessageList reloaded;
  EXPECT_EQ(next.LoadIndex(reloaded).loaded, texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TextLines lines;
    EXPECT_TRUE(next.ReadMessageText(*reloaded.At(i), lines));
    EXPECT_EQ(lines, texts[i]);
  }
}

TEST_F(PackTest, WritesTheFileHeadAndBlocksExactly) {
  Store(0x0102, {"Hi", ""}, kArchiveNone, 3);
  Store(7, {"dead"}, kArchiveDiscard);
  Store(9, {}, kArchiveKeep, 2);
  RunPack(base_, list_, purge_, log_);
  const Bytes expected{0,   0x00, 0x01,                                 // marker 0, then 256
                       4,   0,    0,    0, 3, 0, 0, 0, 2, 1, 0, 0, 0,   // size 4, conf 3, msg 0x102
                       'H', 'i',  0,    0,                              // "Hi", ""
                       0,   0,    0,    0, 2, 0, 0, 0, 9, 0, 0, 0, 0};  // no lines
  EXPECT_EQ(ReadAll(base_.TextPath()), expected);
  EXPECT_EQ(list_.At(0)->TextOffset, 3);
  EXPECT_EQ(list_.At(2)->TextOffset, 3 + 13 + 4);
}

TEST_F(PackTest, ReportsEachStepInOrder) {
  for (int i = 0; i < 5; ++i) Store(i + 1, {"x"});
  RunPack(base_, list_, purge_, log_);
  const std::vector<std::string> expected{"open",     "text Processing all messages....",
                                          "busy",     "text Packing text file, please wait.",
                                          "percents", "close",
                                          "idle"};
  EXPECT_EQ(log_.events(), expected);
  EXPECT_EQ(log_.last_percent(), 100);
}

// A lost block must not be copied with a head that claims text the new file
// does not hold: the chain of blocks would break and the entry would lie.
TEST_F(PackTest, LostBlocksAreFoundByTheirNumbersOrKeptEmpty) {
  const std::size_t moved = Store(1, {"moved text", "two"});
  const std::size_t lost = Store(2, {"lost for good"});
  const std::size_t short_count = Store(3, {"one", "two", "three"});
  const std::size_t intact = Store(4, {"intact"});
  // moved: its block stays where it is; the entry points into another block.
  const std::int32_t moved_block = list_.At(moved)->TextOffset;
  list_.At(moved)->TextOffset = list_.At(intact)->TextOffset + 2;
  // lost: its block now carries other numbers.
  Bytes file = ReadAll(base_.TextPath());
  PutInt32(file.data() + list_.At(lost)->TextOffset + 8, 99);
  WriteAll(base_.TextPath(), std::string(file.begin(), file.end()));
  // short_count: the entry claims fewer lines and bytes than the block holds.
  list_.At(short_count)->LineCount = 2;
  list_.At(short_count)->TextSize = 8;
  ASSERT_NE(moved_block, list_.At(moved)->TextOffset);

  const PackResult r = RunPack(base_, list_, purge_, log_);
  EXPECT_EQ(r.copied, 1u);
  EXPECT_EQ(r.rewritten, 1u);
  EXPECT_EQ(r.relocated, 1u);
  EXPECT_EQ(r.emptied, 1u);
  EXPECT_EQ(Text(moved), (TextLines{"moved text", "two"}));
  EXPECT_EQ(Text(lost), TextLines{});
  EXPECT_EQ(list_.At(lost)->LineCount, 0);
  EXPECT_EQ(list_.At(lost)->TextSize, 0);
  EXPECT_FALSE(list_.At(lost)->IsDeleted());
  EXPECT_EQ(Text(short_count), (TextLines{"one", "two"}));
  EXPECT_EQ(Text(intact), TextLines{"intact"});
  ExpectBlocksAgreeWithEntries();
  // The text found nowhere is told, by message (it was emptied silently).
  const std::vector<std::string> events = log_.events();
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "notice The pack found no text for 1 message; kept with an empty text:\n" +
                          DescribeMessage(*list_.At(lost)) + "\n"),
            events.end());

  // The packed file verifies clean.
  const Statistics s = RunVerify(base_, list_, purge_, log_);
  EXPECT_EQ(s.missing, 0);
  EXPECT_EQ(s.recovered, 0);
  EXPECT_EQ(s.total, 4);
}

class PackDeathTest : public PackTest {};

// A damaged TextSize in the index (here 2 GB) made the pack allocate that
// much before reading the block; the block reader is now bounded by the
// file's size. The pack runs in a child whose address space cannot grow by
// more than 256 MB.
TEST_F(PackDeathTest, ADamagedTextSizeAllocatesNoMoreThanTheFileHolds) {
  const std::size_t damaged = Store(1, {"a short text"});
  Store(2, {"another"});
  list_.At(damaged)->TextSize = 2'000'000'000;
  const auto pack_in_little_memory = [&] {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{now + (rlim_t{256} << 20), now + (rlim_t{256} << 20)};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    RunPack(base_, list_, purge_, log_);
    std::_Exit(0);
  };
  EXPECT_EXIT(pack_in_little_memory(), ::testing::ExitedWithCode(0), "");
  // The same pack here: the damaged entry takes its block's true size.
  RunPack(base_, list_, purge_, log_);
  EXPECT_EQ(list_.At(damaged)->TextSize, TextSizeOf({"a short text"}));
  EXPECT_EQ(Text(damaged), TextLines{"a short text"});
}

TEST_F(PackTest, PurgeStaysStoppedWhenItWasNotRunning) {
  Store(1, {"x"});
  RunPack(base_, list_, purge_, log_);
  EXPECT_FALSE(purge_.running());
}

class PackThreaded : public PackTest {};

// The pack holds the text file from the first copy until the new file is in
// place: a store that asks meanwhile waits and lands in the new file.
TEST_F(PackThreaded, PacksBesideThePurgeAndAStoreWaitingForItsTurn) {
  PurgeThread fast_purge(base_, list_, std::chrono::milliseconds(1));
  for (int i = 0; i < 2000; ++i) Store(i + 1, {"text " + std::to_string(i)}, i % 3 ? 0 : 1);
  fast_purge.Start();

  // Percentages are reported while the pack holds its turn.
  class TurnHeld : public testing::RecordingNotifier {
   public:
    void ProgressPercent(int p) override {
      RecordingNotifier::ProgressPercent(p);
      std::call_once(once_, [&] { held_.set_value(); });
    }
    std::future<void> held() { return held_.get_future(); }

   private:
    std::once_flag once_;
    std::promise<void> held_;
  } notifier;
  std::future<void> held = notifier.held();

  PackResult r;
  std::thread packer([&] { r = RunPack(base_, list_, fast_purge, notifier); });
  std::size_t late = 0;
  std::thread writer([&] {
    held.wait();
    late = base_.StoreMessage(list_, MakeEntry(5000, 1, 1), {"stored while packing"});
  });
  packer.join();
  writer.join();

  EXPECT_TRUE(fast_purge.running());
  fast_purge.Stop();
  EXPECT_EQ(Text(late), TextLines{"stored while packing"});
  list_.ForEach([&](std::size_t i, const MessageEntry& e) {
    if (e.IsDeleted() || i == late) return;
    TextLines lines;
    EXPECT_TRUE(base_.ReadMessageText(e, lines)) << i;
    EXPECT_EQ(lines, TextLines{"text " + std::to_string(e.MessageNumber - 1)});
  });
  EXPECT_EQ(r.copied + r.rewritten + r.relocated + r.emptied, 2000u - 667u);
  EXPECT_FALSE(base_.ReadOpenMarker());
}

}  // namespace
}  // namespace qp
