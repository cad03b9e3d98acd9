/*
 * Reads a message's header block from a LineSource into an InternetMessage and splits sender,
 * newsgroup and recipient values into their parts. ParseHeader clears the message, stores each
 * line as it stands, then picks fields out by keyword; a Newsgroups line may draw further pieces
 * from the same source before the next line is read. Line strings circulate: Clear and Recycle
 * move them to spare_lines_, and NewLine and NewBodyLine take them out again, so storage is reused
 * from message to message.
 */
#include "internet/internet_message.h"

#include "util/text.h"

namespace qp {

namespace {

// Case-insensitive (a-z only) test of the line's start against a keyword.
bool StartsWithNoCase(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (UpperChar(line[i]) != UpperChar(keyword[i])) return false;
  }
  return true;
}

bool IsBlankEntry(std::string_view entry) { return Trim(entry).empty(); }

// The splitting shared by the newsgroup and address lists: entries go to
// `out` cut to `width`; while `out` holds fewer than `split_limit` entries a
// comma separates them. Returns the remaining text (the last entry).
std::string SplitInto(std::string_view value, std::vector<std::string>& out, std::size_t width,
                      std::size_t split_limit, InternetMessage& message, LineSource* source) {
  std::string rest(value);
  while (true) {
    std::size_t comma;
    // Only entries closed by a comma are taken out. A name broken by the line cut stays in rest
    // and is joined with the next piece before the search resumes: "a.b,c." followed by "d,e"
    // yields "a.b" and "c.d" and leaves "e".
    while (out.size() < split_limit && (comma = rest.find(',')) != std::string::npos) {
      const std::string_view entry = std::string_view(rest).substr(0, comma);
      if (!IsBlankEntry(entry)) out.emplace_back(entry.substr(0, width));
      rest.erase(0, comma + 1);
    }
    // Pieces are fetched even when the list has reached its limit, so the source ends up behind
    // the whole line and ParseHeader goes on with the next one.
    if (source == nullptr || !source->LastLineCut()) break;
    const std::string_view piece = source->ReadLine();
    // A source at its end may still report a cut line, so without this test the loop would not
    // end.
    if (piece.empty()) break;  // the message's data has ended
    message.AddHeaderLine(piece);
    rest.append(piece);
  }
  return rest;
}

}  // namespace

void InternetMessage::Clear() {
  Organization = "";
  To = "";
  SenderName = "";
  SenderAddress = "";
  Subject = "";
  MessageId = "";
  ExtraRecipients.clear();
  Date = DateTime{};
  Newsgroups.clear();
  Keep(HeaderLines);
  Keep(OverflowHeaderLines);
  Keep(BodyLines);
  ContentType.clear();
  TransferEncoding.clear();
}

void InternetMessage::Keep(std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    // Common standard libraries hold up to 15 characters inside the string object itself, so such
    // strings have no heap storage worth saving.
    if (line.capacity() > 15) spare_lines_.push_back(std::move(line));
  }
  lines.clear();
}

void InternetMessage::Recycle(std::vector<std::string>& lines) { Keep(lines); }

std::string InternetMessage::NewLine(std::string_view text) {
  text = text.substr(0, kMaxInternetLine);
  // Short texts are built afresh, which leaves the spare strings for lines that need their
  // storage.
  if (spare_lines_.empty() || text.size() <= 15) return std::string(text);
  std::string line = std::move(spare_lines_.back());
  spare_lines_.pop_back();
  line.assign(text);
  return line;
}

void InternetMessage::AddHeaderLine(std::string_view line) {
  if (!KeepHeaderLines) return;
  if (HeaderLines.size() < kMaxHeaderLines) {
    HeaderLines.push_back(NewLine(line));
  } else {
    OverflowHeaderLines.push_back(NewLine(line));
  }
}

void InternetMessage::AddBodyLine(std::string_view line) { BodyLines.push_back(NewLine(line)); }

std::string& InternetMessage::NewBodyLine() {
  if (spare_lines_.empty()) return BodyLines.emplace_back();
  BodyLines.push_back(std::move(spare_lines_.back()));
  spare_lines_.pop_back();
  // A spare string may still hold the text of its former line; clear removes that and keeps the
  // capacity.
  BodyLines.back().clear();
  return BodyLines.back();
}

std::string_view HeaderValue(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return Trim(line.substr(colon + 1));
}

