#include "internet/soup_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qp {
namespace {

using Lines = std::vector<std::string>;

std::vector<InternetMessage> ReadAllMessages(SoupFormat format, const std::string& bytes,
                                             bool* opened = nullptr) {
  testing::TempDir dir;
  testing::WriteAll(dir / "AREA.MSG", bytes);
  SoupReader reader(format);
  std::vector<InternetMessage> out;
  const bool ok = reader.Open(dir / "AREA.MSG");
  if (opened != nullptr) *opened = ok;
  if (!ok) return out;
  InternetMessage m;
  while (reader.ReadNextMessage(m)) {
    reader.ReadBody(m);
    out.push_back(m);
  }
  return out;
}

std::string Rnews(const std::string& text) {
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

std::string Binary(const std::string& text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  std::string head{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8), static_cast<char>(n)};
  return head + text;
}

TEST(SoupReader, NewsBatchOfThreeTakesExactlyTheStatedBytes) {
  const std::string a = "Subject: one\n\nfirst body\n";
  const std::string b = "Subject: two\n\nsecond body";  // no final line feed
  const std::string c = "Subject: three\nFrom: x@y\n\nthird\n\n";
  const auto messages = ReadAllMessages(SoupFormat::kNewsBatch, Rnews(a) + Rnews(b) + Rnews(c));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].Subject.View(), "one");
  EXPECT_EQ(messages[0].BodyLines, (Lines{"first body"}));
  EXPECT_EQ(messages[1].Subject.View(), "two");
  EXPECT_EQ(messages[1].BodyLines, (Lines{"second body"}));
  EXPECT_EQ(messages[2].HeaderLines, (Lines{"Subject: three", "From: x@y"}));
  EXPECT_EQ(messages[2].BodyLines, (Lines{"third", ""}));
}

TEST(SoupReader, MailboxSplitsOnlyAtTheToken) {
  const std::string box =
      "From alice@example.org Thu Mar  7 14:03:09 1996\n"
      "Subject: one\n"
      "\n"
      "From bob, who wrote this line\n"
      "From alice@example.orgX glued\n"
      "Subject: mid\n"
      "\n"
      "From alice@example.org Fri Mar  8 09:00:00 1996\n"
      "Subject: two\n"
      "\n"
      "last line without line feed";
  const auto messages = ReadAllMessages(SoupFormat::kMailbox, box);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].Subject.View(), "one");
  EXPECT_EQ(messages[0].BodyLines, (Lines{"From bob, who wrote this line"}));
  // "From " + token with anything after it separates.
  EXPECT_EQ(messages[1].Subject.View(), "mid");
  EXPECT_EQ(messages[1].BodyLines, (Lines{}));
  EXPECT_EQ(messages[2].Subject.View(), "two");
  EXPECT_EQ(messages[2].BodyLines, (Lines{"last line without line feed"}));
}

TEST(SoupReader, MailboxTokenForms) {
  // No blank after the token: every "From " line separates.
  auto messages = ReadAllMessages(SoupFormat::kMailbox,
                                  "From someone\nSubject: a\n\nx\nFrom other\nSubject: b\n\ny\n");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].Subject.View(), "b");

  // No "From " first line: reading starts at the file's start.
  messages = ReadAllMessages(SoupFormat::kMailbox, "Subject: bare\n\nbody\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Subject.View(), "bare");

  // A first line shorter than 5 characters: nothing is read.
  bool opened = true;
  messages = ReadAllMessages(SoupFormat::kMailbox, "From\nSubject: x\n\n", &opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(messages.empty());

  // Consecutive separators hold no message.
  messages = ReadAllMessages(SoupFormat::kMailbox, "From a b\nFrom a c\nSubject: s\n\nz\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Subject.View(), "s");
}

TEST(SoupReader, MailboxSeparatorAtEveryOffsetAcrossTheReadAheadWindowsEnd) {
  // The first read-ahead window holds the file's first kReadAhead bytes.
  // The second message's separator line starts `back` bytes before its end:
  // cut there anywhere, or just past it, it still separates; lines that only
  // look like separators, before and after it, do not.
  const std::string separator = "From a@b.c Thu Mar  7 14:03:09 1996\n";
  for (std::size_t back = 0; back <= separator.size() + 2; ++back) {
    std::string box = separator + "Subject: one\n\n>From a@b.c quoted\n";
    const std::size_t before = kReadAhead - back;  // where the second separator starts
    std::size_t lines = 1;
    while (box.size() < before) {
      const std::size_t n = std::min<std::size_t>(before - box.size() - 1, 80);
      box += std::string(n, 'x') + "\n";  // (the last may be empty)
      ++lines;
    }
    ASSERT_EQ(box.size(), before);
    box += separator + "Subject: two\n\nFrom bob, who only looks like one\nend\n";
    const auto messages = ReadAllMessages(SoupFormat::kMailbox, box);
    ASSERT_EQ(messages.size(), 2u) << back;
    EXPECT_EQ(messages[0].Subject.View(), "one") << back;
    EXPECT_EQ(messages[0].BodyLines.size(), lines) << back;
    EXPECT_EQ(messages[1].Subject.View(), "two") << back;
    EXPECT_EQ(messages[1].BodyLines, (Lines{"From bob, who only looks like one", "end"})) << back;
  }
}

TEST(SoupReader, BinaryFramesAndTruncation) {
  const std::string a = "Subject: one\n\nbody one\n";
  const std::string b = "Subject: two\n\nbody two\n";
  auto messages =
      ReadAllMessages(SoupFormat::kBinary, Binary(a) + Binary(b) + std::string(2, '\0'));
  ASSERT_EQ(messages.size(), 2u);  // fewer than 4 length bytes end the file silently
  EXPECT_EQ(messages[1].BodyLines, (Lines{"body two"}));

  // A length running past the end: the message holds what could be read.
  std::string cut = Binary(a) + Binary(b + "more text\n");
  cut.resize(cut.size() - 6);
  messages = ReadAllMessages(SoupFormat::kBinary, cut);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].BodyLines, (Lines{"body two", "more"}));
}

