/*
 * Runs each piece of work on its own thread, with a list slot that `done` marks under the mutex.
 * Slots are taken out of the shared list before their threads are joined.
 */
#include "util/ending_threads.h"

#include <system_error>
#include <utility>

namespace qp {

EndingThreads::~EndingThreads() {
  std::list<Slot> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(slots_);
  }
  // Joined without the lock, which running work still needs for `done`. The swap leaves the
  // threads' references to their slots valid.
  for (Slot& s : left) s.thread.join();
}

bool EndingThreads::Start(std::function<void(const Done& done)> work) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_.emplace_back();
  try {
    // The thread starts under the lock, so it finds its slot complete.
    slot.thread = std::thread([this, &slot, work = std::move(work)] {
      work([this, &slot] {
        std::lock_guard done_lock(mutex_);
        slot.done = true;
      });
    });
  } catch (const std::system_error&) {
    slots_.pop_back();
    return false;
  }
  return true;
}

std::size_t EndingThreads::JoinFinished() {
  std::list<Slot> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
      auto next = std::next(it);
      // splice moves the node itself, so the slot keeps its address; `next` was taken before the
      // node changed lists.
      if (it->done) finished.splice(finished.end(), slots_, it);
      it = next;
    }
  }
  for (Slot& s : finished) s.thread.join();
  return finished.size();
}

std::size_t EndingThreads::Running() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

}  // namespace qp
