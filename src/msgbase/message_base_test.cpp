#include "msgbase/message_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "msgbase/message_report.h"
#include "msgbase/purge.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using Bytes = std::vector<unsigned char>;

class MessageBaseTest : public ::testing::Test {
 protected:
  MessageBaseTest() : base_(dir_.path()) { base_.Create(); }

  // Stores a message and answers its entry in the list.
  MessageEntry& Store(MessageEntry e, const TextLines& lines) {
    return *list_.At(base_.StoreMessage(list_, std::move(e), lines));
  }

  // The records of MSGIDX.DAT.
  std::vector<MessageEntry> IndexRecords() const {
    const Bytes bytes = ReadAll(dir_ / "MSGIDX.DAT");
    std::vector<MessageEntry> records;
    for (std::size_t at = 0; at + kMessageEntrySize <= bytes.size(); at += kMessageEntrySize) {
      records.push_back(MessageEntry::Decode(
          std::span<const std::uint8_t, kMessageEntrySize>(bytes.data() + at, kMessageEntrySize)));
    }
    return records;
  }

  TempDir dir_;
  MessageBase base_;
  MessageList list_;
};

TEST_F(MessageBaseTest, NewBaseIsAnEmptyIndexAndAThreeByteTextFile) {
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT"), Bytes{});
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), (Bytes{0, 0x00, 0x01}));
  EXPECT_FALSE(base_.ReadOpenMarker());
}

TEST_F(MessageBaseTest, StoreWritesTheBlockAndAppendsTheRecordAndTheEntry) {
  const MessageEntry& e = Store(MakeEntry(0x0102, 3, 1), {"Hi", "", "x"});
  EXPECT_EQ(list_.Count(), 1u);
  EXPECT_EQ(e.TextOffset, 3);
  EXPECT_EQ(e.LineCount, 3);
  EXPECT_EQ(e.TextSize, 6);
  const Bytes expected{0,   0x00, 0x01,  // file head, marker back to 0
                       6,   0,    0,    0, 3,   0, 0, 0, 2, 1, 0, 0, 0,  // block head
                       'H', 'i',  0,    0, 'x', 0};
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), expected);
  const Bytes index = ReadAll(dir_ / "MSGIDX.DAT");
  ASSERT_EQ(index.size(), kMessageEntrySize);
  EXPECT_EQ(MessageEntry::Decode(
                std::span<const std::uint8_t, kMessageEntrySize>(index.data(), kMessageEntrySize))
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
  const std::vector<MessageEntry> single = batch;
  {
    MessageBase::Turn turn = base_.OpenTextFile();
    EXPECT_EQ(base_.StoreMessages(turn, list_, batch, lines), 0u);
  }
  EXPECT_TRUE(batch.empty());
  MessageList other_list;
  for (std::size_t i = 0; i < single.size(); ++i)
    other.StoreMessage(other_list, single[i], lines[i]);
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT"), ReadAll(other_dir / "MSGTXT.DAT"));
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT"), ReadAll(other_dir / "MSGIDX.DAT"));
  ASSERT_EQ(list_.Count(), 3u);
  EXPECT_EQ(list_.At(2)->LineCount, 2);
  EXPECT_EQ(list_.At(2)->TextOffset, other_list.At(2)->TextOffset);
}