TEST(SoupReader, HugeDeclaredLengthReadsOnlyWhatIsThere) {
  // A frame claiming 4 GB: the reader holds no more than its window and
  // the message is what the file has.
  const std::string bytes = std::string("\xFF\xFF\xFF\xFF", 4) + "Subject: huge\n\nsmall\n";
  const auto messages = ReadAllMessages(SoupFormat::kBinary, bytes);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Subject.View(), "huge");
  EXPECT_EQ(messages[0].BodyLines, (Lines{"small"}));
  const auto news =
      ReadAllMessages(SoupFormat::kNewsBatch, "#! rnews 9999999999\nSubject: n\n\nx\n");
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].BodyLines, (Lines{"x"}));
}

TEST(SoupReader, NewsBatchBadFramesEndTheFile) {
  const std::string good = Rnews("Subject: kept\n\nx\n");
  for (const std::string& bad : {std::string("#! rnews abc\nSubject: lost\n\n"),
                                 std::string("#! rnews 123456789012345"), std::string("garbage")}) {
    const auto messages = ReadAllMessages(SoupFormat::kNewsBatch, good + bad + good);
    ASSERT_EQ(messages.size(), 1u) << bad;
    EXPECT_EQ(messages[0].Subject.View(), "kept");
  }
  // A short last message whose frame is under 20 bytes is still read.
  const auto messages = ReadAllMessages(SoupFormat::kNewsBatch, good + Rnews("\nhi\n"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].BodyLines, (Lines{"hi"}));
}

