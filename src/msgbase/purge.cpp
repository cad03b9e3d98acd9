#include "msgbase/purge.h"

namespace qp {

PurgeThread::PurgeThread(MessageBase& base, MessageList& list, std::chrono::milliseconds interval)
    : base_(base), list_(list), interval_(interval) {}

PurgeThread::~PurgeThread() { Stop(); }

void PurgeThread::Start() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void PurgeThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PurgeThread::running() const { return thread_.joinable(); }

bool PurgeThread::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

std::size_t PurgeThread::PurgeOnce() { return Pass(false); }

std::size_t PurgeThread::Pass(bool interruptible) {
  std::size_t removed = 0;
  const std::size_t count = list_.Count();
  for (std::size_t i = 0; i < count; ++i) {
    // Gentle on a large base, and quick to give way when told to stop.
    if (i % 1024 == 1023) {
      if (interruptible && StopRequested()) return removed;
      std::this_thread::yield();
    }
    const EntryPtr e = list_.At(i);
    if (e && e->IsDeleted() && list_.Remove(i)) ++removed;
  }
  if (interruptible && StopRequested()) return removed;
  // A full or read-only disk keeps the old index, which still holds the
  // removed entries (marked deleted); the save at shut-down tells the user.
  (void)base_.TrySaveIndex(list_);
  return removed;
}

void PurgeThread::Run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (cv_.wait_for(lock, interval_, [&] { return stop_; })) return;
    }
    Pass(true);
  }
}

}  // namespace qp
