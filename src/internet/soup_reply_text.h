// Turns the stored text of an outgoing SOUP message into the parts of its
// InternetMessage: typed header lines at the text's start, FidoNet-style
// control lines, and the body.
//
// The typed header zone is the text's start up to its first empty line or
// its first line without a colon, whichever comes first; that line and every
// line after it are body. In the zone, every line (it has a colon) is a
// typed header line: Subject: sets the subject, Newsgroups: (news)
// the groups, To: (and Cc: in mail) the recipients, each list continued on
// following lines that begin with "..". Any other typed line is taken over
// as a header line of the outgoing message. Anywhere in the text, a line
// beginning with the byte 01 is a control line: "REPLY" is dropped, any
// other key becomes an "X-FTN-" header line. Every other line is body.
//
//   qp::InternetMessage m;            // To, Subject, Newsgroups preset
//   qp::ConvertReplyText(lines, /*mail_kind=*/true, m);
#pragma once

#include "internet/internet_message.h"
#include "msgbase/message_base.h"

namespace qp {

void ConvertReplyText(const TextLines& lines, bool mail_kind, InternetMessage& message);

}  // namespace qp
