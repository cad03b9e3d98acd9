// BatchStorer: stores an import's batches of messages on a thread of its own
// while the importing thread reads the next batch, so that both processors
// work.
//
// One batch is stored at a time, in the order they were handed over, each
// in a text-file turn of its own: the files get the same writes in the same
// order as when the importing thread stored them itself. A batch is handed
// over as its entries and their texts built as blocks; the caller gets back
// an empty buffer with the storage of an earlier batch, so two buffers take
// turns and neither is allocated again. Without a thread (none could be
// made) a batch is stored at once on the caller's thread.
//
// Each thread waits for the other by spinning a little before it sleeps: a
// thread woken from sleep is put on its waker's processor, and the two
// would then take turns on one processor while the other one idles.
//
// A store the machine refuses (a full disk) ends the storing: that batch
// and every later one are left out, and Store and Wait return the failure.
//
//   qp::BatchStorer storer(base, list);
//   for (each batch) { fill(entries, blocks); if (!storer.Store(entries, blocks).ok()) break; }
//   Status s = storer.Wait();   // every message handed over is in the base and the list
//
// Threads: Store and Wait from the importing thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "msgbase/message_base.h"

namespace qp {

class BatchStorer {
 public:
  BatchStorer(MessageBase& base, MessageList& list);
  // Waits for the batch in hand to be stored.
  ~BatchStorer();
  BatchStorer(const BatchStorer&) = delete;
  BatchStorer& operator=(const BatchStorer&) = delete;

  // Hands over `entries` with their blocks (entries[i] gets block i), once
  // the batch before is stored. Both come back empty; `blocks` keeps the
  // storage of an earlier batch. The failure of an earlier store, if any:
  // then this batch is not stored.
  Status Store(std::vector<MessageEntry>& entries, TextBlocks& blocks);

  // Returns once every batch handed over is stored, with the first store's
  // failure, if any.
  Status Wait();

 private:
  void Run();
  Status StoreHere(std::vector<MessageEntry>& entries, TextBlocks& blocks);

  MessageBase& base_;
  MessageList& list_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // guarded by mutex_: a batch is handed over and not yet stored
  bool stop_ = false;     // guarded by mutex_
  // The first store that failed: guarded by mutex_ (the caller's own when
  // there is no thread).
  Status failure_;
  // pending_ and stop_ as a spinning thread reads them without the lock;
  // each changed together with its twin.
  std::atomic<bool> handed_{false};
  std::atomic<bool> stopping_{false};
  // The batch handed over: guarded by mutex_ while pending_ is false, the
  // storing thread's own while it is true.
  std::vector<MessageEntry> entries_;
  TextBlocks blocks_;
  std::thread thread_;  // last: started when everything above exists
};

}  // namespace qp
