// MessageList: every message of the message base, by stable position.
//
// Positions are given out in append order and never reused or shifted
// during a run: when the purge removes an entry its slot becomes empty, so a
// position held by a view stays valid. Entries are shared pointers, so an
// entry a thread still holds is not freed when its slot is emptied.
//
// Appending, emptying and reading slots are safe from any thread at once.
//
// Who may change an entry once it is in the list:
//   - Flags are atomic (MessageEntry's flag accessors): any thread may read
//     and change them at any time, without a lock.
//   - Every other field changes only inside Edit(), under the list's edit
//     lock. The text location (TextOffset, LineCount, TextSize) is changed
//     only by a thread that also holds a text-file turn (pack, verify,
//     ReplaceMessageText). ArchiveOption is atomic and may be changed by any
//     thread (the export's worker marks the messages it sent Keep; the
//     window thread's reader, index and bulk mark set marks). Every other
//     field is changed only by the program's window thread (the reply route,
//     the reader, the folders).
//   - Whatever encodes entries for MSGIDX.DAT (SaveIndex, and so the purge,
//     pack and verify) reads each entry under the edit lock (Read, ReadEach),
//     so a saved record is never half old and half new. A worker thread that
//     reads fields the window thread may be editing (search) reads them under
//     the edit lock too (Read, Copy, ReadEach).
//   - The window thread reads fields without the lock (it makes those edits
//     itself) and reads the text location only within a text-file turn
//     (MessageBase::ReadMessageText), since pack and verify change it within
//     theirs.
// An entry not yet in the list belongs to the thread that made it; it is
// filled before it is appended (MessageBase::StoreMessages appends it).
//
// The functions given to Edit, Read and ReadEach must not call back into the
// list (append, remove, edit): they run under its locks.
//
//   qp::MessageList list;
//   std::size_t at = list.Append(qp::MakeEntry(1, 2, 3));
//   if (auto e = list.At(at)) list.Edit(*e, [](qp::MessageEntry& m) { m.Subject = "Hi"; });
//   list.ReadEach([](std::size_t pos, qp::MessageEntry& e) { ... });
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "msgbase/message_entry.h"
#include "util/lock_hook.h"

namespace qp {

using EntryPtr = std::shared_ptr<MessageEntry>;

// Calls a threaded test makes to learn where the list's users stand.
struct MessageListHooks {
  // Read or ReadEach is about to show `entry`; the edit lock is held.
  std::function<void(const MessageEntry& entry)> reading;
  // Edit found the edit lock held elsewhere and is about to wait for it.
  std::function<void()> edit_waits;
  // Read or ReadEach found the edit lock held by an edit and is about to
  // wait for it.
  std::function<void()> read_waits;
};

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
  // Appends many entries at once (loading the index, an import's batch);
  // their storage is shared, so an emptied slot's memory returns when its
  // whole batch is gone. Returns the position of the first.
  std::size_t AppendAll(std::vector<MessageEntry>&& entries);

  // Empties the slot; true when it held an entry.
  bool Remove(std::size_t position);

  // Calls f(position, entry) for every occupied slot in position order,
  // holding the list's read lock: f must not append to or remove from this
  // list. Entries appended while the walk runs may or may not be visited.
  // The entries are read without the edit lock: by the rules above, for the
  // window thread's own reads, or for the flags and the fields fixed when
  // the entry was made (BbsNumber, ConferenceNumber, MessageNumber).
  template <typename F>
  void ForEach(F&& f) const {
    std::shared_lock lock(mutex_);
    for (std::size_t i = 0; i < count_; ++i) {
      const EntryPtr& e = (*chunks_[i / kChunk])[i % kChunk];
      if (e) f(i, *e);
    }
  }

  // ForEach with each entry read under the edit lock: f sees no edit half
  // made. f may change flags and nothing else. The edit lock is taken for a
  // block of entries at a time, so an edit waits for at most one block.
  template <typename F>
  void ReadEach(F&& f) const {
    ReadRange(0, static_cast<std::size_t>(-1), std::forward<F>(f));
  }

  // ReadEach over the positions [first, last) only.
  template <typename F>
  void ReadRange(std::size_t first, std::size_t last, F&& f) const {
    std::shared_lock lock(mutex_);
    last = std::min(last, count_);
    for (std::size_t block = first; block < last; block += kEditBlock) {
      std::shared_lock edit(edit_mutex_, std::defer_lock);
      LockTellingWait(edit, hooks_.read_waits);
      const std::size_t end = std::min(last, block + kEditBlock);
      for (std::size_t i = block; i < end; ++i) {
        const EntryPtr& e = (*chunks_[i / kChunk])[i % kChunk];
        if (!e) continue;
        if (hooks_.reading) hooks_.reading(*e);
        f(i, *e);
      }
    }
  }

  // Runs f(entry) under the edit lock, held alone: the one way to change a
  // field other than the flags of an entry in this list. Returns what f
  // returns.
  template <typename F>
  decltype(auto) Edit(MessageEntry& entry, F&& f) {
    std::unique_lock lock(edit_mutex_, std::defer_lock);
    LockTellingWait(lock, hooks_.edit_waits);
    return std::forward<F>(f)(entry);
  }

  // Runs f(entry) under the edit lock, shared with other readers.
  template <typename F>
  decltype(auto) Read(const MessageEntry& entry, F&& f) const {
    std::shared_lock lock(edit_mutex_, std::defer_lock);
    LockTellingWait(lock, hooks_.read_waits);
    if (hooks_.reading) hooks_.reading(entry);
    return std::forward<F>(f)(entry);
  }

  // A copy of the entry made under the edit lock.
  MessageEntry Copy(const MessageEntry& entry) const {
    return Read(entry, [](const MessageEntry& e) { return e; });
  }

  // Before any other thread uses the list.
  void SetHooksForTesting(MessageListHooks hooks) { hooks_ = std::move(hooks); }

 private:
  static constexpr std::size_t kChunk = 1024;
  static constexpr std::size_t kEditBlock = 256;  // entries read per edit lock
  using Chunk = std::array<EntryPtr, kChunk>;

  EntryPtr& SlotLocked(std::size_t position);

  mutable std::shared_mutex mutex_;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // guarded by mutex_
  std::size_t count_ = 0;                       // guarded by mutex_

  // The edit lock: guards every field but the flags of the entries in the
  // list (see the rules above). Taken after mutex_ when both are held.
  mutable std::shared_mutex edit_mutex_;
  MessageListHooks hooks_;  // set before other threads start, then only read
};

// Process every message of the list (empty slots skipped). Changes flags
// only.
void ProcessAll(MessageList& list);

}  // namespace qp
