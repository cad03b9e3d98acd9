/*
 * Tests the code page 437 conversions in both directions and the UTF-8 checks and encoder. The
 * expected bytes are written out as escapes or built by hand, so the tests do not lean on the
 * encoder they cover. Tables of named cases print the name of the case that fails.
 */
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qp {
namespace {

TEST(Cp437Test, EveryByteRoundTripsThroughUtf8) {
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    const char16_t code = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    std::string utf8;
    // Three bytes are the longest form needed, since the code is a 16-bit value.
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
    // This would also fail if two bytes shared a code point, as the search returns the first
    // match.
    EXPECT_EQ(Utf8ToCp437(utf8), std::string(1, static_cast<char>(byte))) << byte;
  }
}

TEST(Cp437Test, Conversions) {
  struct Case {
    const char* name;
    std::string utf8;
    std::optional<std::string> cp437;
  };
  // Literals such as "\xE1" "e" are split because a hex escape would take the e as another digit.
  // The empty text must give an empty string, not none.
  const Case cases[] = {
      {"ascii", "Modem 2400", "Modem 2400"},
      {"letters",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e"},
      {"box drawing", "\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},
      {"euro sign is not in the code page", "5 \xE2\x82\xAC", std::nullopt},
      {"cut character", "Gr\xC3", std::nullopt},
      {"latin-1 byte is not utf-8",
       "Gr\xFC"
       "e",
       std::nullopt},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.name;
}

TEST(Cp437Test, Utf8OfEachLengthOfCharacter) {
  // One, two, three and four bytes: "A", "é", "€", "😀"; each is valid UTF-8.
  const std::u32string text = {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'};
  const std::string utf8 = Utf8Of(text);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(IsValidUtf8(utf8));
}

TEST(Cp437, IsUtf8TextTable) {
  struct Case {
    const char* name;
    std::string text;
    bool utf8;
  };
  // In the box-drawing case 0xC9 asks for a continuation byte and 0xCD is none; in the accents
  // case 0x81 cannot start a character.
  const Case cases[] = {
      {"empty", "", false},
      {"ASCII only", "Hello, world", false},
      {"euro sign", "Price: 5 \xE2\x82\xAC", true},
      {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"emoji after ASCII", "ok \xF0\x9F\x98\x80", true},
      {"box drawing of code page 437", "\xC9\xCD\xCD\xBB", false},
      {"code page 437 accents",
       "Gr\x81\xE1"
       "e",
       false},
      {"UTF-8 then a code page 437 byte", "\xC3\xA9 \xB3", false},
      {"cut short at the end", "abc \xE2\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.name;
}

}  // namespace
}  // namespace qp