// Lines handed over joined by a separator are stored as the same lines
// added one by one: sixteen bytes are changed at a time, so separators and 0
// bytes sit on both sides of those edges.
TEST_F(MessageBaseTest, JoinedLinesAreStoredAsTheLinesOneByOne) {
  constexpr char kSep = '\xE3';
  const std::string nul(1, '\0');
  const struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty: one empty line", ""},
      {"one line", "Hello"},
      {"separators only: empty lines", std::string(3, kSep)},
      {"short lines", "To: ALL" + std::string(1, kSep) + kSep + "text" + kSep + "end"},
      {"0 bytes become blanks", nul + "a" + nul + kSep + nul + kSep + "b" + nul},
      {"a separator on each side of a 16-byte edge",
       std::string(15, 'x') + kSep + kSep + std::string(14, 'y') + kSep + kSep + "z"},
      {"0 bytes and separators across several edges", std::string(31, 'q') + nul + kSep +
                                                          std::string(47, 'r') + kSep + nul + nul +
                                                          std::string(9, 's')},
      {"255-character lines", std::string(255, 'L') + kSep + std::string(255, 'M')},
      {"ends in a separator: an empty last line", "last" + std::string(1, kSep)},
      {"more separators than one count holds: 5001 empty lines", std::string(5000, kSep)},
      {"400 lines across 275 rounds of sixteen bytes",
       [&] {
         std::string t;
         for (int i = 0; i < 400; ++i) t += "line " + std::to_string(1000 + i) + nul + kSep;
         return t;
       }()},
  };
  for (const Case& c : cases) {
    TextLines lines;
    std::size_t at = 0;
    for (std::size_t sep; (sep = c.text.find(kSep, at)) != std::string::npos; at = sep + 1)
      lines.push_back(c.text.substr(at, sep - at));
    lines.push_back(c.text.substr(at));

    TextBlocks joined, one_by_one;
    joined.BeginBlock();
    joined.AddJoinedLines(c.text, kSep);
    one_by_one.BeginBlock();
    for (const std::string& line : lines) one_by_one.AddLine(line);
    EXPECT_EQ(joined.Lines(0), one_by_one.Lines(0)) << c.name;

    std::vector<MessageEntry> entries = {MakeEntry(1, 1, 1)};
    {
      MessageBase::Turn turn = base_.OpenTextFile();
      base_.StoreBlocks(turn, list_, entries, joined);
    }
    const MessageEntry& stored = *list_.At(list_.Count() - 1);
    EXPECT_EQ(stored.LineCount, static_cast<std::int32_t>(lines.size())) << c.name;
    TextLines back;
    ASSERT_TRUE(base_.ReadMessageText(stored, back).whole()) << c.name;
    for (std::string& line : lines) std::replace(line.begin(), line.end(), '\0', ' ');
    EXPECT_EQ(back, lines) << c.name;
  }
}

TEST_F(MessageBaseTest, ZeroLinesMakeAThirteenByteBlock) {
  const MessageEntry& e = Store(MakeEntry(1, 1, 1), {});
  EXPECT_EQ(ReadAll(dir_ / "MSGTXT.DAT").size(), 3u + 13u);
  EXPECT_EQ(e.TextSize, 0);
  TextLines back{"kept"};
  EXPECT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back, TextLines{"kept"});
}

TEST_F(MessageBaseTest, LongLinesContinueAndZeroBytesBecomeBlanks) {
  const std::string longline(600, 'a');
  const MessageEntry& e = Store(MakeEntry(1, 1, 1), {longline, std::string("a\0b", 3)});
  TextLines back;
  ASSERT_TRUE(base_.ReadMessageText(e, back));
  EXPECT_EQ(back,
            (TextLines{std::string(255, 'a'), std::string(255, 'a'), std::string(90, 'a'), "a b"}));
  EXPECT_EQ(e.LineCount, 4);
}

TEST_F(MessageBaseTest, StoredLinesAtTheLengthLimitAndWithZeroBytes) {
  struct Case {
    const char* name;
    std::string line;
    TextLines back;
  } cases[] = {
      {"255 characters, one line", std::string(255, 'x'), {std::string(255, 'x')}},
      {"256 characters, two lines", std::string(256, 'y'), {std::string(255, 'y'), "y"}},
      {"510 characters, two full lines",
       std::string(510, 'z'),
       {std::string(255, 'z'), std::string(255, 'z')}},
      {"zero bytes at both ends and twice inside", std::string("\0a\0\0b\0", 6), {" a  b "}},
      {"a zero byte in the continued piece",
       std::string(255, 'q') + std::string("r\0", 2),
       {std::string(255, 'q'), "r "}},
      {"empty", "", {""}},
  };
  for (const Case& c : cases) {
    const MessageEntry& e = Store(MakeEntry(1, 1, 1), {c.line, "after"});
    TextLines back;
    EXPECT_TRUE(base_.ReadMessageText(e, back).whole()) << c.name;
    TextLines expected = c.back;
    expected.push_back("after");
    EXPECT_EQ(back, expected) << c.name;
    EXPECT_EQ(e.LineCount, static_cast<std::int32_t>(expected.size())) << c.name;
  }
}