TEST(SoupReader, TabsExpandedOnlyInLinesShorterThan128) {
  const std::string short_line = "a\tb" + std::string(97, 'c');  // 100 characters
  const std::string long_line = "a\tb" + std::string(127, 'c');  // 130 characters
  const auto messages = ReadAllMessages(
      SoupFormat::kNewsBatch, Rnews("Subject: t\n\n" + short_line + "\n" + long_line + "\n\tx\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].BodyLines,
            (Lines{"a       b" + std::string(97, 'c'), long_line, "        x"}));
}

TEST(SoupReader, LongLinesCrLfAndTheWindowBoundary) {
  const std::string l600(600, 'x');
  const std::string l255(255, 'y');
  const auto messages =
      ReadAllMessages(SoupFormat::kBinary,
                      Binary("Subject: long\r\n\r\n" + l600 + "\r\n" + l255 + "\n" + "end\r\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Subject.View(), "long");
  EXPECT_EQ(messages[0].BodyLines, (Lines{std::string(255, 'x'), std::string(255, 'x'),
                                          std::string(90, 'x'), l255, "end"}));

  // A message longer than the window is read whole, the line on the
  // boundary joined again.
  std::string body;
  Lines expected;
  for (int i = 0; body.size() < kPacketWindowSize + 100'000; ++i) {
    expected.push_back("line " + std::to_string(i) + " " + std::string(i % 70, 'z'));
    body += expected.back() + "\n";
  }
  for (SoupFormat form : {SoupFormat::kBinary, SoupFormat::kNewsBatch, SoupFormat::kMailbox}) {
    const std::string text = "Subject: big\n\n" + body;
    const std::string bytes = form == SoupFormat::kBinary ? Binary(text) + Binary(text)
                              : form == SoupFormat::kNewsBatch
                                  ? Rnews(text) + Rnews(text)
                                  : "From me x\n" + text + "From me y\n" + text;
    const auto big = ReadAllMessages(form, bytes);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].BodyLines, expected);
    EXPECT_EQ(big[1].BodyLines, expected);
  }
}

// A header line of exactly 255 characters was followed by an empty piece,
// which ended the header block there.
TEST(SoupReader, HeaderLineOf255CharactersIsOneLine) {
  const std::string x_line = "X-Long: " + std::string(247, 'h');
  ASSERT_EQ(x_line.size(), 255u);
  const auto messages =
      ReadAllMessages(SoupFormat::kNewsBatch, Rnews(x_line + "\r\nSubject: after\n\nbody\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].HeaderLines, (Lines{x_line, "Subject: after"}));
  EXPECT_EQ(messages[0].BodyLines, (Lines{"body"}));
}

// A message read straight into a stored text block is the one read as
// strings, stored: its header lines, an empty line and its body lines, 0
// bytes made blanks, each line ended by a 0 byte.
TEST(SoupReader, MessageIntoBlocksStoresTheLinesReadAsStrings) {
  std::string big;  // lines of every length up to 299 across the window's end
  for (int i = 0; big.size() < kPacketWindowSize + 70'000; ++i) {
    big += std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) big += "\tx";
    big += i % 5 == 0 ? "\r\n" : "\n";
  }
  // The window's last 10 bytes are "short\n" and "last": its last line is
  // read from fewer bytes than a scan step, and "last" continues past it.
  const std::string head = "Subject: t\n\n";
  const std::size_t window_body = kPacketWindowSize - head.size();
  std::string near_end;
  while (near_end.size() + 52 <= window_body - 10) near_end += std::string(50, 'n') + "\n";
  near_end += std::string(window_body - 10 - near_end.size() - 1, 'n') + "\n";
  near_end += "short\nlast\t7\r\nafter the window's end\n";
  const std::string newsgroups =
      "Newsgroups: " + std::string(250, 'g') + "," + std::string(300, 'h');
  const std::string texts[] = {
      head + "plain\n\nlines\n",
      head + "crlf\r\ncrcrlf\r\r\nlast without a line feed",
      head + "a\tb\n\t\n" + std::string(126, 'c') + "\t\n" + std::string(127, 'c') + "\t\n",
      head + std::string(100, '\t') + "\n" + std::string(120, 'd') + "\t\te\n",
      // A last line shorter than a scan step, with a 0 byte, a tab and a
      // carriage return; one of exactly fifteen characters.
      head + "first line\n" + std::string("a\0\tb\r\n", 6),
      head + "first line\n" + std::string(15, 'k') + "\n",
      // Tabs that widen to one blank, with text between them.
      head + "abcdefg\tXY\tz\n" + "1234567\t\tq\n" + "abcdefghijklmno\tXYZ\tw\t\n",
      head + std::string("nul\0byte\n\0\n\t\0tab\n", 17) + std::string(200, '\0') + "\n",
      head + std::string(15, 'f') + "\n" + std::string(16, 'f') + "\n" + std::string(17, 'f') +
          "\n",
      head + std::string(255, 'g') + "\n" + std::string(255, 'g') + "\r\n" + std::string(256, 'g') +
          "\n",
      head + std::string(600, 'h') + "\r\n" + std::string(254, 'h') + "\r\r\r\n" + "end",
      head + big,
      head + near_end,
      "X-Long: " + std::string(247, 'x') + "\r\n" + std::string("X-Nul: a\0b\r\n", 13) +
          newsgroups + "\nFrom: a@b\n\nbody\n",
      "Subject: no body",
  };
  for (const std::string& text : texts) {
    for (SoupFormat form : {SoupFormat::kBinary, SoupFormat::kNewsBatch}) {
      const std::string bytes =
          form == SoupFormat::kBinary ? Binary(text) + Binary(text) : Rnews(text) + Rnews(text);
      const auto as_strings = ReadAllMessages(form, bytes);
      ASSERT_EQ(as_strings.size(), 2u);
      Lines lines = as_strings[0].HeaderLines;
      lines.emplace_back();
      lines.insert(lines.end(), as_strings[0].BodyLines.begin(), as_strings[0].BodyLines.end());
      std::string expected;
      for (std::string& line : lines) {
        std::replace(line.begin(), line.end(), '\0', ' ');
        expected += line + '\0';
      }

      testing::TempDir dir;
      testing::WriteAll(dir / "AREA.MSG", bytes);
      SoupReader reader(form);
      ASSERT_TRUE(reader.Open(dir / "AREA.MSG"));
      TextBlocks blocks;
      reader.SetHeaderBlocks(&blocks);
      InternetMessage m;
      m.KeepHeaderLines = false;
      while (reader.ReadNextMessage(m)) {
        EXPECT_TRUE(m.HeaderLines.empty());
        reader.ReadBody(blocks);
      }
      ASSERT_EQ(blocks.blocks(), 2u);
      EXPECT_EQ(blocks.Lines(0), expected) << text.substr(0, 40);
      EXPECT_EQ(blocks.Lines(1), expected) << text.substr(0, 40);
    }
  }
}

TEST(SoupReader, MissingFileYieldsNothing) {
  testing::TempDir dir;
  SoupReader reader(SoupFormat::kBinary);
  EXPECT_FALSE(reader.Open(dir / "NONE.MSG"));
  InternetMessage m;
  EXPECT_FALSE(reader.ReadNextMessage(m));
}

}  // namespace
}  // namespace qp
