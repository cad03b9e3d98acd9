#include "util/late_close.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qp {

namespace {

class LateCloser {
 public:
  ~LateCloser() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();  // after what is queued is closed
  }

  void Add(int fd) {
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable() && !Start()) {
        ::close(fd);
        return;
      }
      queue_.push_back(fd);
    }
    changed_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !closing_; });
  }

 private:
  // Under mutex_.
  bool Start() {
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;  // stopped
      const int fd = queue_.front();
      queue_.pop_front();
      closing_ = true;
      lock.unlock();
      ::close(fd);
      lock.lock();
      closing_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> queue_;  // guarded by mutex_
  bool closing_ = false;   // guarded by mutex_
  bool stop_ = false;      // guarded by mutex_
  std::thread thread_;
};

LateCloser& Closer() {
  static LateCloser closer;
  return closer;
}

}  // namespace

void CloseLater(int fd) {
  if (fd >= 0) Closer().Add(fd);
}

void WaitForLateCloses() { Closer().Wait(); }

}  // namespace qp