TEST_F(MessageBaseTest, AReusingReadReplacesTheLines) {
  const MessageEntry& longer = Store(MakeEntry(1, 1, 1), {"one", "two", "three"});
  const MessageEntry& shorter = Store(MakeEntry(2, 1, 1), {"four"});
  MessageEntry elsewhere = shorter;
  elsewhere.TextOffset = longer.TextOffset;
  MessageBase::Turn turn = base_.OpenTextFile();
  TextLines lines{"stale", "stale", "stale", "stale"};
  EXPECT_TRUE(base_.ReadMessageTextReusing(turn, longer, lines).whole());
  EXPECT_EQ(lines, (TextLines{"one", "two", "three"}));
  EXPECT_TRUE(base_.ReadMessageTextReusing(turn, shorter, lines).whole());
  EXPECT_EQ(lines, TextLines{"four"});
  EXPECT_EQ(base_.ReadMessageTextReusing(turn, elsewhere, lines).code, TextReadCode::kNoBlock);
  EXPECT_EQ(lines, TextLines{});
}

TEST_F(MessageBaseTest, ABlockOfOtherNumbersIsNotFound) {
  const MessageEntry& a = Store(MakeEntry(1, 1, 1), {"first"});
  MessageEntry b = MakeEntry(2, 1, 1);
  b.Subject = "Second";
  b = Store(b, {"second"});
  struct Case {
    std::int32_t offset;
  } cases[] = {{a.TextOffset}, {b.TextOffset + 1}, {0}, {-5}, {1 << 30}};
  for (const auto& c : cases) {
    MessageEntry probe = b;
    probe.TextOffset = c.offset;
    TextLines lines{"unchanged"};
    const TextRead read = base_.ReadMessageText(probe, lines);
    EXPECT_FALSE(read) << c.offset;
    EXPECT_EQ(read.code, TextReadCode::kNoBlock);
    EXPECT_EQ(read.problem,
              "Message 2 (\"Second\") of conference 1 of BBS 1: its text is not at "
              "offset " +
                  std::to_string(c.offset) + " of MSGTXT.DAT.");
    EXPECT_EQ(lines, TextLines{"unchanged"});
  }
}

