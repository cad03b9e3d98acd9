/*
 * Converts between the bytes a board's texts are stored in and the UTF-8 that dialogs show.
 * OriginOf gives the encoding of a board, OriginOfText refines it for one text, and DisplayText
 * decodes by the result. StoredText goes the other way for text taken from the screen. The
 * conference functions build the label of a conference box and read the number back out of it.
 */
#include "reading/display_text.h"

#include <cstdint>
#include <optional>

#include "msgbase/registry.h"
#include "util/cp437.h"
#include "util/text.h"

namespace qp {

TextOrigin OriginOf(const BbsEntry* bbs) {
  return bbs != nullptr && bbs->IsSoup() ? TextOrigin::kSoup : TextOrigin::kQwk;
}

TextOrigin OriginOfText(TextOrigin board, std::string_view bytes) {
  return board == TextOrigin::kQwk && IsUtf8Text(bytes) ? TextOrigin::kUtf8 : board;
}

TextOrigin OriginOfText(TextOrigin board, const std::vector<std::string>& lines) {
  if (board != TextOrigin::kQwk) return board;
  // One pass over each line: ASCII lines need no decoding.
  bool beyond_ascii = false;
  for (const std::string& line : lines) {
    std::size_t at = 0;
    while (at < line.size() && static_cast<unsigned char>(line[at]) < 0x80) ++at;
    if (at == line.size()) continue;
    // One invalid line decides for the whole message, so its lines are not shown in different
    // encodings. For the same reason a valid line does not end the loop.
    if (!IsValidUtf8(std::string_view(line).substr(at))) return board;
    beyond_ascii = true;
  }
  return beyond_ascii ? TextOrigin::kUtf8 : board;
}

std::string DisplayField(std::string_view bytes, TextOrigin board) {
  return DisplayText(bytes, OriginOfText(board, bytes));
}

std::string DisplayText(std::string_view bytes, TextOrigin origin) {
  // A kQwk text is not tested for UTF-8 here: the bytes C3 A9 come out as two code page 437
  // characters. Callers who want the test go through OriginOfText first.
  if (origin != TextOrigin::kQwk && IsValidUtf8(bytes)) return std::string(bytes);
  if (origin == TextOrigin::kUtf8) origin = TextOrigin::kQwk;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (origin == TextOrigin::kQwk) {
      AppendUtf8(out, Cp437ToUnicode(c));
    } else {
      // A Latin-1 byte is its own code point, so E9 becomes U+00E9, the bytes C3 A9.
      AppendUtf8(out, char32_t{c});  // Latin-1
    }
  }
  return out;
}

std::string FileLineToShown(std::string_view bytes, TextOrigin origin) {
  // Tested before the origin is looked at, so unlike in DisplayText valid UTF-8 also stays as it
  // is for kQwk.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DisplayText(bytes, origin);
}

std::string StoredText(std::string_view shown, TextOrigin origin) {
  if (origin == TextOrigin::kQwk) {
    if (std::optional<std::string> cp437 = Utf8ToCp437(shown)) return *std::move(cp437);
  }
  return std::string(shown);
}

std::string ConferenceText(std::int32_t number, std::string_view shown_name) {
  return IntToText(number) + "  " + std::string(shown_name);
}

std::string ConferenceText(std::int32_t number, const BbsEntry* bbs) {
  return ConferenceText(number, bbs != nullptr
                                    ? DisplayText(bbs->conferences.Name(number), OriginOf(bbs))
                                    : std::string());
}

std::int32_t ConferenceNumberOf(std::string_view box_text) {
  const std::string_view number = box_text.substr(0, box_text.find(' '));
  // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow. A
  // leading blank leaves the number empty. The 0 returned here looks the same as a real conference
  // 0.
  if (number.empty() || number.size() > 9) return 0;
  std::int32_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace qp
