#include "util/counted_string.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qp {
namespace {

TEST(CountedStringTest, EncodesLengthTextAndZeroPadding) {
  std::array<std::uint8_t, 9> stored;
  stored.fill(0xEE);
  CountedString<8>("MYBBS").Encode(stored.data());
  const std::array<std::uint8_t, 9> expected{5, 'M', 'Y', 'B', 'B', 'S', 0, 0, 0};
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(CountedString<8>::Decode(stored.data()).View(), "MYBBS");
}

TEST(CountedStringTest, AShorterTextLeavesNothingOfTheLongerOneInTheField) {
  // Assigned, decoded over a field with bytes past its length, and assigned
  // from a view of itself: the padding is 0 every time.
  std::array<std::uint8_t, 9> stored;
  CountedString<8> s("ABCDEFGH");
  s = "xy";
  s.Encode(stored.data());
  EXPECT_EQ(stored, (std::array<std::uint8_t, 9>{2, 'x', 'y', 0, 0, 0, 0, 0, 0}));

  const std::array<std::uint8_t, 9> junk{3, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  CountedString<8>::Decode(junk.data()).Encode(stored.data());
  EXPECT_EQ(stored, (std::array<std::uint8_t, 9>{3, 'a', 'b', 'c', 0, 0, 0, 0, 0}));

  s = "LONGTEXT";
  s = s.View().substr(4, 3);
  s.Encode(stored.data());
  EXPECT_EQ(stored, (std::array<std::uint8_t, 9>{3, 'T', 'E', 'X', 0, 0, 0, 0, 0}));
}

// Every pair of lengths around the sixteen-byte steps in which a longer
// text's bytes are cleared, in the widest field, in a record's, in the
// narrowest field that has a step and in one without any.
template <std::size_t N>
void ExpectClearedPaddingForEveryPairOfLengths() {
  const std::vector<std::size_t> lengths = {0, 1, 14, 15, 16, 17, 31, 32, 33, 63, N - 1, N};
  std::array<std::uint8_t, N + 1> stored{};
  for (std::size_t longer : lengths) {
    for (std::size_t shorter : lengths) {
      if (longer > N || shorter > longer) continue;
      CountedString<N> s(std::string(longer, 'L'));
      s = std::string(shorter, 's');
      s.Encode(stored.data());
      std::array<std::uint8_t, N + 1> expected{};
      expected[0] = static_cast<std::uint8_t>(shorter);
      for (std::size_t i = 1; i <= shorter; ++i) expected[i] = 's';
      EXPECT_EQ(stored, expected) << N << ": " << longer << " then " << shorter;
    }
  }
}

TEST(CountedStringTest, EveryShorterTextLeavesTheRestOfAWideFieldZero) {
  ExpectClearedPaddingForEveryPairOfLengths<255>();
  ExpectClearedPaddingForEveryPairOfLengths<64>();
  ExpectClearedPaddingForEveryPairOfLengths<15>();
  ExpectClearedPaddingForEveryPairOfLengths<8>();
}

TEST(CountedStringTest, CutsToCapacity) {
  CountedString<3> s("ABCDEF");
  EXPECT_EQ(s.View(), "ABC");
  s = "";
  EXPECT_TRUE(s.empty());
}

TEST(CountedStringTest, DamagedLengthByteReadsAsCapacity) {
  const std::array<std::uint8_t, 4> stored{200, 'x', 'y', 'z'};
  EXPECT_EQ(CountedString<3>::Decode(stored.data()).View(), "xyz");
}

TEST(CountedStringTest, KeepsBytesAboveAscii) {
  const std::string text = "\x81\xff\x00z";
  CountedString<10> s(std::string_view(text.data(), 4));
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.View(), std::string_view(text.data(), 4));
}

}  // namespace
}  // namespace qp
