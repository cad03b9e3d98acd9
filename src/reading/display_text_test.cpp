/*
 * Checks the path from stored bytes to shown text with tables of cases: decoding by a known
 * origin, choosing the origin of a text, and the conference labels. The UTF-8 check and the cut to
 * a byte length, on which correct display and storage rest, are tested here as well. Expected
 * texts are written as UTF-8 bytes, so the results do not depend on the encoding of the source.
 */
#include "reading/display_text.h"

#include <gtest/gtest.h>

#include "msgbase/registry.h"

namespace qp {
namespace {

// The same letter arrives in three forms: 82 in code page 437, E9 in Latin-1 and C3 A9 in UTF-8
// all end as C3 A9.
TEST(DisplayTextTest, ShowsEachOriginInUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    TextOrigin origin;
    std::string shown;
  } cases[] = {
      {"ASCII stays", "Main Board", TextOrigin::kQwk, "Main Board"},
      {"CP437 letters", "Caf\x82 M\x81ller \xE1", TextOrigin::kQwk,
       "Caf\xC3\xA9 M\xC3\xBCller \xC3\x9F"},
      {"CP437 box drawing", "\xB0\xC4\xFE", TextOrigin::kQwk,
       "\xE2\x96\x91\xE2\x94\x80\xE2\x96\xA0"},
      {"CP437 last byte", "\xFF", TextOrigin::kQwk, "\xC2\xA0"},
      {"SOUP UTF-8 stays", "caf\xC3\xA9", TextOrigin::kSoup, "caf\xC3\xA9"},
      {"SOUP Latin-1", "caf\xE9", TextOrigin::kSoup, "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.bytes, c.origin), c.shown) << c.name;
  }
}

// Covers both overloads of OriginOfText. The mixed case matters most: the first line alone would
// be UTF-8, but BA on the second is no valid start of a character, so the message stays with the
// board.
TEST(DisplayTextTest, EachQwkTextChoosesUtf8OrCodePage437) {
  const TextOrigin qwk = TextOrigin::kQwk;
  const TextOrigin soup = TextOrigin::kSoup;
  const TextOrigin utf8 = TextOrigin::kUtf8;
  struct Case {
    const char* name;
    TextOrigin board;
    std::vector<std::string> lines;
    TextOrigin origin;
  } cases[] = {
      {"ASCII stays with the board", qwk, {"hello", ""}, qwk},
      {"euro sign", qwk, {"25 \xE2\x82\xAC", "ok"}, utf8},
      {"UTF-8 on a later line", qwk, {"ok", "", "\xF0\x9F\x98\x80"}, utf8},
      {"box drawing", qwk, {"\xC9\xCD\xBB", "\xC8\xCD\xBC"}, qwk},
      {"one line UTF-8, another code page 437", qwk, {"caf\xC3\xA9", "\xBA \xBA"}, qwk},
      {"SOUP is left as it is", soup, {"\xE2\x82\xAC"}, soup},
      {"no lines", qwk, {}, qwk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginOfText(c.board, c.lines), c.origin) << c.name;
    std::string joined;
    for (const std::string& line : c.lines) joined += line;
    // Only with a single line do both overloads see the same text, so only then must they agree.
    if (c.lines.size() == 1) {
      EXPECT_EQ(OriginOfText(c.board, joined), c.origin) << c.name;
    }
  }
  // A kUtf8 text shows its bytes; a line that is not UTF-8 falls back to code page 437.
  EXPECT_EQ(DisplayText("25 \xE2\x82\xAC", utf8), "25 \xE2\x82\xAC");
  // C9 opens a two-byte character, but CD cannot continue it, so the line is not UTF-8.
  EXPECT_EQ(DisplayText("\xC9\xCD\xBB", utf8), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  // Fields choose on their own.
  EXPECT_EQ(DisplayField("Zo\xC3\xAB", qwk), "Zo\xC3\xAB");
  // 81 is a continuation byte with nothing before it, so the field is read as code page 437.
  EXPECT_EQ(DisplayField("M\x81ller", qwk), "M\xC3\xBCller");
  EXPECT_EQ(DisplayField("Zo\xC3", qwk), "Zo\xE2\x94\x9C");  // cut short: code page 437
}

TEST(DisplayTextTest, OriginOfABbs) {
  BbsEntry soup;
  soup.Kind = kKindSoup;
  BbsEntry qwk;
  qwk.Kind = kKindQwk;
  EXPECT_EQ(OriginOf(&soup), TextOrigin::kSoup);
  EXPECT_EQ(OriginOf(&qwk), TextOrigin::kQwk);
  EXPECT_EQ(OriginOf(nullptr), TextOrigin::kQwk);
}

// Besides cut and stray bytes, the table has sequences of the right shape that are still invalid:
// C0 AF is a slash in two bytes, ED A0 80 is U+D800 and F4 90 80 80 is U+110000.
TEST(DisplayTextTest, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},      // euro sign
      {"\xF0\x9F\x98\x80", true},  // four bytes
      {"\xC3", false},             // cut short
      {"\xE2\x82", false},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // lone continuation
      {"caf\xE9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// Characters end after bytes 1, 2, 4 and 7, so a limit of 5 or 6 falls back to 4 and a limit of 3
// to 2.
TEST(DisplayTextTest, CutNeverSplitsACharacter) {
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC";  // a b é €: 7 bytes
  struct Case {
    std::size_t max;
    std::string cut;
  } cases[] = {
      {10, text},        {7, text}, {6, "ab\xC3\xA9"}, {5, "ab\xC3\xA9"},
      {4, "ab\xC3\xA9"}, {3, "ab"}, {2, "ab"},         {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutUtf8(text, c.max), c.cut) << c.max;
}

// The ten-digit number would fit 32 bits but is refused by its length. In "12a  x" the digits in
// front do not count, as the part before the blank must be digits throughout.
TEST(DisplayTextTest, ConferenceBoxTexts) {
  EXPECT_EQ(ConferenceText(12, "Chat"), "12  Chat");
  EXPECT_EQ(ConferenceText(5, ""), "5  ");
  const std::pair<std::string_view, std::int32_t> cases[] = {
      {"12  Chat", 12},  {"7", 7},
      {"0  Main", 0},    {"", 0},
      {"abc  x", 0},     {"12a  x", 0},
      {"  12  x", 0},    {"-3  x", 0},
      {"1234567890", 0}, {"123456789 x", 123456789},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ConferenceNumberOf(text), number) << text;
}

}  // namespace
}  // namespace qp
