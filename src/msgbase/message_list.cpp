/*
 * Stores entries in fixed-size chunks reached through a vector of pointers, so growth moves those
 * pointers and leaves the slots where they are. Reads share mutex_, while appending and emptying
 * hold it alone. Removal leaves count_ as it was, which keeps later positions valid.
 */
#include "msgbase/message_list.h"

#include <mutex>

namespace qp {

std::size_t MessageList::Count() const {
  std::shared_lock lock(mutex_);
  return count_;
}

EntryPtr MessageList::At(std::size_t position) const {
  std::shared_lock lock(mutex_);
  if (position >= count_) return nullptr;
  return (*chunks_[position / kChunk])[position % kChunk];
}

// The caller holds mutex_ alone. Adding one chunk is enough because positions are filled in order:
// position 1024 opens the second chunk at slot 0.
EntryPtr& MessageList::SlotLocked(std::size_t position) {
  if (position / kChunk >= chunks_.size()) chunks_.push_back(std::make_unique<Chunk>());
  return (*chunks_[position / kChunk])[position % kChunk];
}

std::size_t MessageList::Append(MessageEntry entry) {
  return Append(std::make_shared<MessageEntry>(std::move(entry)));
}

std::size_t MessageList::Append(EntryPtr entry) {
  std::unique_lock lock(mutex_);
  const std::size_t position = count_;
  SlotLocked(position) = std::move(entry);
  ++count_;
  return position;
}

std::size_t MessageList::AppendAll(std::vector<MessageEntry>&& entries) {
  if (entries.empty()) return Count();
  // One allocation for the batch; each slot shares ownership of it.
  auto batch = std::make_shared<std::vector<MessageEntry>>(std::move(entries));
  std::unique_lock lock(mutex_);
  const std::size_t first = count_;
  for (MessageEntry& e : *batch) {
    // This pointer leads to one entry but counts as an owner of the whole batch.
    SlotLocked(count_) = EntryPtr(batch, &e);
    ++count_;
  }
  return first;
}

bool MessageList::Remove(std::size_t position) {
  // Declared before the lock, so destroyed after it: dropping the last owner may free a whole
  // batch.
  EntryPtr removed;  // released after the lock
  std::unique_lock lock(mutex_);
  if (position >= count_) return false;
  removed = std::move((*chunks_[position / kChunk])[position % kChunk]);
  return removed != nullptr;
}

void ProcessAll(MessageList& list) {
  list.ForEach([](std::size_t, MessageEntry& e) { ProcessMessage(e); });
}

}  // namespace qp
