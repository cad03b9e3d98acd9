#include "internet/soup_reply_text.h"

#include "util/text.h"

namespace qp {

namespace {

constexpr char kControlByte = '\x01';

enum class ListKind { kNone, kNewsgroups, kAddresses };

void TakeControlLine(std::string_view line, InternetMessage& m) {
  const std::string_view text = line.substr(1);
  const std::size_t colon = text.find(':');
  const std::string_view key = Trim(text.substr(0, colon));
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view() : Trim(text.substr(colon + 1));
  if (key == "REPLY") return;
  std::string header = "X-FTN-";
  header += key;
  header += ':';
  header += value;
  m.AddHeaderLine(header);
}

}  // namespace

void ConvertReplyText(const TextLines& lines, bool mail_kind, InternetMessage& m) {
  bool header_zone = true;
  bool to_replaced = false;
  ListKind list = ListKind::kNone;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == kControlByte) {
      list = ListKind::kNone;
      TakeControlLine(line, m);
      continue;
    }
    if (list != ListKind::kNone) {
      if (line.starts_with("..")) {
        const std::string_view value = Trim(std::string_view(line).substr(2));
        if (list == ListKind::kNewsgroups) {
          SplitNewsgroups(value, m, nullptr);
        } else {
          SplitAddressList(value, m, nullptr);
        }
        continue;
      }
      list = ListKind::kNone;
    }
    if (header_zone) {
      const std::size_t colon = line.find(':');
      if (line.empty() || colon == std::string::npos) {
        // The typed header zone ends at the first empty line, and also at
        // the first line without a colon: that is the first line of the
        // user's text, and every line after it is body, so a sentence with
        // a colon further down is never taken for a header.
        header_zone = false;
        m.BodyLines.push_back(line);
        continue;
      }
      const std::string key = UpperCase(Trim(std::string_view(line).substr(0, colon)));
      const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
      if (key == "SUBJECT") {
        m.Subject = value;
      } else if (key == "NEWSGROUPS" && !mail_kind) {
        m.Newsgroups.clear();
        SplitNewsgroups(value, m, nullptr);
        list = ListKind::kNewsgroups;
      } else if (key == "TO" || (key == "CC" && mail_kind)) {
        if (!to_replaced) {
          m.To = "";
          to_replaced = true;
        }
        SplitAddressList(value, m, nullptr);
        list = ListKind::kAddresses;
      } else {
        m.AddHeaderLine(line);
      }
      continue;
    }
    m.BodyLines.push_back(line);
  }
}

}  // namespace qp
