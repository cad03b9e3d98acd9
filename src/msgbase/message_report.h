// MessageReport: the lines that tell the user which messages a damaged file,
// a pack or a verification could not keep whole, one message per line:
//
//   BBS 1, conference 3, message 4711 "Re: the meeting" (outgoing)
//
// A long list is cut after kReportedMessages lines and ends with how many
// more there were, so that a message box stays readable.
//
//   qp::MessageReport lost;
//   for (const MessageEntry* e : missing) lost.Add(*e);
//   notifier.Notice("The texts of these messages were not found:\n" + lost.Text());
#pragma once

#include <cstddef>
#include <string>

#include "msgbase/message_entry.h"

namespace qp {

inline constexpr std::size_t kReportedMessages = 100;

// "1 message", "2 messages".
std::string MessageCount(std::size_t n);

// The one line that names a message: its BBS, conference and number, its
// subject, and "(outgoing)" for an unsent reply.
std::string DescribeMessage(const MessageEntry& entry);

class MessageReport {
 public:
  void Add(const MessageEntry& entry);
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The lines, each ended by "\n"; "... and N more." after the first
  // kReportedMessages messages.
  std::string Text() const;

 private:
  std::string text_;
  std::size_t count_ = 0;
};

}  // namespace qp
