/*
 * Checks the date reader, the formatter, the packed conversion and the calendar helpers against
 * fixed expected values. A table of header values runs through one parameterised test, each with
 * an explicit zone, so those cases do not depend on the process-wide one. Tests that set the
 * process-wide zone hold a ScopedZoneHours, which puts the old value back and keeps the tests
 * independent of their order.
 */
#include "internet/internet_date.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qp {
namespace {

struct DateCase {
  // Becomes the last part of the test's name through the generator lambda, so it has to be unique
  // and made of letters and digits.
  const char* name;
  std::int32_t zone_hours;
  const char* value;
  DateTime expected;
};

class ParseDateValueTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDateValueTest, GivesLocalTime) {
  const DateCase& c = GetParam();
  EXPECT_EQ(ParseDateValue(c.value, c.zone_hours), c.expected) << c.value;
}

// The cases cover token order, zone forms and day boundaries. 23:00 -0200 gives hour 25 and a step
// to 1 January 1:00; 02:00 +0300 gives hour -1 and a step back to 29 February 23:00. "15," is not
// all digits and counts as 0, so the day stays 0 while 1994 still lands in the year.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateValueTest,
    ::testing::Values(
        DateCase{"WesternZoneMatchesLocalZone",
                 5,
                 "Tue, 15 Nov 1994 08:12:31 -0500",
                 {1994, 11, 15, 8, 12, 31}},
        DateCase{"IntoNextYear", 0, "31 Dec 1995 23:00:00 -0200", {1996, 1, 1, 1, 0, 0}},
        DateCase{"BackIntoLeapDay", 0, "1 Mar 1996 02:00:00 +0300", {1996, 2, 29, 23, 0, 0}},
        DateCase{"HalfHourZone", 0, "3 Apr 1997 10:45:00 -0330", {1997, 4, 3, 14, 15, 0}},
        DateCase{"MonthBeforeDayYearLast", 0, "Nov 15 08:12:31 1994", {1994, 11, 15, 8, 12, 31}},
        DateCase{"DayMonthYear", 0, "15 Nov 1994 08:12:31", {1994, 11, 15, 8, 12, 31}},
        DateCase{"TwoDigitYearAndShortTime", 0, "2 Jan 94 08:12", {1994, 1, 2, 8, 12, 0}},
        DateCase{"UtcStaysWithoutZoneHours",
                 0,
                 "Wed, 6 Mar 1996 14:03:09 +0000",
                 {1996, 3, 6, 14, 3, 9}},
        DateCase{"GmtLeavesZone", 0, "6 Mar 1996 14:03:09 GMT", {1996, 3, 6, 14, 3, 9}},
        DateCase{"ZoneNameWithoutDigits", 0, "6 Mar 1996 14:03:09 EST", {1996, 3, 6, 14, 3, 9}},
        DateCase{
            "ShortPlusZoneGetsLeadingZero", 0, "6 Mar 1996 14:03:09 +5", {1996, 3, 6, 9, 3, 9}},
        DateCase{"ThreeDigitMinusZone", 0, "6 Mar 1996 14:03:09 -500", {1996, 3, 6, 19, 3, 9}},
        DateCase{"LaterZoneReplacesEarlier",
                 0,
                 "6 Mar 1996 14:03:09 -0500 +0100",
                 {1996, 3, 6, 13, 3, 9}},
        DateCase{"DayWithCommaCountsAsZero", 0, "15, Nov 1994 08:12:31", {1994, 11, 0, 8, 12, 31}},
        DateCase{"LocalZoneOnHourBoundary", 5, "6 Mar 1996 05:00:00 +0000", {1996, 3, 6, 0, 0, 0}},
        DateCase{
            "LocalZoneIntoPreviousDay", 5, "1 Mar 1997 03:00:00 +0000", {1997, 2, 28, 22, 0, 0}},
        DateCase{"MonthNamesByLetters", 0, "1 JUNE 1999 00:00:00 GMT", {1999, 6, 1, 0, 0, 0}},
        DateCase{"EmptyValueSetsNothing", 5, "", {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

TEST(MonthNames, EveryMonthIsRecognised) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    // Noon with zone 0 rules out a day step, so the month checked is the one read from the name.
    const std::string value = std::string("1 ") + names[m - 1] + " 2000 12:00:00";
    EXPECT_EQ(ParseDateValue(value, 0).month, m) << value;
  }
}

TEST(DigitsValue, ReadsZoneHoursFromTz) {
  EXPECT_EQ(DigitsValue("EST5EDT"), 5);
  EXPECT_EQ(DigitsValue("0500"), 5);
  EXPECT_EQ(DigitsValue("CET-1"), 1);  // the sign is lost
  EXPECT_EQ(DigitsValue("24"), 24);
  // Anything above 24 is divided by 100 in whole numbers, which leaves 0 for 25.
  EXPECT_EQ(DigitsValue("25"), 0);
  EXPECT_EQ(DigitsValue("UTC"), 0);
  EXPECT_EQ(DigitsValue(""), 0);
}

TEST(LoadZoneHours, TakesTzOrZeroWhenUnset) {
  // LoadZoneHours overwrites the process-wide zone twice below; this object restores it when the
  // test ends.
  ScopedZoneHours keep(0);
  // Answers for TZ alone, so a lookup under another name would give zone 0 and fail the check for
  // 5.
  LoadZoneHours([](const char* name) -> const char* {
    return std::strcmp(name, "TZ") == 0 ? "EST5EDT" : nullptr;
  });
  EXPECT_EQ(ZoneHours(), 5);
  LoadZoneHours([](const char*) -> const char* { return nullptr; });
  EXPECT_EQ(ZoneHours(), 0);
  // Unset TZ: dates stay in UTC.
  EXPECT_EQ(ParseDateValue("6 Mar 1996 14:03:09 +0000"), (DateTime{1996, 3, 6, 14, 3, 9}));
}

TEST(CalendarSteps, PreviousAndNextDay) {
  struct Step {
    DateTime from;
    DateTime previous;
    DateTime next;
  };
  // The time fields left out are 0 and have to stay 0, since the comparison covers the whole
  // record.
  const Step steps[] = {
      {{1996, 1, 1}, {1995, 12, 31}, {1996, 1, 2}}, {{1996, 3, 1}, {1996, 2, 29}, {1996, 3, 2}},
      {{1900, 3, 1}, {1900, 2, 29}, {1900, 3, 2}},  // no century rule
      {{1997, 2, 28}, {1997, 2, 27}, {1997, 3, 1}}, {{1995, 12, 31}, {1995, 12, 30}, {1996, 1, 1}},
      {{1996, 5, 1}, {1996, 4, 30}, {1996, 5, 2}},
  };
  for (const Step& s : steps) {
    // The steps change their arguments in place, so each direction starts from a fresh copy.
    DateTime p = s.from;
    PreviousDay(p.day, p.month, p.year);
    EXPECT_EQ(p, s.previous);
    DateTime n = s.from;
    NextDay(n.day, n.month, n.year);
    EXPECT_EQ(n, s.next);
  }
}

TEST(FormatDate, WritesDayMonthYearTwoBlanksTimeAndZone) {
  const DateTime d{1996, 3, 7, 14, 3, 9};
  EXPECT_EQ(FormatDate(d, 5), "7 Mar 1996  14:03:09 -0500");
  // The minus sign is fixed text in the format, so zone 0 is written as -0000.
  EXPECT_EQ(FormatDate(d, 0), "7 Mar 1996  14:03:09 -0000");
  EXPECT_EQ(FormatDate(d, 10), "7 Mar 1996  14:03:09 -1000");
  EXPECT_EQ(FormatDate(DateTime{2001, 12, 25, 0, 0, 0}, 0), "25 Dec 2001  00:00:00 -0000");
  // The overload without a zone argument takes the process-wide value, set here to 5.
  ScopedZoneHours zone(5);
  EXPECT_EQ(FormatDate(d), "7 Mar 1996  14:03:09 -0500");
}

TEST(PackedDates, RoundTripAndFallback) {
  const DateTime d{1996, 3, 7, 14, 3, 8};
  EXPECT_EQ(FromPackedDate(ToPackedDate(d, 0)), d);
  const PackedDate fallback = 12345;
  EXPECT_EQ(ToPackedDate(DateTime{}, fallback), fallback);             // no Date line
  EXPECT_EQ(ToPackedDate(DateTime{1975, 1, 1}, fallback), fallback);   // before 1980
  // 1997 is not divisible by 4, so February ends at 28 and day 29 is refused, although it would
  // pass a plain 1..31 test.
  EXPECT_EQ(ToPackedDate(DateTime{1997, 2, 29}, fallback), fallback);  // no such day
  EXPECT_EQ(ToPackedDate(DateTime{1997, 0, 3}, fallback), fallback);   // no month
}

TEST(Calendar, SecondsSince1970AndWeekday) {
  EXPECT_EQ(SecondsSince1970(DateTime{1970, 1, 1, 0, 0, 0}), 0);
  // 9562 days * 86400 = 826156800, plus 50589 seconds for 14:03:09.
  EXPECT_EQ(SecondsSince1970(DateTime{1996, 3, 7, 14, 3, 9}), 826207389);
  // Day 0 gives (0 + 7 + 4) % 7 = 4, which fixes the offset the other weekdays rest on.
  EXPECT_EQ(Weekday(DateTime{1970, 1, 1}), 4);
  EXPECT_EQ(Weekday(DateTime{1994, 11, 15}), 2);  // a Tuesday
  EXPECT_EQ(Weekday(DateTime{2026, 12, 16}), 3);  // a Wednesday
}

}  // namespace
}  // namespace qp
