// Packed date and time: the 32-bit value every stored record uses.
//
//   bits 31..16  (year - 1980) * 512 + month * 32 + day
//   bits 15..0   hour * 2048 + minute * 32 + seconds / 2
//
// Two packed values compare chronologically as unsigned 32-bit integers.
// The value is stored on disk: the layout must never change.
//
//   qp::PackedDate d = qp::PackDate({2024, 2, 29, 13, 5, 42});
//   qp::DateTimeParts p = qp::UnpackDate(d);  // seconds come back as 42
#pragma once

#include <cstdint>
#include <string>

namespace qp {

using PackedDate = std::uint32_t;

struct DateTimeParts {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// Packs the parts; seconds are stored halved (an odd second is lost).
constexpr PackedDate PackDate(const DateTimeParts& p) {
  const std::uint32_t date =
      static_cast<std::uint32_t>((p.year - 1980) * 512 + p.month * 32 + p.day) & 0xFFFFu;
  const std::uint32_t time =
      static_cast<std::uint32_t>(p.hour * 2048 + p.minute * 32 + p.second / 2) & 0xFFFFu;
  return (date << 16) | time;
}

constexpr DateTimeParts UnpackDate(PackedDate v) {
  const std::uint32_t date = v >> 16;
  const std::uint32_t time = v & 0xFFFFu;
  DateTimeParts p;
  p.year = static_cast<int>(date / 512) + 1980;
  p.month = static_cast<int>((date / 32) % 16);
  p.day = static_cast<int>(date % 32);
  p.hour = static_cast<int>(time / 2048);
  p.minute = static_cast<int>((time / 32) % 64);
  p.second = static_cast<int>(time % 32) * 2;
  return p;
}

// The clock behind "now", replaceable in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTimeParts Now() const = 0;  // local time
};

// The local time of the machine.
class SystemClock final : public Clock {
 public:
  DateTimeParts Now() const override;
};

// The process-wide clock; the system clock unless a test installed another.
const Clock& CurrentClock();
// Installs `clock` (which must outlive its use) or, with nullptr, the system
// clock again.
void SetClockForTesting(const Clock* clock);

inline PackedDate PackedNow() { return PackDate(CurrentClock().Now()); }

// "MM/DD/YY" and "HH:MM" of the given moment.
std::string ShortDate(const DateTimeParts& p);
std::string ShortTime(const DateTimeParts& p);

}  // namespace qp
