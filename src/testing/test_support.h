// Helpers for the tests of every layer: a private temporary directory, a
// fixed clock, and a one-shot signal for threaded tests.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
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

// A one-shot signal between threads: Wait() returns once any thread has
// called Raise(), at once when it has been raised already. Threaded tests
// use it to hold a thread at a chosen point until another has reached its
// own.
class Signal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;  // guarded by mutex_
};

std::vector<unsigned char> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& bytes);
// A file's bytes as a string.
std::string ReadText(const std::filesystem::path& path);
// A shell script at `path` ("#!/bin/sh" and `body`), made executable: a real
// external program for the tests.
void WriteScript(const std::filesystem::path& path, const std::string& body);

}  // namespace qp::testing
