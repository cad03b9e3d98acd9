// LockTellingWait: takes a lock, first telling a hook when the lock is held
// by another thread and this one is about to wait for it.
//
// The owners of shared state (the message list, the message base, the
// registry) take their locks through this, so that a threaded test can
// learn for certain that a thread is blocked behind a lock the test holds
// open, and so force an interleaving instead of hoping for it. Without a
// hook it is a plain lock.
//
//   std::unique_lock lock(mutex_, std::defer_lock);
//   LockTellingWait(lock, hooks_.write_waits);
#pragma once

#include <functional>

namespace qp {

template <typename Lock>
void LockTellingWait(Lock& lock, const std::function<void()>& waits) {
  if (lock.try_lock()) return;
  if (waits) waits();
  lock.lock();
}

}  // namespace qp
