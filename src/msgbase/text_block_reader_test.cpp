/*
 * Checks the shape test, the splitting into lines, and block reads through a window much smaller
 * than the file. The last test stores messages, reads them back through one reader, then puts
 * another file at the same path and attaches again. Each Detach comes before its turn ends,
 * because the reader only borrows the turn's file.
 */
#include "msgbase/text_block_reader.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::TempDir;
using testing::WriteAll;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TextBlockReaderTest, WellFormedTextIsExactlyTheCountedLines) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t lines;
    bool well_formed;
  };
  // Lengths are given where 0 bytes matter, since a string made from a plain literal stops at the
  // first one.
  const Case cases[] = {
      {"no lines", "", 0, true},
      {"two lines", std::string("ab\0\0", 4), 2, true},
      {"fewer lines than counted", std::string("ab\0", 3), 2, false},
      {"more bytes than counted lines", std::string("ab\0c\0", 5), 1, false},
      {"last line without its 0", "ab", 1, false},
      {"255 characters", std::string(255, 'x') + '\0', 1, true},
      {"256 characters", std::string(256, 'x') + '\0', 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWellFormedText(Bytes(c.text), c.lines), c.well_formed) << c.name;
}

TEST(TextBlockReaderTest, LinesAreCutAt255AndStopAtTheEnd) {
  TextLines lines;
  // Five lines are asked of a text that holds three: the 300 characters are cut to 255 but skipped
  // up to their 0 byte, and "tail" counts without one.
  AppendLines(Bytes(std::string(300, 'y') + '\0' + "" + '\0' + "tail"), 5, lines);
  EXPECT_EQ(lines, (TextLines{std::string(255, 'y'), "", "tail"}));
}

TEST(TextBlockReaderTest, ReadsAcrossItsWindowAndForgetsAReplacedFile) {
  TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  MessageList list;
  std::vector<MessageEntry> entries;
  for (int i = 0; i < 50; ++i) {
    const std::size_t at = base.StoreMessage(
        list, MakeEntry(i + 1, 2, 1), {"line " + std::to_string(i), std::string(40, 'a' + i % 26)});
    // Copied after the store, so that the copy has the TextOffset the reads below go by.
    entries.push_back(*list.At(at));
  }
  TextBlockReader reader(64);  // smaller than most blocks: every kind of read
  {
    MessageBase::Turn turn = base.OpenTextFile();
    reader.Attach(turn.file());
    for (int i = 49; i >= 0; --i) {
      std::span<const std::uint8_t> text;
      ASSERT_TRUE(reader.ReadBlock(entries[i], text)) << i;
      TextLines lines;
      AppendLines(text, entries[i].LineCount, lines);
      EXPECT_EQ(lines, (TextLines{"line " + std::to_string(i), std::string(40, 'a' + i % 26)}));
    }
    BlockHead head;
    EXPECT_FALSE(reader.ReadHead(2, head));                       // inside the file head
    EXPECT_FALSE(reader.ReadHead(reader.FileSize() - 12, head));  // too short
    ASSERT_TRUE(reader.ReadHead(entries[0].TextOffset, head));    // now in the window
    reader.Detach();
  }
  // A new file renamed over the old one (as a pack does): nothing read
  // before is taken from the window.
  WriteAll(dir / "new", std::string(3 + 13 + 60, 'z'));
  std::filesystem::rename(dir / "new", base.TextPath());
  MessageBase::Turn turn = base.OpenTextFile();
  reader.Attach(turn.file());
  std::span<const std::uint8_t> text;
  // Four 'z' bytes decode to 0x7A7A7A7A, not the entry's numbers, so only stale window bytes could
  // give true.
  EXPECT_FALSE(reader.ReadBlock(entries[0], text));
  reader.Detach();
}

}  // namespace
}  // namespace qp
