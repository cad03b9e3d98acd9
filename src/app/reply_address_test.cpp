/*
 * Checks the address search on short texts, then the reply route on one list entry that goes
 * through several calls, and last the condition for asking the question.
 */
#include "app/reply_address.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(ReplyAddressTest, FindsTheAddressInTheFirstLines) {
  struct Case {
    // Printed when a case fails, as all cases share one check.
    const char* name;
    TextLines lines;
    std::string address;
  } cases[] = {
      {"from line", {"From: joe@example.org", "Hello"}, "joe@example.org"},
      {"angle brackets", {"  FROM: Joe Doe <joe@x.org>  "}, "joe@x.org"},
      {"brackets without at sign", {"From: Joe <nobody>"}, "Joe <nobody>"},
      {"reply-to wins and ends", {"From: a@x", "Reply-To: b@y", "Reply-To: c@z"}, "b@y"},
      {"first from only", {"From: a@x", "from: second@y"}, "a@x"},
      {"third empty line ends", {"", "", "", "From: late@x"}, ""},
      {"two empty lines do not", {"", "", "From: ok@x"}, "ok@x"},
      {"nothing", {"Just text"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindReplyAddress(c.lines), c.address) << c.name;
}

TEST(ReplyAddressTest, PrepareEmailReplySetsRouteAddressAndPrivate) {
  ConfigRecord config;
  config.AutoReplyBbs = 2;
  config.AutoReplyConference = 7;
  const TextLines text{"From: found@x.org"};

  MessageList list;
  MessageEntry joe = MakeEntry(1, 1, 1);
  joe.FromName = "Joe Sysop";
  // PrepareEmailReply needs an entry of the list, so m is taken from the list instead of passing
  // joe.
  MessageEntry& m = *list.At(list.Append(joe));
  PrepareEmailReply(list, m, "pick@me.org", text, config);
  EXPECT_EQ(m.ReplyViaBbs, 2);
  EXPECT_EQ(m.ReplyViaConference, 7);
  EXPECT_EQ(m.ReplyAddress.View(), "pick@me.org");
  EXPECT_TRUE(m.IsPrivate());

  // A selection without an at sign is passed over for the From line in the text.
  PrepareEmailReply(list, m, "no address here", text, config);
  EXPECT_EQ(m.ReplyAddress.View(), "found@x.org");

  // An at sign in the sender's name outranks both selection and text, so the address set before is
  // emptied.
  list.Edit(m, [](MessageEntry& e) { e.FromName = "joe@inet.org"; });
  PrepareEmailReply(list, m, "pick@me.org", text, config);
  EXPECT_EQ(m.ReplyAddress.View(), "");

  // Resets just the two route numbers; the private mark and ReplyAddress are not touched.
  ClearReplyRoute(list, m);
  EXPECT_EQ(m.ReplyViaBbs, 0);
  EXPECT_EQ(m.ReplyViaConference, 0);
}

TEST(ReplyAddressTest, QuestionOnlyForRepliesWithEmailRepliesOn) {
  ConfigRecord config;
  MessageEntry m = MakeEntry(1, 1, 1);
  // The entry is not a new message, so this rests on AutoReplyBbs being 0 in a fresh ConfigRecord.
  EXPECT_FALSE(AsksEmailReply(m, config));
  config.AutoReplyBbs = 1;
  EXPECT_TRUE(AsksEmailReply(m, config));
  m.SetNewMessage(true);
  EXPECT_FALSE(AsksEmailReply(m, config));
}

}  // namespace
}  // namespace qp
