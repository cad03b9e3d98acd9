/*
 * Pins the exact text and order of the generated mail and news headers, the body labels, the bang
 * path and the message identifiers. Most header tests start from the same sample message, change
 * the fields they are about, and compare either the whole list of lines or single lines by index.
 * Those indexes depend on the fixed line order, so adding or moving a header line in the generator
 * shifts them. Time zone and clock are set explicitly where the expected text depends on them.
 */
#include "internet/header_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qp {
namespace {

using Lines = std::vector<std::string>;

// A complete message that suits both kinds of header. Its body is pure ASCII, so LabelBody sets
// us-ascii and 7bit; a test that changes the body afterwards has to label it again.
InternetMessage Outgoing() {
  InternetMessage m;
  m.To = "Bob Smith";
  m.SenderName = "Jane Doe";
  m.SenderAddress = "jane@example.org";
  m.Subject = "Re: OS/2 tips";
  // GenerateHeader copies this text unchanged, so it need not agree with the Date below.
  m.MessageId = "<31415c4e01_jane@example.org>";
  m.Date = DateTime{1996, 3, 7, 14, 3, 9};
  m.Organization = "Example BBS";
  // The blank line counts too, which gives "Lines: 3" in the news header.
  m.BodyLines = {"First line", "", "Last line"};
  LabelBody(m);
  return m;
}

TEST(GenerateHeader, NewsLinesInTheirOrder) {
  // The zone shows up with a minus sign in the Date line: 5 gives -0500, and the tests below get
  // -0000 from 0 and -1000 from 10.
  ScopedZoneHours zone(5);
  InternetMessage m = Outgoing();
  m.Newsgroups = {"comp.os.os2.misc"};
  m.HeaderLines = {"Note: taken over"};
  GenerateHeader(m, /*mail_kind=*/false, PathValue("jane@example.org"));
  EXPECT_EQ(m.HeaderLines, (Lines{
                               "Note: taken over",
                               "Path: example.org!jane",
                               "Newsgroups: comp.os.os2.misc",
                               "Message-ID: <31415c4e01_jane@example.org>",
                               "Date: 7 Mar 1996  14:03:09 -0500",
                               "MIME-Version: 1.0",
                               "Content-Type: text/plain; charset=us-ascii",
                               "Content-transfer-encoding: 7bit",
                               "From: Jane Doe <jane@example.org>",
                               "Subject: Re: OS/2 tips",
                               "X-FTN-To: Bob Smith",
                               "Organization: Example BBS",
                               "Lines: 3",
                               "X-Reader: Quillpost",
                           }));
}

TEST(GenerateHeader, NewsWithoutRecipientOrGroupsOrOrganization) {
  ScopedZoneHours zone(0);
  InternetMessage m = Outgoing();
  // With To empty the X-FTN-To line disappears, whereas the empty Organization still yields its
  // line. Newsgroups was never filled, so that line is missing as well.
  m.To = "";
  m.Organization = "";
  GenerateHeader(m, false, "jane");
  EXPECT_EQ(m.HeaderLines, (Lines{
                               "Path: jane",
                               "Message-ID: <31415c4e01_jane@example.org>",
                               "Date: 7 Mar 1996  14:03:09 -0000",
                               "MIME-Version: 1.0",
                               "Content-Type: text/plain; charset=us-ascii",
                               "Content-transfer-encoding: 7bit",
                               "From: Jane Doe <jane@example.org>",
                               "Subject: Re: OS/2 tips",
                               "Organization: ",
                               "Lines: 3",
                               "X-Reader: Quillpost",
                           }));
}

TEST(GenerateHeader, MailWithThreeExtraRecipients) {
  ScopedZoneHours zone(10);
  InternetMessage m = Outgoing();
  m.To = "bob@example.com";
  // The space before dave is kept: after the four spaces of a continuation line it makes five in
  // the expected text.
  m.ExtraRecipients = {"carol@example.com", " dave@example.com", "erin@example.com"};
  // The mail branch does not read the path value, so this text must not appear in any line.
  GenerateHeader(m, /*mail_kind=*/true, "ignored");
  EXPECT_EQ(m.HeaderLines, (Lines{
                               "Envelope-To: bob@example.com",
                               "Envelope-From: jane@example.org",
                               "Message-ID: <31415c4e01_jane@example.org>",
                               "Date: 7 Mar 1996  14:03:09 -1000",
                               "MIME-Version: 1.0",
                               "Content-Type: text/plain; charset=us-ascii",
                               "Content-transfer-encoding: 7bit",
                               "To: bob@example.com",
                               "Cc: carol@example.com,",
                               "     dave@example.com,",
                               "    erin@example.com",
                               "From: Jane Doe <jane@example.org>",
                               "Subject: Re: OS/2 tips",
                               "X-Reader: Quillpost",
                           }));
}

TEST(GenerateHeader, MailWithOneExtraRecipient) {
  InternetMessage m = Outgoing();
  m.ExtraRecipients = {"carol@example.com"};
  GenerateHeader(m, true, "");
  // Eight lines, Envelope-To to To, come before the Cc line, which puts it at index 8. A single
  // address ends without a comma.
  EXPECT_EQ(m.HeaderLines[8], "Cc: carol@example.com");
  EXPECT_EQ(m.HeaderLines[9], "From: Jane Doe <jane@example.org>");
}

// A body with bytes above 127 went out labelled us-ascii and 7bit.
TEST(LabelBody, EightBitBodyIsLabelledUtf8) {
  InternetMessage m = Outgoing();
  // The literal is split because a hex escape takes in every hex digit that follows: an "e"
  // directly after \x9F would become part of the escape.
  m.BodyLines.push_back(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  // Outgoing labelled the body before this line was added, so the labels would still say us-ascii
  // and 7bit without a second call.
  LabelBody(m);
  EXPECT_EQ(m.ContentType, "text/plain; charset=utf-8");
  EXPECT_EQ(m.TransferEncoding, "8bit");
  GenerateHeader(m, true, "");
  EXPECT_EQ(m.HeaderLines[5], "Content-Type: text/plain; charset=utf-8");
  EXPECT_EQ(m.HeaderLines[6], "Content-transfer-encoding: 8bit");
}

TEST(GenerateHeader, NewsgroupsThatWouldReach253AreLeftOut) {
  InternetMessage m = Outgoing();
  const std::string big(200, 'b');
  const std::string fill(60, 'f');
  // The short c.two follows the name that is left out, to show that the loop goes on after a miss:
  // 219 + 5 = 224 is under 253.
  m.Newsgroups = {"a.one", big, fill, "c.two"};
  GenerateHeader(m, false, "p");
  // "Newsgroups: a.one," is 18 long; 18 + 200 < 253 takes big, then fill
  // (219 + 60) does not fit, c.two does.
  EXPECT_EQ(m.HeaderLines[1], "Newsgroups: a.one," + big + ",c.two");

  InternetMessage last_skipped = Outgoing();
  last_skipped.Newsgroups = {"a.one", big, fill};
  GenerateHeader(last_skipped, false, "p");
  EXPECT_EQ(last_skipped.HeaderLines[1], "Newsgroups: a.one," + big + ",");
}

TEST(GenerateHeader, LongValuesAreCutAtTheLinesEnd) {
  InternetMessage m = Outgoing();
  // "Subject: " takes 9 of the 255 characters, so 246 of the 255 letters remain. Without a Cc line
  // the subject stands at index 9.
  m.Subject = std::string(255, 's');
  GenerateHeader(m, true, "");
  EXPECT_EQ(m.HeaderLines.at(9), "Subject: " + std::string(246, 's'));
}

TEST(PathValue, DomainFirstBangPath) {
  EXPECT_EQ(PathValue("jane@example.org"), "example.org!jane");
  EXPECT_EQ(PathValue("jane"), "jane");
  // The split is at the first @, so the rest keeps its own @ in front of the bang.
  EXPECT_EQ(PathValue("a@b@c"), "b@c!a");
}

TEST(GenerateMessageId, CounterRunsWithinOneSecond) {
  testing::ScopedClock clock({1996, 3, 7, 14, 3, 9});  // 826207389 = 0x313eec9d
  MessageIdGenerator ids;
  EXPECT_EQ(ids.Generate("jane@example.org"), "<313eec9d01_jane@example.org>");
  EXPECT_EQ(ids.Generate("jane@example.org"), "<313eec9d02_jane@example.org>");
  // One second later the stamp rises from 313eec9d to 313eec9e and the counter starts again at 01.
  clock.clock().Set({1996, 3, 7, 14, 3, 10});
  EXPECT_EQ(ids.Generate("x"), "<313eec9e01_x>");
  // The call above used 01 and these nine use 02 to 10, so the next identifier carries 11.
  for (int i = 2; i <= 10; ++i) ids.Generate("x");
  EXPECT_EQ(ids.Generate("x"), "<313eec9e11_x>");
  // Five seconds after the start of 1970 the stamp is 5, which shows the padding to eight digits:
  // 00000005, then counter 01.
  clock.clock().Set({1970, 1, 1, 0, 0, 5});
  EXPECT_EQ(ids.Generate("y"), "<0000000501_y>");
}

}  // namespace
}  // namespace qp
