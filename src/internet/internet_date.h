// Dates of Internet messages: the Date header value read into local time, the
// Date value written for outgoing messages, and the local zone (ZoneHours)
// taken from the TZ environment variable.
//
// ZoneHours is the local zone's distance west of UTC in whole hours (local
// time = UTC - ZoneHours), read once at program start from TZ by
// DigitsValue. Only values above 0 change parsed dates; the sign of TZ is
// lost, so an east-of-UTC setting reads as its western mirror.
//
//   qp::LoadZoneHours();                          // at program start
//   qp::DateTime d = qp::ParseDateValue("Tue, 15 Nov 1994 08:12:31 -0500");
//   std::string text = qp::FormatDate(d);          // "15 Nov 1994  08:12:31 -0500"
//   qp::PackedDate packed = qp::ToPackedDate(d, qp::PackedNow());
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/packed_date.h"

namespace qp {

// Year (full, such as 1996), month 1-12, day 1-31, hour 0-23, minute,
// second. All 0 for a message without a Date line.
struct DateTime {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The process-wide zone, 0 until LoadZoneHours or SetZoneHours.
std::int32_t ZoneHours();
void SetZoneHours(std::int32_t hours);

// Sets ZoneHours from TZ as `read_env` answers it (getenv by default); an
// unset variable gives 0.
using EnvReader = std::function<const char*(const char* name)>;
void LoadZoneHours(const EnvReader& read_env = {});

// Sets ZoneHours for the scope of the object (tests).
class ScopedZoneHours {
 public:
  explicit ScopedZoneHours(std::int32_t hours) : saved_(ZoneHours()) { SetZoneHours(hours); }
  ~ScopedZoneHours() { SetZoneHours(saved_); }
  ScopedZoneHours(const ScopedZoneHours&) = delete;
  ScopedZoneHours& operator=(const ScopedZoneHours&) = delete;

 private:
  std::int32_t saved_;
};

// Every decimal digit of the text as one number (0 when there is none);
// above 24 it is divided by 100. "EST5EDT" gives 5, "0500" gives 5.
std::int32_t DigitsValue(std::string_view text);

// One calendar step back / forward. February has 29 days in every year
// divisible by 4 (no century rule).
void PreviousDay(std::int32_t& day, std::int32_t& month, std::int32_t& year);
void NextDay(std::int32_t& day, std::int32_t& month, std::int32_t& year);
std::int32_t DaysInMonth(std::int32_t month, std::int32_t year);

// The value of a Date header in local time, with the given zone (the
// process-wide ZoneHours when not given).
DateTime ParseDateValue(std::string_view value, std::int32_t zone_hours);
DateTime ParseDateValue(std::string_view value);

// "7 Mar 1996  14:03:09 -0500": day without leading zero, month name, year,
// two blanks, the time, " -", ZoneHours as two digits, "00". No weekday.
std::string FormatDate(const DateTime& date, std::int32_t zone_hours);
std::string FormatDate(const DateTime& date);

// The packed form of the date; `fallback` when the date cannot be packed (no
// Date line, a year outside 1980..2107, a month or day out of range).
PackedDate ToPackedDate(const DateTime& date, PackedDate fallback);
DateTime FromPackedDate(PackedDate packed);

// Seconds from 1 January 1970 00:00:00 to the given date and time, counted
// on the calendar (no zone conversion).
std::int64_t SecondsSince1970(const DateTime& date);

// 0 Sunday .. 6 Saturday, on the Gregorian calendar.
int Weekday(const DateTime& date);

}  // namespace qp
