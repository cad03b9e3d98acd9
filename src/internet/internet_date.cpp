/*
 * Turns the text of a Date header into a local calendar date and back, and converts that record to
 * packed dates, second counts and weekdays. ParseDateValue sorts blank-separated tokens by their
 * first character, moves the time to UTC with the message's own zone, then takes off the local
 * zone, while PreviousDay and NextDay carry it over day boundaries. The overloads without a zone
 * argument read one process-wide atomic, so LoadZoneHours or SetZoneHours has to run first to
 * affect them. DaysFromCivil counts Gregorian leap years, while DaysInMonth uses the plain
 * four-year rule.
 */
#include "internet/internet_date.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "util/text.h"

namespace qp {

namespace {

std::atomic<std::int32_t> g_zone_hours{0};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of a text made of digits only; 0 for an empty text or
// one holding any other character. Saturates instead of overflowing.
std::int32_t StrictNumber(std::string_view text) {
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return 0;
    // The cap is applied at each digit, so value * 10 + 9 stays far inside 64 bits however long
    // the text is, and the result fits 32 bits.
    value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000);
  }
  return static_cast<std::int32_t>(value);
}

// Characters from position `from` (0-based), at most `count` of them.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
  // substr throws for a start beyond the end. A token such as "8:" is asked for minutes at
  // position 3 and gets an empty view, which StrictNumber turns into 0.
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

// The month named by the token's upper-cased letters, or 0.
std::int32_t MonthOf(std::string_view token) {
  // Positions past the end read as '\0', which matches no letter, so short tokens need no length
  // tests below.
  auto at = [&](std::size_t i) { return i < token.size() ? UpperChar(token[i]) : '\0'; };
  switch (at(0)) {
    case 'J':
      if (at(1) == 'A') return 1;
      if (at(1) == 'E') return 6;
      if (at(1) == 'Y') return 7;
      if (at(1) == 'U' && at(2) == 'N') return 6;
      if (at(1) == 'U' && at(2) == 'L') return 7;
      return 0;
    case 'F':
      return at(1) == 'E' ? 2 : 0;
    case 'M':
      if (at(2) == 'R') return 3;
      if (at(2) == 'Y') return 5;
      return 0;
    case 'A':
      if (at(1) == 'P') return 4;
      if (at(1) == 'U') return 8;
      return 0;
    case 'S':
      return at(1) == 'E' ? 9 : 0;
    case 'O':
      return 10;
    case 'N':
      return 11;
    case 'D':
      return 12;
    default:
      return 0;
  }
}

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1 January 1970. The year is shifted to begin in March, which puts the leap day last. 1
// January 1970 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
// 719468 is 0.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are lowered by 399 first to round down; yoe
  // then stays within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::int32_t ZoneHours() { return g_zone_hours.load(std::memory_order_relaxed); }
void SetZoneHours(std::int32_t hours) { g_zone_hours.store(hours, std::memory_order_relaxed); }

void LoadZoneHours(const EnvReader& read_env) {
  // A null answer has to be caught before DigitsValue, because a string_view cannot be built from
  // a null pointer.
  const char* tz = read_env ? read_env("TZ") : std::getenv("TZ");
  SetZoneHours(tz == nullptr ? 0 : DigitsValue(tz));
}

std::int32_t DigitsValue(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) {
    if (IsDigit(c)) value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000);
  }
  // Drops the minutes of a four-digit offset: "0530" is read as 530 and becomes 5.
  if (value > 24) value /= 100;
  return static_cast<std::int32_t>(value);
}

