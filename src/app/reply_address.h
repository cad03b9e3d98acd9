// The e-mail reply of a received message: where the reply is to go.
//
// FindReplyAddress looks through a message's first lines for the sender's
// Internet address: lines are trimmed; the third empty line ends the look; a
// line containing "FROM:" (any case) gives the text after its first colon
// while no address is known yet; otherwise a line containing "REPLY-TO:"
// gives the text after its first colon and ends the look. An address with
// "<" is narrowed to the text up to the following ">" when that holds an at
// sign. The result is trimmed and may be empty.
//
//   std::string to = qp::FindReplyAddress(lines);   // "joe@example.org"
#pragma once

#include <string>
#include <string_view>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "util/config_record.h"

namespace qp {

std::string FindReplyAddress(const TextLines& lines);

// Prepares `message`, an entry of `list`, for a reply by e-mail (the user
// said Yes to "Reply privately via E-Mail?"): the reply goes to AutoReplyBbs
// and AutoReplyConference, privately, to the address in `selected_text` when
// it holds an at sign, else the one found in `lines`; a sender that already
// is an address (FromName with "@") needs none, so ReplyAddress is emptied.
// The fields change under the list's edit lock.
void PrepareEmailReply(MessageList& list, MessageEntry& message, std::string_view selected_text,
                       const TextLines& lines, const ConfigRecord& config);

// Resets the reply route of `message`, an entry of `list`, before the
// question is asked.
inline void ClearReplyRoute(MessageList& list, MessageEntry& message) {
  list.Edit(message, [](MessageEntry& m) {
    m.ReplyViaBbs = 0;
    m.ReplyViaConference = 0;
  });
}

// True when the e-mail question is to be asked for a reply to `message`.
inline bool AsksEmailReply(const MessageEntry& message, const ConfigRecord& config) {
  return !message.IsNewMessage() && config.AutoReplyBbs != 0;
}

}  // namespace qp
