// The RFC 822 header every outgoing SOUP message gets: built by the program
// in a fixed line order for mail and another for news, never typed by the
// user.
//
//   qp::InternetMessage m;             // To, SenderName, Subject, ... filled
//   m.MessageId = qp::GenerateMessageId(site.UserName.View());
//   qp::LabelBody(m);                  // us-ascii/7bit or utf-8/8bit
//   qp::GenerateHeader(m, /*mail_kind=*/false, qp::PathValue(site.UserName.View()));
//   // m.HeaderLines: taken-over lines, then Path:, Newsgroups:, ...
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "internet/internet_message.h"

namespace qp {

inline constexpr char kAsciiContentType[] = "text/plain; charset=us-ascii";
inline constexpr char kAsciiTransferEncoding[] = "7bit";
inline constexpr char kUtf8ContentType[] = "text/plain; charset=utf-8";
inline constexpr char kUtf8TransferEncoding[] = "8bit";

// A domain-first bang path of the user: "user@host" gives "host!user"; a
// name without "@" is the path itself.
std::string PathValue(std::string_view user_name);

// Sets ContentType and TransferEncoding from the body: us-ascii and 7bit
// when every body byte is below 128, else utf-8 and 8bit (the editor stores
// what the user typed for SOUP sites as UTF-8).
void LabelBody(InternetMessage& message);

// Appends the generated header lines, each cut to 255 characters, after the
// lines already in HeaderLines. Lines that do not fit the 128 header lines
// go to OverflowHeaderLines, so nothing generated is dropped.
void GenerateHeader(InternetMessage& message, bool mail_kind, std::string_view path_value);

// Message-IDs "<" + 8 hex digits of the local clock's seconds since 1970 +
// a per-second counter of at least two digits + "_" + suffix + ">". Several
// identifiers made within one second differ by the counter.
class MessageIdGenerator {
 public:
  std::string Generate(std::string_view suffix);

 private:
  std::mutex mutex_;
  std::uint32_t last_stamp_ = 0;  // guarded by mutex_
  std::uint32_t counter_ = 0;     // guarded by mutex_
};

// The process-wide generator and its next identifier.
MessageIdGenerator& ProcessMessageIds();
std::string GenerateMessageId(std::string_view suffix);

}  // namespace qp