// A MSGTXT.DAT that ended inside a message's block was read as a shorter
// text without a word.
TEST_F(MessageBaseTest, ATextCutShortIsReadAsFarAsItGoesAndSaidSo) {
  MessageEntry e = MakeEntry(7, 2, 1);
  e.Subject = "Cut";
  const MessageEntry& stored = Store(e, {"one", "two", "three"});  // bytes 16..29
  struct Case {
    const char* name;
    std::int64_t file_size;   // MSGTXT.DAT cut to this
    std::int32_t line_count;  // the entry's LineCount
    std::int32_t text_size;   // the entry's TextSize (the block's head says 14)
    TextReadCode code;
    TextLines lines;
    const char* problem;
  } cases[] = {
      {"whole", 30, 3, 14, TextReadCode::kWhole, {"one", "two", "three"}, ""},
      {"the entry's size short of the block's",
       30,
       3,
       5,
       TextReadCode::kWhole,
       {"one", "two", "three"},
       ""},
      {"the entry's size 0", 30, 3, 0, TextReadCode::kWhole, {"one", "two", "three"}, ""},
      {"the entry's size short and the file cut",
       27,
       3,
       5,
       TextReadCode::kShort,
       {"one", "two", "thr"},
       "Message 7 (\"Cut\") of conference 2 of BBS 1 could not be read whole: 2 of its 3 lines "
       "were found before the end of MSGTXT.DAT."},
      {"cut inside the last line",
       27,
       3,
       14,
       TextReadCode::kShort,
       {"one", "two", "thr"},
       "Message 7 (\"Cut\") of conference 2 of BBS 1 could not be read whole: 2 of its 3 lines "
       "were found before the end of MSGTXT.DAT."},
      {"cut after a line",
       20,
       3,
       14,
       TextReadCode::kShort,
       {"one"},
       "Message 7 (\"Cut\") of conference 2 of BBS 1 could not be read whole: 1 of its 3 lines "
       "were found before the end of MSGTXT.DAT."},
      {"cut after the head",
       16,
       3,
       14,
       TextReadCode::kShort,
       {},
       "Message 7 (\"Cut\") of conference 2 of BBS 1 could not be read whole: 0 of its 3 lines "
       "were found before the end of MSGTXT.DAT."},
      {"more lines counted than stored",
       30,
       5,
       14,
       TextReadCode::kShort,
       {"one", "two", "three"},
       "Message 7 (\"Cut\") of conference 2 of BBS 1 could not be read whole: 3 of its 5 lines "
       "were found before the end of its text block."},
  };
  const Bytes whole = ReadAll(dir_ / "MSGTXT.DAT");
  ASSERT_EQ(whole.size(), 30u);
  for (const Case& c : cases) {
    testing::WriteAll(dir_ / "MSGTXT.DAT", std::string(whole.begin(), whole.begin() + c.file_size));
    MessageEntry probe = stored;
    probe.LineCount = c.line_count;
    probe.TextSize = c.text_size;
    TextLines lines;
    const TextRead read = base_.ReadMessageText(probe, lines);
    EXPECT_EQ(read.code, c.code) << c.name;
    EXPECT_EQ(read.whole(), c.code == TextReadCode::kWhole) << c.name;
    EXPECT_TRUE(read) << c.name;  // the block was found
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(read.problem, c.problem) << c.name;
  }
}

TEST_F(MessageBaseTest, ReplaceLeavesTheIndexForTheNextSave) {
  MessageEntry& e = Store(MakeEntry(1, 1, 1), {"old"});
  const std::int32_t old_offset = e.TextOffset;
  base_.ReplaceMessageText(list_, e, {"new", "text"});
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

// A save finds MSGIDX.DAT as the stores left it (flushed where it is) or
// different from the list in some way (written again through MSGIDX.~AT).
// 5,000 records (2.5 MB) make the file span many of the pieces that a
// second thread reads ahead while the records are made and compared.
TEST(IndexSaveThreaded, RewritesTheIndexOnlyWhenItDiffersFromTheList) {
  // Changes MSGIDX.DAT's bytes.
  const auto edit_file = [](const std::filesystem::path& index, auto change) {
    Bytes bytes = ReadAll(index);
    change(bytes);
    testing::WriteAll(index, std::string(bytes.begin(), bytes.end()));
  };
  using Path = const std::filesystem::path&;
  struct Case {
    const char* name;
    std::function<void(MessageList&, Path)> change;
    bool rewritten;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](MessageList&, Path) {}, false},
      {"the last entry deleted", [](MessageList& l, Path) { l.At(4999)->SetDeleted(true); }, true},
      {"a subject near the end",
       [](MessageList& l, Path) {
         l.Edit(*l.At(4500), [](MessageEntry& e) { e.Subject = "edited"; });
       },
       true},
      {"an entry taken from the list", [](MessageList& l, Path) { l.Remove(3); }, true},
      {"a byte of the first record",
       [&](MessageList&, Path p) { edit_file(p, [](Bytes& b) { b[30] ^= 1; }); }, true},
      {"a record more in the file",
       [&](MessageList&, Path p) {
         edit_file(p, [](Bytes& b) {
           const Bytes first(b.begin(), b.begin() + kMessageEntrySize);
           b.insert(b.end(), first.begin(), first.end());
         });
       },
       true},
      {"the file a record short",
       [&](MessageList&, Path p) {
         edit_file(p, [](Bytes& b) { b.resize(b.size() - kMessageEntrySize); });
       },
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto index = dir / "MSGIDX.DAT";
    const auto inode = [&] {
      struct stat st {};
      EXPECT_EQ(::stat(index.c_str(), &st), 0);
      return st.st_ino;
    };
    MessageBase base(dir.path());
    base.Create();
    MessageList list;
    std::vector<MessageEntry> entries;
    for (int i = 0; i < 5000; ++i) {
      entries.push_back(MakeEntry(i + 1, 1, 1));
      entries.back().Subject = "subject " + std::to_string(i);
    }
    const std::vector<TextLines> lines(entries.size(), TextLines{"text"});
    {
      MessageBase::Turn turn = base.OpenTextFile();
      base.StoreMessages(turn, list, entries, lines);
    }
    // A save cut short before its rename left this behind.
    testing::WriteAll(dir / "MSGIDX.~AT", "abc");
    const auto before = inode();
    c.change(list, index);
    base.SaveIndex(list);

    Bytes expected;
    list.ForEach([&](std::size_t, const MessageEntry& e) {
      if (e.IsDeleted()) return;
      expected.resize(expected.size() + kMessageEntrySize);
      e.Encode(std::span<std::uint8_t, kMessageEntrySize>(
          expected.data() + expected.size() - kMessageEntrySize, kMessageEntrySize));
    });
    EXPECT_EQ(ReadAll(index), expected) << c.name;
    EXPECT_EQ(inode() != before, c.rewritten) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "MSGIDX.~AT")) << c.name;
  }
}

