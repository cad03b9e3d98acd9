#include "util/late_close.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qp {

namespace {

// The thread runs while there are descriptors to close and ends when there
// are none; the next one handed over joins it before starting another.
class LateCloser {
 public:
  ~LateCloser() {
    if (thread_.joinable()) thread_.join();  // after what is queued is closed
  }

  void Add(int fd) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(fd);
      if (running_) return;
      // The last thread has let go of the lock for good: it only returns.
      if (thread_.joinable()) thread_.join();
      try {
        thread_ = std::thread([this] { Run(); });
        running_ = true;
        return;
      } catch (const std::system_error&) {
        queue_.pop_back();  // no thread: closed here, below
      }
    }
    ::close(fd);
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !running_; });
    // The last thread has let go of the lock for good: it only returns. Once
    // joined, no thread of it is left (a process forked now has none to join).
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
      const int fd = queue_.front();
      queue_.pop_front();
      lock.unlock();
      ::close(fd);
      lock.lock();
    }
    running_ = false;
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<int> queue_;  // guarded by mutex_
  bool running_ = false;   // a thread closes what is queued; guarded by mutex_
  std::thread thread_;     // changed only under mutex_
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
