/*
 * Formats entries as single lines and gathers them for a notice. Adding always counts the message,
 * and the closing remainder is worked out from that count.
 */
#include "msgbase/message_report.h"

#include "util/text.h"

namespace qp {

std::string MessageCount(std::size_t n) {
  return IntToText(static_cast<long long>(n)) + (n == 1 ? " message" : " messages");
}

std::string DescribeMessage(const MessageEntry& entry) {
  std::string line = "BBS " + IntToText(entry.BbsNumber) + ", conference " +
                     IntToText(entry.ConferenceNumber) + ", message " +
                     IntToText(entry.MessageNumber) + " \"" + entry.Subject.Str() + "\"";
  if (entry.IsOutgoing()) line += " (outgoing)";
  return line;
}

void MessageReport::Add(const MessageEntry& entry) {
  // The count rises first, so the 100th message still gets a line and the 101st is only counted,
  // giving "... and 1 more."
  if (++count_ <= kReportedMessages) text_ += DescribeMessage(entry) + "\n";
}

std::string MessageReport::Text() const {
  if (count_ <= kReportedMessages) return text_;
  return text_ + "... and " + IntToText(static_cast<long long>(count_ - kReportedMessages)) +
         " more.\n";
}

}  // namespace qp
