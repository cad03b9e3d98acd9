/*
 * Pins the packed layout with a worked value, then checks the round trip, the ordering and the
 * short text forms.
 */
#include "util/packed_date.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(PackedDateTest, PacksDateHighAndTimeLow) {
  // 1994-03-15 10:30:20: date (14*512 + 3*32 + 15) = 7279, time 10*2048 + 30*32 + 10 = 21450.
  EXPECT_EQ(PackDate({1994, 3, 15, 10, 30, 20}), (7279u << 16) | 21450u);
}

TEST(PackedDateTest, UnpackHalvesSeconds) {
  // 59 seconds are stored as 29 and come back as 58.
  EXPECT_EQ(UnpackDate(PackDate({2024, 2, 29, 23, 59, 59})),
            (DateTimeParts{2024, 2, 29, 23, 59, 58}));
}

TEST(PackedDateTest, ComparesChronologicallyAsUnsigned) {
  // In 2044 the year offset reaches 64, and 64 * 512 = 32768 sets the top bit, so a signed
  // comparison would place 2044 before 2043.
  const DateTimeParts cases[] = {{1980, 1, 1, 0, 0, 0},   {1999, 12, 31, 23, 59, 58},
                                 {2000, 1, 1, 0, 0, 0},   {2000, 1, 1, 0, 0, 2},
                                 {2043, 12, 31, 0, 0, 0}, {2044, 1, 1, 0, 0, 0},
                                 {2099, 6, 1, 12, 0, 0}};
  for (std::size_t i = 1; i < std::size(cases); ++i)
    EXPECT_LT(PackDate(cases[i - 1]), PackDate(cases[i])) << i;
}

TEST(PackedDateTest, ShortDateAndTime) {
  const DateTimeParts p{2007, 3, 4, 9, 5, 0};
  EXPECT_EQ(ShortDate(p), "03/04/07");
  EXPECT_EQ(ShortTime(p), "09:05");
}

}  // namespace
}  // namespace qp
