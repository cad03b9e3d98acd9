/*
 * Feeds header texts from memory through ParseHeader and calls the value splitters directly,
 * comparing the resulting fields and stored lines. TextLineSource stands in for the packet's
 * source and cuts lines at 255 characters, which lets the tests reach the continuation of long
 * Newsgroups lines. Parse wraps source, message and parser in one call and can also hand back the
 * line after the header, to show where the parser stopped.
 */
#include "internet/internet_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

// Serves the lines of a text as the packet reader does: pieces of at most
// 255 characters, "cut" on pieces that did not end with a line feed, and
// empty lines once the text is used up.
class TextLineSource : public LineSource {
 public:
  explicit TextLineSource(std::string text) : text_(std::move(text)) {}
  std::string_view ReadLine() override {
    if (pos_ >= text_.size()) {
      // No line feed ended this empty line, so it counts as cut.
      cut_ = true;
      line_.clear();
      return line_;
    }
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && end - pos_ < kMaxInternetLine) ++end;
    line_ = text_.substr(pos_, end - pos_);
    // A line of exactly 255 characters followed by a line feed is not cut, because the scan stops
    // right on the line feed. A last line without one is cut.
    cut_ = !(end < text_.size() && text_[end] == '\n');
    // Skips the line feed after a whole line; after a cut, the next piece starts at the very next
    // character.
    pos_ = cut_ ? end : end + 1;
    return line_;
  }
  bool LastLineCut() const override { return cut_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  // Holds the text behind the view ReadLine returns, so that view lasts until the next call.
  std::string line_;
  bool cut_ = false;
};

InternetMessage Parse(const std::string& text, std::string* first_body_line = nullptr) {
  TextLineSource source(text);
  InternetMessage m;
  ParseHeader(source, m);
  // One more read shows that the empty line was consumed and the body was left untouched.
  if (first_body_line != nullptr) *first_body_line = std::string(source.ReadLine());
  return m;
}

TEST(ParseHeader, ReadsTheIndexFieldsAndKeepsTheLines) {
  // ParseHeader converts dates with the process-wide zone, so it is held at 0 to keep 08:12:31
  // unchanged.
  ScopedZoneHours zone(0);
  std::string body;
  const InternetMessage m = Parse(
      "Path: news!site\n"
      "From: Jane Doe <jane@example.org>\n"
      "Newsgroups: comp.os.os2.misc,comp.os.os2.apps\n"
      "Subject:   Hello there  \n"
      "Message-ID: <abc@example.org>\n"
      "Date: Tue, 15 Nov 1994 08:12:31 +0000\n"
      "MIME-Version: 1.0\n"
      "\n"
      "Body line\n",
      &body);
  // The empty line ends the block and is not stored, which leaves seven lines.
  EXPECT_EQ(m.HeaderLines.size(), 7u);
  EXPECT_EQ(m.HeaderLines[1], "From: Jane Doe <jane@example.org>");
  // The blank before "<" belongs to the name, as ParseFromValue does not trim.
  EXPECT_EQ(m.SenderName.View(), "Jane Doe ");
  EXPECT_EQ(m.SenderAddress.View(), "jane@example.org");
  EXPECT_EQ(m.Subject.View(), "Hello there");
  EXPECT_EQ(m.MessageId.View(), "<abc@example.org>");
  EXPECT_EQ(m.Date, (DateTime{1994, 11, 15, 8, 12, 31}));
  EXPECT_EQ(m.Newsgroups, (std::vector<std::string>{"comp.os.os2.misc", "comp.os.os2.apps"}));
  EXPECT_EQ(m.To.View(), "");
  EXPECT_EQ(body, "Body line");
}

