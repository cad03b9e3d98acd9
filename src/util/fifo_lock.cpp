/*
 * Grants a lock by numbered tickets, served in the order they were drawn.
 */
#include "util/fifo_lock.h"

namespace qp {

void FifoLock::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  granted_.wait(lock, [&] { return serving_ == ticket; });
}

void FifoLock::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Wakes all waiters, since notify_one could pick one whose ticket is not due.
  granted_.notify_all();
}

std::size_t FifoLock::Requested() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(next_ticket_ - serving_);
}

}  // namespace qp