TEST_F(MessageBaseTest, TornTailIsDroppedAndLaterAppendsStayAligned) {
  Store(MakeEntry(1, 1, 1), {"one"});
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
  base_.StoreMessage(list, MakeEntry(2, 1, 1), {"two"});
  EXPECT_EQ(ReadAll(dir_ / "MSGIDX.DAT").size(), 2 * kMessageEntrySize);
}

// Damage found at start went unsaid or was mended without a trace: an empty
// MSGIDX.DAT beside a MSGTXT.DAT full of texts showed no messages without a
// word, a MSGTXT.DAT cut in half passed the start, and a torn index record
// was cut off with nothing kept. Each is now told (the messages that lost
// their text by name), the damaged file is kept aside as .BAD before
// anything of it changes, and what can be read is used. The same damage
// found again at the next start keeps its one copy.
TEST(IndexLoadDamage, DamageIsToldAndTheDamagedFileKeptAside) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    std::vector<std::string> notice;  // pieces of the notice; none: no notice
    std::vector<std::string> kept;    // files whose damaged bytes go to <stem>.BAD
    std::size_t loaded;
    bool mended = false;  // the load mends it: the next start finds nothing
  };
  const auto cut_text_in_half = [](const std::filesystem::path& dir) {
    std::filesystem::resize_file(dir / "MSGTXT.DAT",
                                 std::filesystem::file_size(dir / "MSGTXT.DAT") / 2);
  };
  const auto empty_index = [](const std::filesystem::path& dir) {
    std::filesystem::resize_file(dir / "MSGIDX.DAT", 0);
  };
  const auto torn_index = [](const std::filesystem::path& dir) {
    testing::WriteAll(dir / "MSGIDX.DAT", testing::ReadText(dir / "MSGIDX.DAT") + "partial");
  };
  const Case cases[] = {
      {"intact", [](const std::filesystem::path&) {}, {}, {}, 6},
      {"text file cut in half",
       cut_text_in_half,
       {"MSGTXT.DAT is shorter than the message index says",
        "A copy of it was kept as MSGTXT.BAD."},
       {"MSGTXT.DAT"},
       6},
      {"empty index",
       empty_index,
       {"MSGIDX.DAT, the message index, lists no messages, but MSGTXT.DAT holds",
        "kept as MSGIDX.BAD.", "kept as MSGTXT.BAD."},
       {"MSGIDX.DAT", "MSGTXT.DAT"},
       0},
      {"torn index",
       torn_index,
       {"MSGIDX.DAT ended in a partial record of 7 bytes", "A copy of it was kept as MSGIDX.BAD."},
       {"MSGIDX.DAT"},
       6,
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<MessageEntry> stored;
    {
      MessageBase base(dir.path());
      base.Create();
      MessageList list;
      for (int i = 0; i < 6; ++i) {
        MessageEntry e = MakeEntry(i + 1, 2, 1);
        e.Subject = "Subject " + std::to_string(i + 1);
        stored.push_back(
            *list.At(base.StoreMessage(list, std::move(e), {"a text", "of two lines"})));
      }
    }
    c.damage(dir.path());
    std::map<std::string, std::string> damaged;
    for (const std::string& f : c.kept) damaged[f] = testing::ReadText(dir / f);
    const std::string text_file = testing::ReadText(dir / "MSGTXT.DAT");
    const auto text_size = static_cast<std::int64_t>(text_file.size());

    for (int start = 1; start <= 2; ++start) {
      MessageBase base(dir.path());
      MessageList list;
      const IndexLoad r = base.LoadIndex(list);
      EXPECT_EQ(r.loaded, c.loaded) << c.name;
      if (c.notice.empty() || (c.mended && start == 2)) {
        EXPECT_EQ(r.notice, "") << c.name;
      } else {
        for (const std::string& piece : c.notice)
          EXPECT_NE(r.notice.find(piece), std::string::npos) << c.name << ": " << r.notice;
      }
      // The messages whose text lies past the end are named, the others not.
      std::size_t past_end = 0;
      for (const MessageEntry& e : stored) {
        const bool past = e.TextOffset + 13 + e.TextSize > text_size && c.loaded > 0;
        past_end += past;
        EXPECT_EQ(r.notice.find(DescribeMessage(e) + "\n") != std::string::npos, past)
            << c.name << " " << e.MessageNumber;
      }
      EXPECT_EQ(r.texts_past_end, past_end) << c.name;
      // What can be read is used: the texts before the cut still read.
      list.ForEach([&](std::size_t, const MessageEntry& e) {
        if (e.TextOffset + 13 + e.TextSize > text_size) return;
        TextLines lines;
        EXPECT_TRUE(base.ReadMessageText(e, lines).whole()) << c.name;
        EXPECT_EQ(lines, (TextLines{"a text", "of two lines"})) << c.name;
      });
      // One copy of each damaged file, as it was found; the text file
      // itself stays as it is.
      std::set<std::string> copies;
      for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        if (f.path().extension().string().starts_with(".B"))
          copies.insert(f.path().filename().string());
      std::set<std::string> expected;
      for (const std::string& f : c.kept) {
        const std::string copy = std::filesystem::path(f).replace_extension(".BAD").string();
        expected.insert(copy);
        EXPECT_EQ(testing::ReadText(dir / copy), damaged.at(f)) << c.name;
      }
      EXPECT_EQ(copies, expected) << c.name << " start " << start;
      EXPECT_EQ(testing::ReadText(dir / "MSGTXT.DAT"), text_file) << c.name;
    }
  }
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
  MessageList list;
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
      base.StoreMessage(t, list, MakeEntry(i, 1, 1), {"from thread " + std::to_string(i)});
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

// The threaded tests below drive each race to the interleaving that used to
// go wrong, through the hooks the list and the base call when a thread is at
// a given point or about to wait for a lock.

class EntriesThreaded : public MessageBaseTest {};
class StoreThreaded : public MessageBaseTest {};

MessageEntry Message(std::int32_t number, std::string_view subject, std::string_view reply) {
  MessageEntry e = MakeEntry(number, 1, 1);
  e.Subject = subject;
  e.ReplyAddress = reply;
  return e;
}

// An edit racing the encoding of the same entry for MSGIDX.DAT (a save, a
// purge pass) could leave a record half old and half new; here the edit
// comes while the record is being encoded, and waits for it.
TEST_F(EntriesThreaded, AnEditWaitsForTheRecordBeingSaved) {
  for (int i = 0; i < 3; ++i) Store(Message(i, "old", "old@x"), {"text"});
  MessageEntry& target = *list_.At(1);
  testing::Signal edit_waits;
  std::thread editor;
  bool started = false;
  MessageListHooks hooks;
  hooks.reading = [&](const MessageEntry& e) {
    if (&e != &target || started) return;
    started = true;
    editor = std::thread([&] {
      list_.Edit(target, [](MessageEntry& m) {
        m.Subject = "new";
        m.ReplyAddress = "new@x";
      });
    });
    edit_waits.Wait();  // the editor is blocked on the lock
  };
  hooks.edit_waits = [&] { edit_waits.Raise(); };
  list_.SetHooksForTesting(std::move(hooks));
  base_.SaveIndex(list_);
  editor.join();
  const std::vector<MessageEntry> saved = IndexRecords();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].Subject.View(), "old");
  EXPECT_EQ(saved[1].ReplyAddress.View(), "old@x");
  EXPECT_EQ(target.Subject.View(), "new");
  base_.SaveIndex(list_);
  EXPECT_EQ(IndexRecords()[1].ReplyAddress.View(), "new@x");
}

