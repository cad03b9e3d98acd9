// Code page 437: the character set of QWK packets.
//
// QWK texts are stored as the bytes the packet gave, in code page 437; what
// the user types arrives as UTF-8. These two functions convert between the
// two for the bytes 0x80 to 0xFF; the bytes below 0x80 are ASCII in both.
//
//   char16_t c = qp::Cp437ToUnicode(0x81);                 // U+00FC, u umlaut
//   std::optional<std::string> q = qp::Utf8ToCp437("Grüße");  // "Gr\x81\xE1e"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qp {

// The Unicode code point of a code page 437 byte; bytes below 0x80 are
// their own code points.
char16_t Cp437ToUnicode(std::uint8_t byte);

// The UTF-8 text as code page 437 bytes; none when it holds a character
// code page 437 lacks, or is not valid UTF-8.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// True when `text` is well-formed UTF-8: no overlong forms, surrogates or
// code points past U+10FFFF, and no character cut short at the end.
bool IsValidUtf8(std::string_view text);

// True when `text` is valid UTF-8 and holds at least one character beyond
// ASCII: a QWK text written in UTF-8 rather than code page 437. Box-drawing
// bytes of code page 437 (0xC9 0xCD 0xBB, ...) are no valid UTF-8.
bool IsUtf8Text(std::string_view text);

// Appends the UTF-8 form of the code point `code` to `out`.
void AppendUtf8(std::string& out, char32_t code);
// The UTF-8 form of `text`.
std::string Utf8Of(std::u32string_view text);

// The longest start of the UTF-8 `text` of at most `max_bytes` bytes that does
// not end inside a character.
std::string_view CutUtf8(std::string_view text, std::size_t max_bytes);

}  // namespace qp
