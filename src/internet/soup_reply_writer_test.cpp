/*
 * Runs the writer in a temporary directory and compares the files it leaves, byte for byte where
 * the form matters. The fixture fixes the clock, the zone, the hundredths and the Message-ID
 * source, so file names and headers are known beforehand. Each writer lives in an inner block or
 * loop body, so its destructor has run before the final checks and they see what really remains on
 * disk. The prefix arithmetic is tested alone, without a directory.
 */
#include "internet/soup_reply_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "internet/soup_reader.h"
#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kMailConference = 0;
constexpr int kNewsConference = 1;

// A site with one mail and one news conference, so the conference number given to Outgoing decides
// which kind of reply file is used.
BbsEntry Site(std::int32_t number = 7, bool binary = false) {
  BbsEntry site;
  site.BbsNumber = number;
  site.Kind = kKindSoup;
  site.BbsId = kSoupBbsId;
  site.UserName = "jane@example.org";
  site.ControlInfo = "Example Org";
  site.BinaryReplies = binary;
  site.conferences.Add(kMailConference, "Mail", /*mail_area=*/true, true, 4);
  site.conferences.Add(kNewsConference, "comp.os.os2.misc", /*mail_area=*/false, true, 4);
  return site;
}

MessageEntry Outgoing(std::int32_t conference, const char* to, const char* subject) {
  MessageEntry e = MakeEntry(0, conference, 7);
  e.ToName = to;
  e.FromName = "Jane Doe";
  e.Subject = subject;
  // One second earlier than the fixture's clock, so a test can tell the message's own date from
  // the moment that names the file and stamps the Message-ID.
  e.Date = PackDate({1996, 3, 7, 14, 3, 8});
  e.SetOutgoing(true);
  return e;
}

class SoupReplyWriterTest : public ::testing::Test {
 protected:
  SoupReplyWriterOptions Options() {
    SoupReplyWriterOptions o;
    o.hundredths = [] { return 42; };
    // Each test has its own generator, so the counter in the IDs starts at 01 whichever tests ran
    // before.
    o.message_ids = &ids_;
    return o;
  }
  // 7 March, 14:03:09.42: ((7 * 86400 + 50589) * 100 + 42) mod 10^6.
  static constexpr char kFirstPrefix[] = "R538942";

  testing::TempDir dir_;
  testing::ScopedClock clock_{{1996, 3, 7, 14, 3, 9}};  // Message-ID stamp 313eec9d
  // Shows up as "-0500" in the Date header; the hour printed there stays the message's own 14.
  ScopedZoneHours zone_{5};
  MessageIdGenerator ids_;
};

