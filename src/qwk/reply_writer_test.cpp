/*
 * Pins the reply file format byte by byte, first the long-field line, then the blocks of one
 * message, then a whole file on disk. Outgoing supplies the message, and each test changes just
 * the part it is about. The expected bytes are mostly spelled out as literals and fixed offsets,
 * so a change to the layout constants shows up here. The last test writes, closes and reopens a
 * real file in a temporary directory.
 */
#include "qwk/reply_writer.h"

#include <gtest/gtest.h>

#include "qwk/qwk_format.h"
#include "testing/test_support.h"

namespace qp {
namespace {

const std::string kE3(1, static_cast<char>(0xE3));
const std::string kTagline = std::string(" * QP 1.0") + static_cast<char>(0xE1) + " * ";

// A private message in conference 12 with a tagline. Its time has seconds, which the header drops:
// 14:07:33 becomes 14:07.
MessageEntry Outgoing(std::string_view to, std::string_view subject) {
  MessageEntry e = MakeEntry(0, 12, 1);
  e.ToName = to;
  e.FromName = "JOHN DOE";
  e.Subject = subject;
  e.ReplyAddress = "My tagline";
  e.Date = PackDate({2001, 3, 5, 14, 7, 33});
  e.SetPrivate(true);
  e.SetOutgoing(true);
  return e;
}

// The 26-character name needs 36 blanks to fill the 62 places of the value; the other two values
// sit at that width and two characters above it.
TEST(MakeLongFieldLine, Table) {
  const std::string v62(62, 'v');
  struct Case {
    const char* key;
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"TO", "A name of twenty-six chars",
       "\xFF\x40TO     :A name of twenty-six chars" + std::string(36, ' ') + "N"},
      {"SUBJECT", v62, "\xFF\x40SUBJECT:" + v62 + "N"},
      {"SUBJECT", v62 + "XY", "\xFF\x40SUBJECT:" + v62 + "X"},  // 63rd in place of N, 64th dropped
  };
  for (const Case& c : cases) {
    const std::string line = MakeLongFieldLine(c.key, c.value);
    EXPECT_EQ(line.size(), 73u);
    EXPECT_EQ(line, c.line) << c.key;
  }
}

TEST(ReplyMessageBlocks, PinnedBytesOfASmallMessage) {
  // The empty second line still adds its line end, so the text is 9 + 1 + 4 + 24 = 38 bytes and
  // fits one block.
  const auto blocks = ReplyMessageBlocks(Outgoing("SYSOP", "Hello"), {"Hi there", ""});
  ASSERT_EQ(blocks.size(), 2 * kQwkBlockSize);
  std::string header(128, ' ');
  header.replace(0, 3, "+12");
  header.replace(8, 13, "03/05/0114:07");
  header.replace(21, 5, "SYSOP");
  header.replace(46, 8, "JOHN DOE");
  header.replace(71, 5, "Hello");
  // The block count is text at offset 116, while the conference number at 123 is binary with its
  // low byte first.
  header[116] = '2';
  header[122] = static_cast<char>(0xE1);
  header[123] = 12;
  header[124] = 0;
  std::string text = "Hi there" + kE3 + kE3 + "---" + kE3 + kTagline + "My tagline" + kE3;
  text.resize(128, ' ');
  EXPECT_EQ(std::string(blocks.begin(), blocks.end()), header + text);
}

TEST(ReplyMessageBlocks, NoTaglineLineWithoutATagline) {
  // Every message without a tagline went out with the program's tagline
  // line and nothing after it.
  MessageEntry e = Outgoing("SYSOP", "Hello");
  e.ReplyAddress = "";
  const auto blocks = ReplyMessageBlocks(e, {"Hi there"});
  std::string text = "Hi there" + kE3 + "---" + kE3;
  text.resize(128, ' ');
  ASSERT_EQ(blocks.size(), 2 * kQwkBlockSize);
  EXPECT_EQ(std::string(blocks.begin() + 128, blocks.end()), text);
}

// The messages have no lines of their own, so the text block opens with the long-field line if
// there is one and with the separator if not.
TEST(ReplyMessageBlocks, LongFieldsOnlyAbove25Characters) {
  const std::string n25(25, 'a');
  const auto exact = ReplyMessageBlocks(Outgoing(n25, "s"), {});
  EXPECT_EQ(std::string(exact.begin() + 128, exact.begin() + 131), "---");

  const std::string n26 = n25 + "b";
  const auto longer = ReplyMessageBlocks(Outgoing(n26, "s"), {});
  const std::string text(longer.begin() + 128, longer.end());
  EXPECT_EQ(text.substr(0, 74), MakeLongFieldLine("TO", n26) + kE3);
  EXPECT_EQ(std::string(longer.begin() + 21, longer.begin() + 46), n25);  // header keeps 25
}

TEST(ReplyMessageBlocks, TextFillingItsLastBlockIsFollowedByABlankBlock) {
  // lines + separators + "---" + tagline = exactly 256 bytes.
  MessageEntry e = Outgoing("SYSOP", "s");
  e.ReplyAddress = "T";
  // This comes to 4 + 13 + 2 = 19 bytes, so the line gets 236 characters and its line end makes
  // 256. That fills two text blocks; the blank block and the header bring the total to four.
  const std::size_t fixed = 4 + kTagline.size() + 2;  // "---"E3, tagline "T" E3
  const std::string line(256 - fixed - 1, 'x');
  const auto blocks = ReplyMessageBlocks(e, {line});
  ASSERT_EQ(blocks.size(), 4 * kQwkBlockSize);
  EXPECT_EQ(std::string(blocks.begin() + 116, blocks.begin() + 122), "4     ");
  EXPECT_EQ(std::string(blocks.end() - 128, blocks.end()), std::string(128, ' '));
  // The last byte of the second text block is the tagline's line end, which shows that the text
  // really ends on the block boundary.
  EXPECT_EQ(static_cast<std::uint8_t>(blocks[3 * 128 - 1]), 0xE3);
}

TEST(ReplyFileWriter, CreateThenExtend) {
  testing::TempDir dir;
  const auto path = dir / "MYBBS.MSG";
  {
    auto w = ReplyFileWriter::Create(path, "MYBBS");
    ASSERT_TRUE(w.ok());
    w->WriteReplyMessage(Outgoing("A", "one"), {"1"});
    ASSERT_TRUE(w->Close().ok());
  }
  const auto first = testing::ReadAll(path);
  // One block for the BBS ID, then a header and a text block for the message.
  ASSERT_EQ(first.size(), 3 * kQwkBlockSize);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 128), "MYBBS" + std::string(123, ' '));
  {
    auto w = ReplyFileWriter::OpenExisting(path);
    ASSERT_TRUE(w.ok());
    w->WriteReplyMessage(Outgoing("B", "two"), {"2"});
    ASSERT_TRUE(w->Close().ok());
  }
  const auto both = testing::ReadAll(path);
  ASSERT_EQ(both.size(), 5 * kQwkBlockSize);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
  // Block 3 is the second message's header, and its To field starts at offset 21.
  EXPECT_EQ(both[3 * 128 + 21], 'B');

  // One whole block and two bytes more.
  testing::WriteAll(dir / "TORN.MSG", std::string(130, ' '));
  EXPECT_EQ(ReplyFileWriter::OpenExisting(dir / "TORN.MSG").status().code(), StatusCode::kCorrupt);
}

}  // namespace
}  // namespace qp
