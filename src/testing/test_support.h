// Helpers for the tests of every layer: a private temporary directory and a
// fixed clock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/packed_date.h"

namespace qp::testing {

// A new directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTimeParts now) : now_(now) {}
  DateTimeParts Now() const override { return now_; }
  void Set(DateTimeParts now) { now_ = now; }

 private:
  DateTimeParts now_;
};

// Installs a fixed clock for the scope of the object.
class ScopedClock {
 public:
  explicit ScopedClock(DateTimeParts now) : clock_(now) { SetClockForTesting(&clock_); }
  ~ScopedClock() { SetClockForTesting(nullptr); }
  FixedClock& clock() { return clock_; }

 private:
  FixedClock clock_;
};

std::vector<unsigned char> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qp::testing