TEST_F(SoupReplyWriterTest, MailWithTypedRecipientsInTheMailboxForm) {
  BbsEntry site = Site();
  {
    SoupReplyWriter writer(dir_.path(), Options());
    const Lines text = {"To: a@x, b@x", "Cc: c@x", "", "Hi.", "From the start"};
    ASSERT_TRUE(writer.Add(site, Outgoing(kMailConference, "bob@example.com", "Hello"), text).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  // The separator carries the message's 14:03:08, while the file name comes from the clock's
  // 14:03:09.42. Only the body line starting "From " is escaped.
  EXPECT_EQ(testing::ReadText(dir_ / "R538942.MSG"),
            "From jane@example.org Thu Mar  7 14:03:08 1996\n"
            "Envelope-To: a@x\n"
            "Envelope-From: jane@example.org\n"
            "Message-ID: <313eec9d01_jane@example.org>\n"
            "Date: 7 Mar 1996  14:03:08 -0500\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=us-ascii\n"
            "Content-transfer-encoding: 7bit\n"
            "To: a@x\n"
            "Cc:  b@x,\n"
            "    c@x\n"
            "From: Jane Doe <jane@example.org>\n"
            "Subject: Hello\n"
            "X-Reader: Quillpost\n"
            "\n"
            "\n"
            "Hi.\n"
            ">From the start\n");
  EXPECT_EQ(testing::ReadText(dir_ / "REPLIES"), "R538942\tmail\tmn\n");
}

TEST_F(SoupReplyWriterTest, NewsWithContinuedGroupsControlLinesAndTypedHeader) {
  BbsEntry site = Site();
  // The comma and the leading dots join the two Newsgroups lines into "comp.a,comp.b", replacing
  // the conference's group. Note is kept as a header, the MSGID control line turns into an X-FTN
  // header, and the REPLY control line appears nowhere. "Lines: 2" counts the empty line and
  // "Body".
  const Lines text = {"Newsgroups: comp.a,",  "..comp.b", "Note: hello",
                      "\x01MSGID: 1:2/3 abc", "",         "Body",
                      "\x01REPLY: 1:2/4 def"};
  {
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kNewsConference, "All", "News"), text).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  const std::string message =
      "Note: hello\n"
      "X-FTN-MSGID:1:2/3 abc\n"
      "Path: example.org!jane\n"
      "Newsgroups: comp.a,comp.b\n"
      "Message-ID: <313eec9d01_jane@example.org>\n"
      "Date: 7 Mar 1996  14:03:08 -0500\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=us-ascii\n"
      "Content-transfer-encoding: 7bit\n"
      "From: Jane Doe <jane@example.org>\n"
      "Subject: News\n"
      "Organization: Example Org\n"
      "Lines: 2\n"
      "X-Reader: Quillpost\n"
      "\n"
      "\n"
      "Body\n";
  // The size is taken from the expected text, so a wrong byte count fails even when the text
  // itself is right.
  EXPECT_EQ(testing::ReadText(dir_ / "R538942.MSG"),
            "#! rnews " + std::to_string(message.size()) + "\n" + message);
  EXPECT_EQ(testing::ReadText(dir_ / "REPLIES"), "R538942\tnews\tun\n");
}

TEST_F(SoupReplyWriterTest, BinaryFormOneFilePerKindAndTagline) {
  BbsEntry site = Site(7, /*binary=*/true);
  MessageEntry news = Outgoing(kNewsConference, "Bob", "N");
  news.ReplyAddress = "A tagline";
  {
    // The news message comes between the two mails, so the second mail must find the first one's
    // file again instead of starting a third.
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kMailConference, "b@x", "M1"), {"one"}).ok());
    ASSERT_TRUE(writer.Add(site, news, {"two"}).ok());
    ASSERT_TRUE(writer.Add(site, Outgoing(kMailConference, "b@x", "M2"), {"three"}).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  // Both files are created at the same moment, so the second takes the next number; the lines
  // follow the order of creation.
  EXPECT_EQ(testing::ReadText(dir_ / "REPLIES"), "R538942\tmail\tbn\nR538943\tnews\tBn\n");
  const std::string mail = testing::ReadText(dir_ / "R538942.MSG");
  // Two frames, each length in front of its text, most significant byte first.
  std::size_t at = 0;
  int frames = 0;
  while (at < mail.size()) {
    ASSERT_LE(at + 4, mail.size());
    // Through unsigned char, because a plain char may be negative and would spoil the bits above
    // it.
    const std::size_t n = (static_cast<unsigned char>(mail[at]) << 24) |
                          (static_cast<unsigned char>(mail[at + 1]) << 16) |
                          (static_cast<unsigned char>(mail[at + 2]) << 8) |
                          static_cast<unsigned char>(mail[at + 3]);
    const std::string text = mail.substr(at + 4, n);
    EXPECT_TRUE(text.starts_with("Envelope-To: b@x\n")) << text;
    at += 4 + n;
    ++frames;
  }
  // Ending exactly at the file's size shows that no byte lies outside a frame.
  EXPECT_EQ(at, mail.size());
  EXPECT_EQ(frames, 2);
  const std::string news_file = testing::ReadText(dir_ / "R538943.MSG");
  EXPECT_TRUE(
      news_file.ends_with("X-FTN-To: Bob\nOrganization: Example Org\nLines: 2\n"
                          "X-Reader: Quillpost\n\ntwo\nA tagline\n"))
      << news_file;
}

TEST_F(SoupReplyWriterTest, BinaryMessageOf600000BytesHasItsLength) {
  BbsEntry site = Site(7, true);
  // 6000 lines of 99 characters and a line feed are 600000 bytes, too many for two length bytes,
  // so the third must be right as well.
  Lines body(6000, std::string(99, 'q'));
  {
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kNewsConference, "", "Big"), body).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  const std::string file = testing::ReadText(dir_ / "R538942.MSG");
  ASSERT_GT(file.size(), 600'000u);
  const std::size_t n =
      (static_cast<unsigned char>(file[0]) << 24) | (static_cast<unsigned char>(file[1]) << 16) |
      (static_cast<unsigned char>(file[2]) << 8) | static_cast<unsigned char>(file[3]);
  // The length leaves out its own four bytes.
  EXPECT_EQ(n, file.size() - 4);
}

