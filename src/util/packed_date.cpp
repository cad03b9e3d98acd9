/*
 * Supplies local time through a replaceable process-wide clock and formats its parts as short
 * text.
 */
#include "util/packed_date.h"

#include <atomic>
#include <ctime>

#include "util/text.h"

namespace qp {

DateTimeParts SystemClock::Now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The tm structure counts years from 1900 and months from 0, so March 2007 arrives as 107 and 2.
  return DateTimeParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> g_clock{&kSystemClock};
}  // namespace

const Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClockForTesting(const Clock* clock) {
  g_clock.store(clock != nullptr ? clock : &kSystemClock, std::memory_order_release);
}

std::string ShortDate(const DateTimeParts& p) {
  // The century is dropped: 2007 % 100 is 7, printed as 07.
  return TwoDigits(p.month) + "/" + TwoDigits(p.day) + "/" + TwoDigits(p.year % 100);
}

std::string ShortTime(const DateTimeParts& p) {
  return TwoDigits(p.hour) + ":" + TwoDigits(p.minute);
}

}  // namespace qp
