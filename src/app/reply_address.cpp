/*
 * Works out where an e-mail reply goes and writes that route into a list entry. PrepareEmailReply
 * falls back on FindReplyAddress only when neither the sender's name nor the selected text holds
 * an at sign.
 */
#include "app/reply_address.h"

#include "util/text.h"

namespace qp {

std::string FindReplyAddress(const TextLines& lines) {
  std::string address;
  int empty_lines = 0;
  for (const std::string& raw : lines) {
    const std::string_view line = Trim(raw);
    if (line.empty()) {
      // The count is not reset by a filled line, so the three blank lines need not be adjacent.
      if (++empty_lines == 3) break;
      continue;
    }
    const std::string upper = UpperCase(line);
    if (address.empty() && upper.find("FROM:") != std::string::npos) {
      address = std::string(After(line, ":"));
    } else if (upper.find("REPLY-TO:") != std::string::npos) {
      address = std::string(After(line, ":"));
      break;
    }
  }
  const auto open = address.find('<');
  if (open != std::string::npos) {
    const auto close = address.find('>', open + 1);
    const std::string inner =
        address.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (inner.find('@') != std::string::npos) address = inner;
  }
  return std::string(Trim(address));
}

void PrepareEmailReply(MessageList& list, MessageEntry& message, std::string_view selected_text,
                       const TextLines& lines, const ConfigRecord& config) {
  std::string address;
  if (message.FromName.View().find('@') == std::string_view::npos) {
    address = selected_text.find('@') != std::string_view::npos ? std::string(selected_text)
                                                                : FindReplyAddress(lines);
  }
  // ReplyAddress is written even when empty, so an address from an earlier call does not linger.
  list.Edit(message, [&](MessageEntry& m) {
    m.ReplyViaConference = config.AutoReplyConference;
    m.ReplyViaBbs = config.AutoReplyBbs;
    m.ReplyAddress = address;
  });
  message.SetPrivate(true);
}

}  // namespace qp
