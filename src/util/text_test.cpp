/*
 * Pins down the edge cases of the text helpers with literal inputs: blank-only and empty texts,
 * missing separators, positions past the end and bytes outside ASCII.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(TextTest, TrimAndUpperCase) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\tx "), "\tx");  // blanks only
  // "{" follows "z" directly in ASCII, so it guards the upper end of the range.
  EXPECT_EQ(UpperCase("abz\xe4{AZ"), "ABZ\xe4{AZ");
}

TEST(TextTest, BeforeAfterLeftRight) {
  EXPECT_EQ(Before("user@host", "@"), "user");
  EXPECT_EQ(After("user@host", "@"), "host");
  EXPECT_EQ(Before("nohost", "@"), "nohost");
  EXPECT_EQ(After("nohost", "@"), "");
  EXPECT_EQ(Left("abc", 2), "ab");
  EXPECT_EQ(Left("abc", 9), "abc");
  // The number is a start position, not a count of characters: 1 skips "a".
  EXPECT_EQ(Right("abc", 1), "bc");
  EXPECT_EQ(Right("abc", 5), "");
}

TEST(TextTest, Numbers) {
  struct Case {
    const char* text;
    long long value;
  } cases[] = {{"42", 42}, {"  17x", 17}, {"-5", -5}, {"abc", 0}, {"", 0}, {" - 3", 0}};
  // A blank after the sign ends the scan before any digit, so " - 3" gives 0.
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(123), "123");
}

TEST(TextTest, ContainsNoCaseUpperCasesOnlyAsciiLetters) {
  EXPECT_TRUE(ContainsNoCase("Hello World", "o wOR"));
  EXPECT_FALSE(ContainsNoCase("Hello", "hellO!"));
  EXPECT_TRUE(ContainsNoCase("x", ""));
  // These two bytes differ by 32, like a letter pair in ASCII, yet must stay different.
  EXPECT_FALSE(ContainsNoCase("\xe4", "\xc4"));
  EXPECT_TRUE(EqualsNoCase("Usenet", "USENET"));
}

TEST(TextTest, SplitTextLinesReadsCrLfLfAndALastLineWithoutEnd) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(SplitTextLines("x\n\n"), (std::vector<std::string_view>{"x", ""}));
  // The characters past the limit are dropped, not carried into another line.
  EXPECT_EQ(SplitTextLines("abcdef\r\n", 3), std::vector<std::string_view>{"abc"});
  EXPECT_TRUE(SplitTextLines("").empty());
}

}  // namespace
}  // namespace qp
