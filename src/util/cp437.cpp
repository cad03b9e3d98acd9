/*
 * Converts text between code page 437 and Unicode, and checks, cuts and builds UTF-8. DecodeUtf8
 * does the strict decoding of one character; Utf8ToCp437 and IsValidUtf8 step through a text with
 * it, and IsUtf8Text builds on the latter. One table serves both directions: indexed by byte to
 * get a code point, searched by code point to get the byte. AppendUtf8 is the encoding side, and
 * Utf8Of applies it to each character of a text.
 */
#include "util/cp437.h"

#include <array>

namespace qp {
namespace {

// Code page 437, bytes 0x80 to 0xFF, as Unicode code points.
// clang-format off
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the UTF-8 character at text[at], and its length; false
// for a byte sequence that is not valid UTF-8.
bool DecodeUtf8(std::string_view text, std::size_t at, char32_t& code, std::size_t& length) {
  // `at` must be inside the text. On failure `code` may already hold a partial value, so callers
  // use it only after true.
  const auto c = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  if (c < 0x80) {
    code = c;
    length = 1;
    return true;
  } else if (c >= 0xC2 && c <= 0xDF) {
    // The lead byte gives the number of bytes to follow and the top bits of the code. 0xC0 and
    // 0xC1 are left out because they could only start overlong forms.
    extra = 1, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, code = c & 0x07;
  } else {
    return false;
  }
  // Tests the last byte needed before any is read: "abc \xE2\x82" has 6 bytes, and a lead at 4
  // with 2 to follow reaches index 6, so it is refused.
  if (at + extra >= text.size()) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (!IsContinuation(next)) return false;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return false;
  }
  length = extra + 1;
  return true;
}

}  // namespace

char16_t Cp437ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char16_t{byte} : kCp437High[byte - 0x80];
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Each character becomes a single byte, so the result is never longer than the input.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(utf8, at, code, length)) return std::nullopt;
    at += length;
    if (code < 0x80) {
      out += static_cast<char>(code);
      continue;
    }
    // The position found is the byte's distance from 0x80: U+00FC is at index 1 and gives 0x81.
    std::size_t i = 0;
    while (i < kCp437High.size() && kCp437High[i] != code) ++i;
    if (i == kCp437High.size()) return std::nullopt;
    out += static_cast<char>(0x80 + i);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t code = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(text, at, code, length)) return false;
    at += length;
  }
  return true;
}

bool IsUtf8Text(std::string_view text) {
  // Most texts are ASCII: find the first byte beyond it before decoding.
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  // Skipping ASCII bytes cannot split a character, so the rest can be checked by itself. An empty
  // or all-ASCII text gives false.
  return at < text.size() && IsValidUtf8(text.substr(at));
}

std::string_view CutUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[n] is the first byte dropped; while it is a continuation byte the cut would split a
  // character. Cutting the 5 bytes of "5 €" to 4 steps back from 4 to 2 and leaves "5 ". The
  // result views the caller's bytes.
  std::size_t n = max_bytes;
  while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) --n;
  return text.substr(0, n);
}

// The code point is not checked here: surrogates and values past U+10FFFF are encoded as they
// come.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf8Of(std::u32string_view text) {
  std::string out;
  // Enough for ASCII text with a few longer characters; the string grows beyond that if needed.
  out.reserve(text.size() + 8);
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

}  // namespace qp