void ParseFromValue(std::string_view value, InternetMessage& message) {
  const std::size_t lt = value.find('<');
  const std::size_t paren = value.find('(');
  std::string name;
  std::string address;
  if (lt != std::string_view::npos) {
    // A "<" without a closing ">" takes the rest of the value as the address.
    const std::size_t gt = value.find('>', lt + 1);
    const std::size_t end = gt == std::string_view::npos ? value.size() : gt;
    address = value.substr(lt + 1, end - lt - 1);
    name = value.substr(0, lt);
    if (gt != std::string_view::npos) name += value.substr(gt + 1);
  } else if (paren != std::string_view::npos) {
    const std::size_t close = value.find(')', paren + 1);
    const std::size_t end = close == std::string_view::npos ? value.size() : close;
    name = value.substr(paren + 1, end - paren - 1);
    address = value.substr(0, paren);
    if (close != std::string_view::npos) address += value.substr(close + 1);
  } else {
    name = value;
    address = value;
  }
  if (address.empty() && name.find('@') != std::string::npos) address = name;
  message.SenderName = name;
  message.SenderAddress = address;
}

void SplitNewsgroups(std::string_view value, InternetMessage& message, LineSource* source) {
  const std::string rest =
      SplitInto(value, message.Newsgroups, kNewsgroupNameLength, kMaxNewsgroups, message, source);
  // The text after the last comma is one more name if there is room. Once the list holds 250
  // names, whatever is left is dropped.
  if (message.Newsgroups.size() < kMaxNewsgroups && !IsBlankEntry(rest)) {
    message.Newsgroups.emplace_back(std::string_view(rest).substr(0, kNewsgroupNameLength));
  }
}

void SplitAddressList(std::string_view value, InternetMessage& message, LineSource* source) {
  const std::string rest = SplitInto(value, message.ExtraRecipients, kMaxInternetLine,
                                     kMaxSplitRecipients, message, source);
  // Unlike newsgroups, the rest is kept even at the limit: 53 short addresses give 50 entries and
  // a 51st holding the last three with their commas.
  if (!IsBlankEntry(rest)) {
    message.ExtraRecipients.emplace_back(std::string_view(rest).substr(0, kMaxInternetLine));
  }
  if (message.To.empty() && !message.ExtraRecipients.empty()) {
    message.To = message.ExtraRecipients.front();
    message.ExtraRecipients.erase(message.ExtraRecipients.begin());
  }
}

void ParseHeader(LineSource& source, InternetMessage& message) {
  message.Clear();
  while (true) {
    const std::string_view line = source.ReadLine();
    if (line.empty()) break;
    // Stored before its fields are read, so that the pieces SplitNewsgroups adds follow their own
    // first part in the block.
    message.AddHeaderLine(line);
    // The first letter picks the one keyword the line can start with.
    switch (UpperChar(line[0])) {
      case 'D':
        if (StartsWithNoCase(line, "Date:")) {
          const std::string_view value = HeaderValue(line);
          // An empty Date line leaves a date read earlier in place.
          if (!value.empty()) message.Date = ParseDateValue(value);
        }
        break;
      case 'E':
        // Overwrites To without a test, while a "To:" line fills it only when empty. Envelope-to
        // therefore wins in either order, and among several "To:" lines the first one counts.
        if (StartsWithNoCase(line, "Envelope-to:")) message.To = HeaderValue(line);
        break;
      case 'T':
        if (StartsWithNoCase(line, "To:") && message.To.empty()) message.To = HeaderValue(line);
        break;
      case 'F':
        if (StartsWithNoCase(line, "From:")) ParseFromValue(HeaderValue(line), message);
        break;
      case 'S':
        if (StartsWithNoCase(line, "Subject:")) message.Subject = HeaderValue(line);
        break;
      case 'M':
        if (StartsWithNoCase(line, "Message-ID:")) message.MessageId = HeaderValue(line);
        break;
      case 'N':
        if (StartsWithNoCase(line, "Newsgroups:")) {
          // The view into the source dies with the next read: copy first.
          const std::string value(HeaderValue(line));
          SplitNewsgroups(value, message, &source);
        }
        break;
      default:
        break;
    }
  }
  // Waits for the end of the block because a later From line replaces both parts. "From:
  // <only@addr>" has no name and gets its address here.
  if (message.SenderName.empty()) message.SenderName = message.SenderAddress.View();
}

}  // namespace qp
