// A SOUP reply packet written by the reply writer, read back by the import:
// the same messages come out in every form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "internet/soup_import.h"
#include "internet/soup_reply_writer.h"
#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One message as given to the writer and as expected back; mail chooses the conference, and so the
// reply file.
struct Outgoing {
  bool mail;
  std::string to;
  std::string subject;
  Lines body;
};

std::vector<Outgoing> Messages() {
  Lines big;
  // The lines add up to 698890 bytes with their line feeds, so this message alone fills the
  // writer's window.
  for (int i = 0; i < 7000; ++i) big.push_back("line " + std::to_string(i) + std::string(90, '.'));
  // Empty lines inside and at the end of a body, an indent, a line of 255 characters and UTF-8
  // text must all survive. The last string is split because a hex escape would otherwise take the
  // following "e" as another digit.
  return {
      {true, "bob@example.com", "Mail one", {"Hello Bob,", "", "  indented", "bye"}},
      {true,
       "carol@example.com",
       "Mail two",
       {std::string(255, 'w'),
        "Gr\xC3\xBC\xC3\x9F"
        "e"}},
      {false, "", "News one", {"A news article.", "", ""}},
      {false, "Dave", "News two (long)", big},
  };
}

TEST(SoupRoundTrip, WrittenRepliesReadBackAsTheSameMessages) {
  testing::TempDir data;
  // Not created here: the writer makes the directory when it opens its first reply file.
  const fs::path soup = data / "soup";
  testing::ScopedClock clock({2026, 12, 16, 10, 30, 0});
  ScopedZoneHours zone(5);
  MessageIdGenerator ids;

  BbsEntry site;
  site.BbsNumber = 1;
  site.Kind = kKindSoup;
  site.BbsId = kSoupBbsId;
  site.UserName = "jane@example.org";
  site.conferences.Add(0, "Mail", true, true, 4);
  site.conferences.Add(1, "comp.os.os2.misc", false, true, 4);

  // Two exports: the mailbox and news-batch forms, then the binary forms.
  std::vector<Outgoing> expected;
  for (bool binary : {false, true}) {
    site.BinaryReplies = binary;
    // With hundredths left empty the file numbers depend on the system clock, so the test takes
    // the names from REPLIES.
    SoupReplyWriterOptions options;
    options.message_ids = &ids;
    // A new writer for each form, since a reply file keeps the form it was created with.
    SoupReplyWriter writer(soup, options);
    for (const Outgoing& o : Messages()) {
      MessageEntry e = MakeEntry(0, o.mail ? 0 : 1, 1);
      e.ToName = o.to;
      e.FromName = "Jane Doe";
      e.Subject = o.subject;
      e.Date = PackDate({2026, 12, 15, 9, 8, 6});
      ASSERT_TRUE(writer.Add(site, e, o.body).ok());
    }
    ASSERT_TRUE(writer.Finish().ok());
    // The import follows the order of the files, not of the Add calls. Messages() starts with
    // mail, so the mail file comes first in each export.
    for (bool mail : {true, false}) {
      for (const Outgoing& o : Messages()) {
        if (o.mail == mail) expected.push_back(o);
      }
    }
  }

  // The transfer software's view: REPLIES names the files and their forms;
  // the same files listed in AREAS are a packet to import.
  const std::vector<unsigned char> replies = testing::ReadAll(soup / "REPLIES");
  std::istringstream in(std::string(replies.begin(), replies.end()));
  std::string line;
  std::string areas;
  Lines encodings;
  while (std::getline(in, line)) {
    // The prefix ends at the first tab and the encoding starts after the last.
    const std::string prefix = line.substr(0, line.find('\t'));
    const std::string encoding = line.substr(line.rfind('\t') + 1);
    encodings.push_back(encoding);
    const bool mail = line.find("\tmail\t") != std::string::npos;
    areas += prefix + "\t" + (mail ? "Mail" : "comp.os.os2.misc") + "\t" + encoding + "\n";
  }
  EXPECT_EQ(encodings, (Lines{"mn", "un", "bn", "Bn"}));
  testing::WriteAll(soup / "AREAS", areas);

  MessageBase base(data.path());
  base.Create();
  MessageList list;
  Registry registry;
  SoupImportTarget target{base, list, registry, "jane@example.org"};
  const SoupImportSummary summary = ImportSoupPacket(target, soup);
  // Stops the test on a mismatch, as the loop below uses one index for both lists.
  ASSERT_EQ(summary.messages_stored, static_cast<int>(expected.size()));

  std::vector<MessageEntry> entries;
  list.ForEach([&](std::size_t, MessageEntry& e) { entries.push_back(e); });
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Outgoing& o = expected[i];
    const MessageEntry& e = entries[i];
    // Each export holds four messages, so entries 0 to 3 come from the text forms.
    SCOPED_TRACE(o.subject + (i < 4 ? " (text forms)" : " (binary forms)"));
    EXPECT_EQ(e.Subject.View(), o.subject);
    EXPECT_EQ(e.Date, PackDate({2026, 12, 15, 9, 8, 6}));
    EXPECT_EQ(e.ConferenceNumber, o.mail ? 0 : 1);
    // News comes back without a recipient, even the article written to Dave.
    EXPECT_EQ(e.ToName.View(), o.mail ? o.to : "");
    // Mail returns the sender's address as the name; news returns the name with a space after it.
    EXPECT_EQ(e.FromName.View(), o.mail ? "jane@example.org" : "Jane Doe ");
    EXPECT_TRUE(e.MessageId.View().starts_with("<")) << e.MessageId.View();
    EXPECT_TRUE(e.MessageId.View().ends_with("_jane@example.org>")) << e.MessageId.View();

    Lines text;
    ASSERT_TRUE(base.ReadMessageText(e, text));
    // The stored text begins with the header lines, so the first empty line divides them from the
    // body. Later empty lines belong to the body and must match.
    const auto blank = std::find(text.begin(), text.end(), "");
    ASSERT_NE(blank, text.end());
    EXPECT_EQ(Lines(blank + 1, text.end()), o.body);
    // The search ends at the dividing line, so a Message-ID found only in the body would not
    // count.
    EXPECT_NE(std::find(text.begin(), blank, "Message-ID: " + e.MessageId.Str()), blank);
  }
}

}  // namespace
}  // namespace qp
