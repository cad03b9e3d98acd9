#include "ui/reply_text.h"

#include <optional>

#include "util/cp437.h"

namespace qp {
namespace {

using Line = std::u32string;

// Qt hands out well-formed UTF-8; a malformed byte still becomes one
// character (U+FFFD), so nothing shifts.
Line Decode(std::string_view utf8) {
  Line out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (length == 0 || i + length > utf8.size() || !IsValidUtf8(utf8.substr(i, length))) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += code;
    i += length;
  }
  return out;
}

bool IsBlankOnly(const Line& text) { return text.find_first_not_of(U' ') == Line::npos; }

Line Trimmed(const Line& text) {
  const std::size_t first = text.find_first_not_of(U' ');
  if (first == Line::npos) return {};
  return text.substr(first, text.find_last_not_of(U' ') - first + 1);
}

// A line longer than kReplyLineLength, broken in two: the front to keep and
// the rest to carry.
struct Broken {
  Line front;
  Line rest;
};
Broken Break(const Line& text) {
  const std::size_t blank = text.find_last_of(U' ', kReplyBreakWithin - 1);
  if (blank != Line::npos) return {text.substr(0, blank), text.substr(blank + 1)};
  // No blank to break at: the word is longer than a line. Cut it; a blank
  // right behind the cut is where the line breaks, as above.
  Line rest = text.substr(kReplyLineLength);
  if (!rest.empty() && rest.front() == U' ') rest.erase(0, 1);
  return {text.substr(0, kReplyLineLength), std::move(rest)};
}

// A text that becomes lines of its own, each within the limit.
void EmitBroken(Line text, std::vector<std::string>& out) {
  while (text.size() > kReplyLineLength) {
    Broken b = Break(text);
    out.push_back(Utf8Of(b.front));
    text = std::move(b.rest);
  }
  out.push_back(Utf8Of(text));
}

struct Shown {
  Line text;
  fw::DisplayLine::End end;
};

// The shown lines with every break the area made inside a word undone.
std::vector<Shown> JoinWordBreaks(const std::vector<fw::DisplayLine>& lines) {
  std::vector<Shown> joined;
  bool inside_word = false;  // the line before was broken inside a word
  for (const fw::DisplayLine& line : lines) {
    Line text = Decode(line.text);
    if (inside_word) {
      joined.back().text += text;
      joined.back().end = line.end;
    } else {
      joined.push_back({std::move(text), line.end});
    }
    const Line& last = joined.back().text;
    inside_word =
        line.end == fw::DisplayLine::End::kWrapped && !last.empty() && last.back() != U' ';
  }
  return joined;
}

}  // namespace

std::vector<std::string> TextToLines(const std::vector<fw::DisplayLine>& shown) {
  std::vector<std::string> out;
  Line carry;
  bool previous_user_ended = true;
  for (Shown& line : JoinWordBreaks(shown)) {
    Line cur = std::move(line.text);
    if (!carry.empty()) {
      if (IsBlankOnly(cur) || previous_user_ended) {
        EmitBroken(std::move(carry), out);
      } else {
        if (carry.back() != U' ') carry += U' ';
        cur = carry + Trimmed(cur);
      }
      carry.clear();
    }
    if (cur.empty() && line.end == fw::DisplayLine::End::kNone) {
      out.emplace_back(" ");
      continue;
    }
    if (cur.size() > kReplyLineLength) {
      Broken b = Break(cur);
      cur = std::move(b.front);
      carry = std::move(b.rest);
    }
    out.push_back(Utf8Of(cur));
    previous_user_ended = line.end != fw::DisplayLine::End::kWrapped;
  }
  if (!carry.empty()) EmitBroken(std::move(carry), out);
  if (out.empty()) out.emplace_back(" ");  // no shown line at all
  return out;
}

std::vector<std::string> BreakLongLines(const std::vector<std::string>& shown) {
  std::vector<std::string> out;
  out.reserve(shown.size());
  for (const std::string& line : shown) EmitBroken(Decode(line), out);
  return out;
}

BoardText ToBoardText(std::string_view shown, TextOrigin origin) {
  BoardText out;
  if (origin == TextOrigin::kSoup) {
    out.bytes = std::string(shown);
    return out;
  }
  out.bytes.reserve(shown.size());
  std::size_t i = 0;
  while (i < shown.size()) {
    std::size_t end = i + 1;
    while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
    const std::optional<std::string> byte = Utf8ToCp437(shown.substr(i, end - i));
    if (byte && byte->size() == 1) {
      out.bytes += *byte;
    } else {
      out.bytes += '?';
      out.lacking = true;
    }
    i = end;
  }
  return out;
}

BoardText FileLineToBoardText(std::string_view bytes, TextOrigin origin) {
  if (IsValidUtf8(bytes)) return ToBoardText(bytes, origin);
  return BoardText{std::string(bytes), false};
}

}  // namespace qp