std::int32_t DaysInMonth(std::int32_t month, std::int32_t year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return year % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

void PreviousDay(std::int32_t& day, std::int32_t& month, std::int32_t& year) {
  if (day == 1) {
    if (month <= 1) {
      month = 12;
      --year;
    } else {
      --month;
    }
    // The month is stepped first because the new day is that month's length: 1 March 1996 becomes
    // 29 February.
    day = DaysInMonth(month, year);
  } else {
    --day;
  }
}

void NextDay(std::int32_t& day, std::int32_t& month, std::int32_t& year) {
  ++day;
  if (day > DaysInMonth(month, year)) {
    day = 1;
    if (month >= 12) {
      month = 1;
      ++year;
    } else {
      ++month;
    }
  }
}

DateTime ParseDateValue(std::string_view value, std::int32_t zone_hours) {
  DateTime d;
  std::string_view rest = Trim(value);
  // Returning here keeps the record all zero; further down the year would become 1900.
  if (rest.empty()) return d;
  std::int32_t zone_h = 0;
  std::int32_t zone_m = 0;
  while (true) {
    const std::size_t blank = rest.find(' ');
    const std::string_view token =
        Trim(blank == std::string_view::npos ? rest : rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : Trim(rest.substr(blank + 1));
    const bool has_colon = token.find(':') != std::string_view::npos;
    if (token.empty()) {
      // nothing to classify
    } else if (IsDigit(token[0]) && !has_colon) {
      const std::int32_t n = StrictNumber(token);
      // The first number below 32 is the day and the next number, or a larger one, is the year.
      // This lets "15 Nov 94" and "Nov 15 08:12:31 1994" both work.
      if (d.day == 0 && n < 32) {
        d.day = n;
      } else if (d.year == 0) {
        d.year = n;
      }
    } else if (has_colon) {
      d.hour = StrictNumber(Chars(token, 0, 2));
      d.minute = StrictNumber(Chars(token, 3, 2));
      d.second = token.size() > 5 ? StrictNumber(Chars(token, 6, 2)) : 0;
    } else if (d.month == 0) {
      // A weekday such as "Tue," gives 0, so the month stays open and the next word is tried.
      d.month = MonthOf(token);
    } else if (token[0] == 'G' || token[0] == 'g') {
      // GMT: the zone stays as it is
    } else if (token[0] == '+' || token[0] == '-') {
      std::string zone(1, token[0]);
      // Restores a missing leading zero so that the hours fill two columns: "-500" becomes "-0500"
      // and "+5" becomes "+05".
      if (token.size() < 2 || (token[1] != '0' && token[1] != '1')) zone += '0';
      zone.append(token.substr(1));
      zone_h = StrictNumber(Chars(zone, 1, 2));
      zone_m = StrictNumber(Chars(zone, 3, 2));
      // A zone ahead of UTC is subtracted to reach UTC, one behind is added. A later zone token
      // replaces an earlier one.
      if (zone[0] == '+') {
        zone_h = -zone_h;
        zone_m = -zone_m;
      }
    } else {
      zone_h = DigitsValue(token);
      zone_m = 0;
    }
    if (rest.empty()) break;
  }

  if (d.year < 1900) d.year += 1900;
  d.hour += zone_h;
  d.minute += zone_m;
  // Minutes settle before hours because they carry into them: 10:45 with -0330 is 13:75, then
  // 14:15.
  if (d.minute < 0) {
    d.minute += 60;
    --d.hour;
  } else if (d.minute >= 60) {
    d.minute -= 60;
    ++d.hour;
  }
  if (d.hour < 0) {
    PreviousDay(d.day, d.month, d.year);
    d.hour += 24;
  }
  // The hour may still exceed 23 here: 23:00 -0500 is 28, and a local zone of 5 makes it 23 with
  // no day step. An hour equal to the zone goes to the previous day at 24, which the last check
  // turns back into 0 of the same day.
  if (zone_hours > 0) {
    if (d.hour > zone_hours) {
      d.hour -= zone_hours;
    } else {
      PreviousDay(d.day, d.month, d.year);
      d.hour += 24 - zone_hours;
    }
  }
  if (d.hour > 23) {
    NextDay(d.day, d.month, d.year);
    d.hour -= 24;
  }
  return d;
}

DateTime ParseDateValue(std::string_view value) { return ParseDateValue(value, ZoneHours()); }

std::string FormatDate(const DateTime& date, std::int32_t zone_hours) {
  const std::int32_t month = std::clamp<std::int32_t>(date.month, 1, 12);
  std::string out = std::to_string(date.day);
  out += ' ';
  out += kMonthNames[month - 1];
  out += ' ';
  out += std::to_string(date.year);
  out += "  ";
  out += TwoDigits(date.hour) + ":" + TwoDigits(date.minute) + ":" + TwoDigits(date.second);
  out += " -";
  out += TwoDigits(zone_hours);
  out += "00";
  return out;
}

std::string FormatDate(const DateTime& date) { return FormatDate(date, ZoneHours()); }

PackedDate ToPackedDate(const DateTime& date, PackedDate fallback) {
  if (date.year < 1980 || date.year > 2107 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.month, date.year)) {
    return fallback;
  }
  DateTimeParts p;
  p.year = date.year;
  p.month = date.month;
  p.day = date.day;
  // An odd time does not reject the date; hour 25 is packed as 23.
  p.hour = std::clamp<std::int32_t>(date.hour, 0, 23);
  p.minute = std::clamp<std::int32_t>(date.minute, 0, 59);
  p.second = std::clamp<std::int32_t>(date.second, 0, 59);
  return PackDate(p);
}

DateTime FromPackedDate(PackedDate packed) {
  const DateTimeParts p = UnpackDate(packed);
  return DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second};
}

std::int64_t SecondsSince1970(const DateTime& date) {
  const std::int64_t days = DaysFromCivil(date.year, date.month, date.day);
  return days * 86400 + std::int64_t{date.hour} * 3600 + std::int64_t{date.minute} * 60 +
         date.second;
}

int Weekday(const DateTime& date) {
  const std::int64_t days = DaysFromCivil(date.year, date.month, date.day);
  // The remainder is negative before 1970, so 7 is added: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1 Jan 1970 was a Thursday
}

}  // namespace qp
