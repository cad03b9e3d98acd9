#include "msgbase/batch_storer.h"

#include <sched.h>

#include <chrono>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

namespace {

// How long a thread of the pair spins before it sleeps. A sleeping thread
// is woken onto its waker's processor, and the two then share one
// processor, each waiting for the other, while the second one idles; a
// batch takes well under this to read or to store.
constexpr std::chrono::microseconds kSpin{2000};

// True when this process may run on more than one processor: on one, a
// spinning thread would only hold up the other.
bool SeveralProcessors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
  }();
  return several;
}

// Spins until `ready` is true or the spin is over; true when ready.
template <class Ready>
bool SpinUntil(Ready ready) {
  if (!SeveralProcessors()) return ready();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int n = 0; !ready(); ++n) {
#if defined(__SSE2__)
    _mm_pause();
#endif
    if (n % 64 == 63 && std::chrono::steady_clock::now() >= until) return false;
  }
  return true;
}

}  // namespace

BatchStorer::BatchStorer(MessageBase& base, MessageList& list) : base_(base), list_(list) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No second thread: batches are stored on the caller's thread.
  }
}

BatchStorer::~BatchStorer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    stopping_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  thread_.join();  // after the batch in hand is stored
}

Status BatchStorer::StoreHere(std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  Status stored;
  if (!entries.empty()) {
    MessageBase::Turn turn = base_.OpenTextFile();
    stored = base_.TryStoreBlocks(turn, list_, entries, blocks).status();
  }
  entries.clear();
  blocks.Clear();
  blocks.ReleaseIfLarge();  // after a very large message
  return stored;
}

Status BatchStorer::Store(std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  if (!thread_.joinable()) {
    if (failure_.ok()) failure_ = StoreHere(entries, blocks);
    entries.clear();
    blocks.Clear();
    return failure_;
  }
  if (Status before = Wait(); !before.ok()) {
    // After a failure nothing more is stored: the import stops there.
    entries.clear();
    blocks.Clear();
    return before;
  }
  {
    std::lock_guard lock(mutex_);
    entries_.swap(entries);
    std::swap(blocks_, blocks);
    pending_ = true;
    handed_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  return Status::Ok();
}

Status BatchStorer::Wait() {
  if (!thread_.joinable()) return failure_;
  SpinUntil([&] { return !handed_.load(std::memory_order_acquire); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_; });
  return failure_;
}

void BatchStorer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!pending_ && !stop_) {
      lock.unlock();
      SpinUntil([&] {
        return handed_.load(std::memory_order_acquire) || stopping_.load(std::memory_order_acquire);
      });
      lock.lock();
    }
    changed_.wait(lock, [&] { return pending_ || stop_; });
    if (!pending_) return;  // stopped with nothing in hand
    // The batch is this thread's until pending_ is cleared; the importing
    // thread waits for that before it touches entries_ or blocks_ again.
    lock.unlock();
    Status stored = StoreHere(entries_, blocks_);
    lock.lock();
    if (failure_.ok()) failure_ = std::move(stored);
    pending_ = false;
    handed_.store(false, std::memory_order_release);
    changed_.notify_all();
  }
}

}  // namespace qp