// The other way round: the save reaches the entry while an edit is half
// done, and waits for the edit to end.
TEST_F(EntriesThreaded, ASaveWaitsForAnEditHalfDone) {
  for (int i = 0; i < 3; ++i) Store(Message(i, "old", "old@x"), {"text"});
  MessageEntry& target = *list_.At(1);
  testing::Signal half_done;
  testing::Signal save_waits_or_ended;
  MessageListHooks hooks;
  hooks.read_waits = [&] { save_waits_or_ended.Raise(); };
  list_.SetHooksForTesting(std::move(hooks));
  std::thread editor([&] {
    list_.Edit(target, [&](MessageEntry& m) {
      m.Subject = "new";
      half_done.Raise();
      save_waits_or_ended.Wait();
      m.ReplyAddress = "new@x";
    });
  });
  half_done.Wait();
  std::thread saver([&] {
    base_.SaveIndex(list_);
    save_waits_or_ended.Raise();  // without the lock the save would not wait
  });
  saver.join();
  editor.join();
  const std::vector<MessageEntry> saved = IndexRecords();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].Subject.View(), "new");
  EXPECT_EQ(saved[1].ReplyAddress.View(), "new@x");
}

// An import's batch reached MSGIDX.DAT before its entries joined the list; a
// purge pass saving in between wrote the index without them, and a kill
// before the import's own save lost them. Here the purge save comes exactly
// then: it must wait, and its index must hold the batch.
TEST_F(StoreThreaded, APurgeSaveWaitsForTheBatchEntries) {
  Store(Message(1, "before", ""), {"first"});
  PurgeThread purge(base_, list_);
  testing::Signal save_waits_or_ended;
  std::thread purger;
  MessageBaseHooks hooks;
  hooks.records_appended = [&] {
    purger = std::thread([&] {
      purge.PurgeOnce();
      save_waits_or_ended.Raise();  // without the lock the save would not wait
    });
    save_waits_or_ended.Wait();
  };
  hooks.save_waits = [&] { save_waits_or_ended.Raise(); };
  base_.SetHooksForTesting(std::move(hooks));
  std::vector<MessageEntry> batch = {Message(2, "batch", ""), Message(3, "batch", "")};
  const std::vector<TextLines> lines = {{"second"}, {"third"}};
  {
    MessageBase::Turn turn = base_.OpenTextFile();
    base_.StoreMessages(turn, list_, batch, lines);
  }
  purger.join();
  // No save after the purge's: what the purge wrote is what a kill now leaves.
  const std::vector<MessageEntry> saved = IndexRecords();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].MessageNumber, 2);
  EXPECT_EQ(saved[2].MessageNumber, 3);
  EXPECT_EQ(list_.Count(), 3u);
}

}  // namespace
}  // namespace qp
