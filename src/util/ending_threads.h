// EndingThreads: threads that each run one piece of work and are joined by
// their owner once the work has ended, so that several may run at once and
// the owner never waits for one.
//
//   qp::EndingThreads threads;
//   threads.Start([&](const qp::EndingThreads::Done& done) {
//     Work();
//     done();                                  // may be joined from here on
//     window.Post(kWorkEnded);                 // the owner's signal to join
//   });
//   ...                                        // on the owner's thread, for kWorkEnded:
//   threads.JoinFinished();
//
// The work calls `done` once, as its last step before it tells the owner;
// what follows `done` must return soon, since a join may already wait for it.
// The destructor joins whatever is left, waiting for work still running.
//
// Threads: Start, JoinFinished and the destructor from the owner's thread;
// Running from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace qp {

class EndingThreads {
 public:
  using Done = std::function<void()>;

  EndingThreads() = default;
  ~EndingThreads();
  EndingThreads(const EndingThreads&) = delete;
  EndingThreads& operator=(const EndingThreads&) = delete;

  // Starts `work` on a new thread; false when no thread could be started.
  bool Start(std::function<void(const Done& done)> work);

  // Joins the threads whose work has called `done`; returns how many.
  std::size_t JoinFinished();

  // Threads not joined yet.
  std::size_t Running() const;

 private:
  struct Slot {
    std::thread thread;
    bool done = false;  // guarded by EndingThreads::mutex_
  };

  mutable std::mutex mutex_;
  std::list<Slot> slots_;  // guarded by mutex_ (the list and each `done`)
};

}  // namespace qp
