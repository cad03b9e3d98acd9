#include "msgbase/batch_storer.h"

#include <system_error>
#include <utility>

namespace qp {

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
  }
  changed_.notify_all();
  thread_.join();  // after the batch in hand is stored
}

void BatchStorer::StoreHere(std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  {
    MessageBase::Turn turn = base_.OpenTextFile();
    base_.StoreBlocks(turn, list_, entries, blocks);
  }
  blocks.ReleaseIfLarge();  // after a very large message
}

void BatchStorer::Store(std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  if (!thread_.joinable()) {
    StoreHere(entries, blocks);
    return;
  }
  Wait();
  {
    std::lock_guard lock(mutex_);
    entries_.swap(entries);
    std::swap(blocks_, blocks);
    pending_ = true;
  }
  changed_.notify_all();
}

void BatchStorer::Wait() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_; });
}

void BatchStorer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return pending_ || stop_; });
    if (!pending_) return;  // stopped with nothing in hand
    // The batch is this thread's until pending_ is cleared; the importing
    // thread waits for that before it touches entries_ or blocks_ again.
    lock.unlock();
    StoreHere(entries_, blocks_);
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace qp