TEST_F(SoupReplyWriterTest, NewsLongerThanTheWindowIsWrittenWhole) {
  BbsEntry site = Site();
  const Lines body(6000, std::string(99, 'q'));
  {
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kNewsConference, "", "Big"), body).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  const std::string file = testing::ReadText(dir_ / "R538942.MSG");
  const std::size_t lf = file.find('\n');
  const std::string text = file.substr(lf + 1);
  // Makes sure the message really is larger than the window, so that Add writes the buffer out
  // before Finish.
  EXPECT_GT(text.size(), kPacketWindowSize);
  EXPECT_EQ(file.substr(0, lf), "#! rnews " + std::to_string(text.size()));
  EXPECT_TRUE(text.ends_with("\n\n" + std::string(99, 'q') + "\n") ||
              text.ends_with(std::string(99, 'q') + "\n"));
  // Nothing else in the text has a small "q", so the count is exact: 594000. A header with one in
  // it would break this check.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'q'), 6000 * 99);
}

TEST_F(SoupReplyWriterTest, TwoExportsAccumulateWithoutOverwriting) {
  BbsEntry site = Site();
  for (const char* subject : {"first", "second"}) {
    // The second writer knows nothing of the first; it avoids the name only by finding it in the
    // directory.
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kNewsConference, "", subject), {"x"}).ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  // The same moment gives the same number: the second export takes the next.
  EXPECT_EQ(testing::ReadText(dir_ / "REPLIES"), "R538942\tnews\tun\nR538943\tnews\tun\n");
  EXPECT_NE(testing::ReadText(dir_ / "R538942.MSG").find("Subject: first"), std::string::npos);
  EXPECT_NE(testing::ReadText(dir_ / "R538943.MSG").find("Subject: second"), std::string::npos);
}

TEST_F(SoupReplyWriterTest, NothingOutgoingLeavesTheDirectoryUnchanged) {
  {
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Finish().ok());
  }
  // Finish without an Add must not even create an empty REPLIES.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SoupReplyWriterTest, MoreThan500ReplyFilesAreRefusedBeforeAnythingIsSent) {
  std::vector<BbsEntry> sites;
  // Each site needs a file of its own, so the 501st is the first over the limit.
  for (int i = 0; i < 501; ++i) sites.push_back(Site(100 + i));
  {
    SoupReplyWriter writer(dir_.path(), Options());
    for (int i = 0; i < 500; ++i) {
      ASSERT_TRUE(writer.Add(sites[i], Outgoing(kNewsConference, "", "s"), {"x"}).ok());
    }
    const Status refused = writer.Add(sites[500], Outgoing(kNewsConference, "", "s"), {"x"});
    EXPECT_EQ(refused.code(), StatusCode::kInvalid);
    EXPECT_NE(refused.message().find("More than 500"), std::string::npos);
    // The export marks nothing sent: Finish fails too and lists nothing.
    EXPECT_FALSE(writer.Finish().ok());
    EXPECT_FALSE(fs::exists(dir_ / "REPLIES"));
  }
  // The unlisted reply files are gone with the writer.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SoupReplyWriterTest, UnfinishedWriterRemovesItsFiles) {
  BbsEntry site = Site();
  // An earlier export's list, which must survive a writer that never reaches Finish.
  testing::WriteAll(dir_ / "REPLIES", "R000001\tnews\tun\n");
  {
    SoupReplyWriter writer(dir_.path(), Options());
    ASSERT_TRUE(writer.Add(site, Outgoing(kNewsConference, "", "s"), {"x"}).ok());
  }
  EXPECT_FALSE(fs::exists(dir_ / "R538942.MSG"));
  EXPECT_EQ(testing::ReadText(dir_ / "REPLIES"), "R000001\tnews\tun\n");
}

TEST(SoupReplyWriterPrefix, LastSixDigits) {
  EXPECT_EQ(SoupReplyWriter::PrefixNumber({1996, 3, 7, 14, 3, 9}, 42), 538942u);
  // Day 10 counts as 0, so midnight leaves just the hundredths; in a file name this 5 is written
  // "000005".
  EXPECT_EQ(SoupReplyWriter::PrefixNumber({1996, 3, 10, 0, 0, 0}, 5), 5u);
  EXPECT_EQ(SoupReplyWriter::PrefixNumber({1996, 3, 29, 23, 59, 59}, 99), 399999u);
}

}  // namespace
}  // namespace qp