TEST(ParseHeader, EnvelopeToWinsWhereverItStands) {
  struct Case {
    const char* header;
    const char* to;
  };
  // First Envelope-to replaces a To already set, then To finds the field filled, and last the
  // first of two To lines stays, whatever their letter case.
  const Case cases[] = {
      {"To: first@a\nEnvelope-to: env@b\n\n", "env@b"},
      {"Envelope-to: env@b\nTo: first@a\n\n", "env@b"},
      {"TO: first@a\nto: second@a\n\n", "first@a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.header).To.View(), c.to) << c.header;
}

TEST(ParseHeader, LongLineArrivesAsTwoHeaderLines) {
  const std::string long_line = "X-Long: " + std::string(292, 'x');
  ASSERT_EQ(long_line.size(), 300u);
  const InternetMessage m = Parse(long_line + "\nSubject: s\n\n");
  ASSERT_EQ(m.HeaderLines.size(), 3u);
  // 300 characters arrive as 255 and 45. ParseHeader joins pieces for Newsgroups alone, so the
  // second piece of this line is stored as a header line of its own.
  EXPECT_EQ(m.HeaderLines[0], long_line.substr(0, 255));
  EXPECT_EQ(m.HeaderLines[1], long_line.substr(255));
  EXPECT_EQ(m.HeaderLines[1].size(), 45u);
  EXPECT_EQ(m.Subject.View(), "s");
}

TEST(ParseHeader, OverLongNewsgroupsLineContinuesWithItsNextPiece) {
  // The names a.xxx... straddle the 255-character boundary of the line.
  std::string groups;
  std::vector<std::string> names;
  // Ten names of 27 characters and two of 28, with 11 commas and the 12 characters of "Newsgroups:
  // ", make 349. The cut at 255 falls 19 characters into the name that starts with "group8", so
  // that name is whole only if the pieces are joined.
  for (int i = 0; i < 12; ++i) {
    names.push_back("group" + std::to_string(i) + "." + std::string(20, 'g'));
    groups += (i ? "," : "") + names.back();
  }
  const std::string line = "Newsgroups: " + groups;
  ASSERT_GT(line.size(), 255u);
  const InternetMessage m = Parse(line + "\nSubject: after\n\n");
  EXPECT_EQ(m.Newsgroups, names);
  // Both pieces stay in the header block, so the stored text is complete.
  ASSERT_EQ(m.HeaderLines.size(), 3u);
  EXPECT_EQ(m.HeaderLines[0] + m.HeaderLines[1], line);
  EXPECT_EQ(m.Subject.View(), "after");
}

TEST(ParseHeader, MoreThan128LinesKeepsTheRestAndReadsTheirFields) {
  std::string text;
  for (int i = 0; i < 140; ++i) text += "X-Line: " + std::to_string(i) + "\n";
  text += "Subject: late\n\nbody\n";
  std::string body;
  const InternetMessage m = Parse(text, &body);
  EXPECT_EQ(m.HeaderLines.size(), kMaxHeaderLines);
  // 140 numbered lines and the Subject make 141, which is 13 more than the 128 that HeaderLines
  // takes.
  ASSERT_EQ(m.OverflowHeaderLines.size(), 13u);
  EXPECT_EQ(m.OverflowHeaderLines.front(), "X-Line: 128");
  EXPECT_EQ(m.OverflowHeaderLines.back(), "Subject: late");
  EXPECT_EQ(m.Subject.View(), "late");
  EXPECT_EQ(body, "body");
}

TEST(ParseHeader, BlockWithoutEmptyLineEndsWithTheData) {
  // The last line lacks a line feed; the empty line the source then yields ends the parser's loop.
  const InternetMessage m = Parse("Subject: only\nFrom: a@b");
  EXPECT_EQ(m.HeaderLines.size(), 2u);
  EXPECT_EQ(m.SenderAddress.View(), "a@b");
}

TEST(ParseFromValue, Forms) {
  struct Case {
    const char* value;
    const char* name;
    const char* address;
  };
  // The blanks in the expected texts matter, since nothing is trimmed: "Jane  (home)" has one from
  // each side of the removed address.
  const Case cases[] = {
      {"jane@example.org", "jane@example.org", "jane@example.org"},
      {"jane@example.org (Jane Doe)", "Jane Doe", "jane@example.org "},
      {"\"Jane Doe\" <jane@example.org>", "\"Jane Doe\" ", "jane@example.org"},
      {"<jane@example.org>", "", "jane@example.org"},
      {"Jane <jane@example.org> (home)", "Jane  (home)", "jane@example.org"},
      {"Jane <jane@example.org", "Jane ", "jane@example.org"},
      {"jane@example.org (Jane", "Jane", "jane@example.org "},
      {"(jane@example.org)", "jane@example.org", "jane@example.org"},
  };
  for (const Case& c : cases) {
    InternetMessage m;
    ParseFromValue(c.value, m);
    EXPECT_EQ(m.SenderName.View(), c.name) << c.value;
    EXPECT_EQ(m.SenderAddress.View(), c.address) << c.value;
  }
}

TEST(ParseHeader, SenderNameDefaultsToTheAddress) {
  // ParseFromValue leaves the name empty for this form, as its own test shows; the default comes
  // from the end of ParseHeader.
  const InternetMessage m = Parse("From: <only@addr>\n\n");
  EXPECT_EQ(m.SenderName.View(), "only@addr");
  EXPECT_EQ(m.SenderAddress.View(), "only@addr");
}

TEST(HeaderValue, TrimsSpacesOnly) {
  // The first colon alone separates keyword and value, so later ones stay in the text.
  EXPECT_EQ(HeaderValue("Subject:  a: b  "), "a: b");
  EXPECT_EQ(HeaderValue("Subject:\tx"), "\tx");
  EXPECT_EQ(HeaderValue("no colon"), "");
}

TEST(SplitNewsgroups, KeepsBlanksCutsNamesAndStopsAt250) {
  InternetMessage m;
  // The empty entry and the one of two blanks are skipped. The 70 letters after the last comma
  // come back as the rest and are cut to 64.
  SplitNewsgroups("a.b, c.d,,  ," + std::string(70, 'n'), m, nullptr);
  EXPECT_EQ(m.Newsgroups, (std::vector<std::string>{"a.b", " c.d", std::string(64, 'n')}));

  InternetMessage many;
  std::string value;
  for (int i = 0; i < 260; ++i) {
    if (i > 0) value += ',';
    value += std::to_string(i);
  }
  SplitNewsgroups(value, many, nullptr);
  // The names 0 to 249 fill the list; "250" to "259" stay in the rest and are dropped.
  ASSERT_EQ(many.Newsgroups.size(), kMaxNewsgroups);
  EXPECT_EQ(many.Newsgroups.back(), "249");
}

TEST(SplitAddressList, FirstEntryBecomesToAndFiftyEntriesAreSplit) {
  InternetMessage m;
  // Both addresses enter the list first, then the front one moves to To. The blank before the
  // second stays.
  SplitAddressList("a@x, b@x", m, nullptr);
  EXPECT_EQ(m.To.View(), "a@x");
  EXPECT_EQ(m.ExtraRecipients, (std::vector<std::string>{" b@x"}));
  // To is already set, so the new address is added at the end and none moves.
  SplitAddressList("c@x", m, nullptr);
  EXPECT_EQ(m.To.View(), "a@x");
  EXPECT_EQ(m.ExtraRecipients, (std::vector<std::string>{" b@x", "c@x"}));

  InternetMessage many;
  // With To filled, no entry leaves the list, so each position matches the number stored there.
  many.To = "set";
  std::string value;
  for (int i = 0; i < 53; ++i) {
    if (i > 0) value += ',';
    value += std::to_string(i);
  }
  SplitAddressList(value, many, nullptr);
  ASSERT_EQ(many.ExtraRecipients.size(), kMaxSplitRecipients + 1);
  EXPECT_EQ(many.ExtraRecipients[49], "49");
  EXPECT_EQ(many.ExtraRecipients[50], "50,51,52");
}

}  // namespace
}  // namespace qp
