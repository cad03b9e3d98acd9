/*
 * Turns the fields of an outgoing message into header lines, in one fixed order for mail and
 * another for news. The message must be complete before GenerateHeader runs: it copies the message
 * identifier and the labels set by LabelBody, and computes neither. Identifiers combine the
 * clock's second with a counter kept by the generator.
 */
#include "internet/header_generator.h"

#include <cstdio>

#include "util/packed_date.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr std::size_t kNewsgroupsLineLimit = 253;

void Add(InternetMessage& m, std::string_view a, std::string_view b = {}, std::string_view c = {},
         std::string_view d = {}, std::string_view e = {}) {
  std::string line;
  line.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  line.append(a).append(b).append(c).append(d).append(e);
  m.AddHeaderLine(line);
}

void AddNewsgroupsLine(InternetMessage& m) {
  std::string line = "Newsgroups: ";
  for (std::size_t i = 0; i < m.Newsgroups.size(); ++i) {
    const std::string& name = m.Newsgroups[i];
    // A name is taken whole or left out. The test ignores the comma that may follow, so the
    // longest line is 252 + 1 = 253 characters, below the 255 at which header lines are cut.
    if (line.size() + name.size() < kNewsgroupsLineLimit) {
      line += name;
      if (i + 1 < m.Newsgroups.size()) line += ',';
    }
  }
  m.AddHeaderLine(line);
}

void AddCcLines(InternetMessage& m) {
  const std::vector<std::string>& cc = m.ExtraRecipients;
  if (cc.empty()) return;
  if (cc.size() == 1) {
    Add(m, "Cc: ", cc[0]);
    return;
  }
  // One address per line; the later lines begin with spaces, which in RFC 822 makes them continue
  // the Cc field.
  Add(m, "Cc: ", cc[0], ",");
  for (std::size_t i = 1; i < cc.size(); ++i) {
    Add(m, "    ", cc[i], i + 1 < cc.size() ? "," : "");
  }
}

}  // namespace

std::string PathValue(std::string_view user_name) {
  // The first @ splits the name, so "a@b@c" gives "b@c!a".
  const std::size_t at = user_name.find('@');
  if (at == std::string_view::npos) return std::string(user_name);
  std::string path(user_name.substr(at + 1));
  path += '!';
  path += user_name.substr(0, at);
  return path;
}

void LabelBody(InternetMessage& message) {
  bool ascii = true;
  for (const std::string& line : message.BodyLines) {
    for (char c : line) {
      // Where char is signed, a byte above 127 is negative; without the cast it would pass as
      // ASCII.
      if (static_cast<unsigned char>(c) > 127) {
        ascii = false;
        break;
      }
    }
    if (!ascii) break;
  }
  message.ContentType = ascii ? kAsciiContentType : kUtf8ContentType;
  message.TransferEncoding = ascii ? kAsciiTransferEncoding : kUtf8TransferEncoding;
}

void GenerateHeader(InternetMessage& m, bool mail_kind, std::string_view path_value) {
  const std::string date = FormatDate(m.Date);
  const std::string from_line = "From: " + m.SenderName.Str() + " <" + m.SenderAddress.Str() + ">";
  if (mail_kind) {
    Add(m, "Envelope-To: ", m.To.View());
    Add(m, "Envelope-From: ", m.SenderAddress.View());
    Add(m, "Message-ID: ", m.MessageId.View());
    Add(m, "Date: ", date);
    Add(m, "MIME-Version: 1.0");
    Add(m, "Content-Type: ", m.ContentType);
    Add(m, "Content-transfer-encoding: ", m.TransferEncoding);
    Add(m, "To: ", m.To.View());
    AddCcLines(m);
    Add(m, from_line);
    Add(m, "Subject: ", m.Subject.View());
    Add(m, "X-Reader: Quillpost");
    return;
  }
  Add(m, "Path: ", path_value);
  if (!m.Newsgroups.empty()) AddNewsgroupsLine(m);
  Add(m, "Message-ID: ", m.MessageId.View());
  Add(m, "Date: ", date);
  Add(m, "MIME-Version: 1.0");
  Add(m, "Content-Type: ", m.ContentType);
  Add(m, "Content-transfer-encoding: ", m.TransferEncoding);
  Add(m, from_line);
  Add(m, "Subject: ", m.Subject.View());
  // News without a recipient gets no X-FTN-To line, while Organization is written even when empty.
  if (!m.To.empty()) Add(m, "X-FTN-To: ", m.To.View());
  Add(m, "Organization: ", m.Organization.View());
  Add(m, "Lines: ", std::to_string(m.BodyLines.size()));
  Add(m, "X-Reader: Quillpost");
}

std::string MessageIdGenerator::Generate(std::string_view suffix) {
  const DateTime now = [] {
    const DateTimeParts p = CurrentClock().Now();
    return DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second};
  }();
  const auto stamp = static_cast<std::uint32_t>(SecondsSince1970(now));
  std::uint32_t counter;
  {
    // Comparison, reset and increment must run as one step, or two threads could take the same
    // counter value. The local copy lets the formatting run after the lock is released.
    std::lock_guard lock(mutex_);
    if (stamp != last_stamp_) {
      last_stamp_ = stamp;
      counter_ = 0;
    }
    counter = ++counter_;
  }
  char head[32];
  // Two digits are a minimum: counter 7 gives "07" and 100 gives "100". Even a ten-digit counter
  // makes 20 characters, which fits the buffer.
  std::snprintf(head, sizeof head, "<%08x%02u_", stamp, counter);
  std::string id = head;
  id += suffix;
  id += '>';
  return id;
}

MessageIdGenerator& ProcessMessageIds() {
  // Built on the first call and shared by all callers, so their identifiers draw on one counter.
  static MessageIdGenerator generator;
  return generator;
}

std::string GenerateMessageId(std::string_view suffix) {
  return ProcessMessageIds().Generate(suffix);
}

}  // namespace qp
