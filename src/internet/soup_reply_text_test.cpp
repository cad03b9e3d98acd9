#include "internet/soup_reply_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

using Lines = std::vector<std::string>;

struct Converted {
  std::string to;
  Lines cc;
  std::string subject;
  Lines groups;
  Lines header;
  Lines body;
};

Converted Convert(const Lines& text, bool mail) {
  InternetMessage m;
  m.To = "entry recipient";
  m.Subject = "entry subject";
  if (!mail) m.Newsgroups = {"conference.name"};
  ConvertReplyText(text, mail, m);
  return {m.To.Str(), m.ExtraRecipients, m.Subject.Str(), m.Newsgroups, m.HeaderLines, m.BodyLines};
}

TEST(ConvertReplyText, TypedRecipientsWithContinuationLines) {
  const Converted c =
      Convert({"to: a@x,", "..  b@x, c@x", "CC: d@x", "Subject:  New subject ", "", "Body"}, true);
  EXPECT_EQ(c.to, "a@x");
  EXPECT_EQ(c.cc, (Lines{"b@x", " c@x", "d@x"}));
  EXPECT_EQ(c.subject, "New subject");
  EXPECT_EQ(c.header, (Lines{}));
  EXPECT_EQ(c.body, (Lines{"", "Body"}));
}

TEST(ConvertReplyText, KeysThatBelongToTheOtherKindAreTakenOver) {
  const Converted news = Convert({"Cc: d@x", "Newsgroups: a.b", "", "x"}, false);
  EXPECT_EQ(news.header, (Lines{"Cc: d@x"}));
  EXPECT_EQ(news.groups, (Lines{"a.b"}));
  EXPECT_EQ(news.to, "entry recipient");

  const Converted mail = Convert({"Newsgroups: a.b", "X-Mood:  fine", "", "x"}, true);
  EXPECT_EQ(mail.header, (Lines{"Newsgroups: a.b", "X-Mood:  fine"}));
  EXPECT_EQ(mail.body, (Lines{"", "x"}));
}

TEST(ConvertReplyText, ControlLinesAnywhere) {
  const Converted c =
      Convert({"\x01MSGID: 1:2/3 abc", "", "text", "\x01REPLY: 1:2/4 def", "\x01PID:QuillPost",
               "\x01"
               "FLAGS",
               "more"},
              false);
  EXPECT_EQ(c.header, (Lines{"X-FTN-MSGID:1:2/3 abc", "X-FTN-PID:QuillPost", "X-FTN-FLAGS:"}));
  EXPECT_EQ(c.body, (Lines{"", "text", "more"}));
}

// A sentence with a colon after the first line of text was taken for a
// typed header line and vanished from the body. The typed header zone ends at
// the first line without a colon as well as at the first empty line: every
// line after it is body, whatever it looks like.
TEST(ConvertReplyText, TextBeforeTheFirstEmptyLineStaysBody) {
  for (bool mail : {true, false}) {
    const Converted c = Convert(
        {"Subject: typed", "Hello Bob,", "Re your question: yes.", "Subject: not this", "", "Bye"},
        mail);
    EXPECT_EQ(c.subject, "typed") << mail;
    EXPECT_EQ(c.header, (Lines{})) << mail;
    EXPECT_EQ(c.body,
              (Lines{"Hello Bob,", "Re your question: yes.", "Subject: not this", "", "Bye"}))
        << mail;
    EXPECT_EQ(c.to, "entry recipient") << mail;
  }
}

TEST(ConvertReplyText, ListEndsAtTheFirstLineWithoutDots) {
  const Converted c =
      Convert({"Newsgroups: a.b,", "..c.d", "Note: kept", "", "..body dots"}, false);
  EXPECT_EQ(c.groups, (Lines{"a.b", "c.d"}));
  EXPECT_EQ(c.header, (Lines{"Note: kept"}));
  EXPECT_EQ(c.body, (Lines{"", "..body dots"}));
}

}  // namespace
}  // namespace qp
