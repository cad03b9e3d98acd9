// MessageList: every message of the message base, by stable position.
//
// Positions are given out in append order and never reused or shifted
// during a run: when the purge removes an entry its slot becomes empty, so a
// position held by a view stays valid. Entries are shared pointers, so an
// entry a thread still holds is not freed when its slot is emptied.
//
// Appending, emptying and reading are safe from any thread at once.
//
//   qp::MessageList list;
//   std::size_t at = list.Append(qp::MakeEntry(1, 2, 3));
//   if (auto e = list.At(at)) use(*e);
//   list.ForEach([](std::size_t pos, qp::MessageEntry& e) { ... });
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "msgbase/message_entry.h"

namespace qp {

using EntryPtr = std::shared_ptr<MessageEntry>;

class MessageList {
 public:
  MessageList() = default;
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;

  // Number of positions (empty slots included).
  std::size_t Count() const;

  // The entry at `position`, or null for an empty slot or a position past the
  // end.
  EntryPtr At(std::size_t position) const;

  std::size_t Append(MessageEntry entry);
  std::size_t Append(EntryPtr entry);
  // Appends many entries at once (loading the index); their storage is
  // shared, so an emptied slot's memory returns when its whole batch is gone.
  void AppendAll(std::vector<MessageEntry>&& entries);

  // Empties the slot; true when it held an entry.
  bool Remove(std::size_t position);

  // Calls f(position, entry) for every occupied slot in position order,
  // holding the list's read lock: f must not append to or remove from this
  // list. Entries appended while the walk runs may or may not be visited.
  template <typename F>
  void ForEach(F&& f) const {
    std::shared_lock lock(mutex_);
    for (std::size_t i = 0; i < count_; ++i) {
      const EntryPtr& e = (*chunks_[i / kChunk])[i % kChunk];
      if (e) f(i, *e);
    }
  }

 private:
  static constexpr std::size_t kChunk = 1024;
  using Chunk = std::array<EntryPtr, kChunk>;

  EntryPtr& SlotLocked(std::size_t position);

  mutable std::shared_mutex mutex_;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // guarded by mutex_
  std::size_t count_ = 0;                       // guarded by mutex_
};

// Process every message of the list (empty slots skipped).
void ProcessAll(MessageList& list);

}  // namespace qp
