// The stored text of an outgoing SOUP message as the export turns it into a
// reply: the input's first byte chooses mail or news and the reply form,
// the rest is the text's lines as the message base holds them (at most 255
// characters, no 0 byte). The message is built (typed header lines, control
// lines, generated header) and written to a reply packet.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "internet/header_generator.h"
#include "internet/soup_reply_text.h"
#include "internet/soup_reply_writer.h"
#include "msgbase/message_entry.h"
#include "msgbase/registry.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  const bool mail_kind = (data[0] & 1) != 0;
  const bool binary = (data[0] & 2) != 0;
  std::string text(qp::fuzz::AsText(data + 1, size - 1));
  std::replace(text.begin(), text.end(), '\0', ' ');
  qp::TextLines lines;
  for (std::string_view line : qp::SplitTextLines(text, qp::kMaxLineLength)) {
    lines.emplace_back(line);
  }

  qp::InternetMessage converted;
  qp::ConvertReplyText(lines, mail_kind, converted);

  qp::BbsEntry site;
  site.BbsNumber = 1;
  site.Kind = qp::kKindSoup;
  site.BbsId = qp::kSoupBbsId;
  site.UserName = "user@example.org";
  site.BinaryReplies = binary;
  site.conferences.Add(1, "comp.lang.c++", /*mail_area=*/false, /*internet=*/true, 4);
  site.conferences.Add(2, "Email", /*mail_area=*/true, /*internet=*/true, 4);
  qp::MessageEntry entry = qp::MakeEntry(7, mail_kind ? 2 : 1, 1);
  entry.ToName = "All";
  entry.FromName = "Fuzz Tester";
  entry.Subject = "Re: fuzzing";
  entry.SetOutgoing(true);

  qp::SoupReplyWriter writer(dir, {.hundredths = [] { return 42; }});
  if (writer.Add(site, entry, lines).ok()) (void)writer.Finish();
  return 0;
}
