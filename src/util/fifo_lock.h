// FifoLock: a lock granted strictly in the order it was asked for.
//
// Each request takes a ticket and waits until every request before it has
// let the lock go; a free lock is granted at once. std::mutex promises no
// order, and the text file's turns and the import gate are granted first
// come, first served: a thread that asked first never waits behind one that
// asked later.
//
//   qp::FifoLock turns;
//   {
//     std::lock_guard turn(turns);   // waits behind every earlier request
//     ...
//   }                                // the next request in line is granted
//
// Threads: any thread may call any function. Each lock() is ended by one
// unlock(), on any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qp {

class FifoLock {
 public:
  FifoLock() = default;
  FifoLock(const FifoLock&) = delete;
  FifoLock& operator=(const FifoLock&) = delete;

  // The standard lock names, so that the standard scope guards hold it.
  // Waits for the turn of this request.
  void lock();
  // Ends the turn held and grants the next request in line.
  void unlock();

  // Requests made and not yet ended, the one holding the lock included.
  std::size_t Requested() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable granted_;
  std::uint64_t next_ticket_ = 0;  // guarded by mutex_: the next request's ticket
  std::uint64_t serving_ = 0;      // guarded by mutex_: the ticket holding the lock
};

}  // namespace qp
