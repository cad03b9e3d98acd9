// ImportGate: one import at a time, the others queued behind it in the order
// they were started.
//
// QWK and SOUP imports pass the same gate, so a second import started while
// one runs waits for it instead of running over it. busy() is the import
// busy flag the rest of the program reads.
//
//   qp::ImportGate::Pass pass = gate.Enter();   // waits for its turn
//   ... import ...
//                                               // next import starts here
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qp {

class ImportGate {
 public:
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave();
    }

   private:
    friend class ImportGate;
    explicit Pass(ImportGate* gate) : gate_(gate) {}
    ImportGate* gate_;
  };

  // Waits until every import started earlier has ended.
  Pass Enter() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_++;
    ++waiting_or_running_;
    cv_.wait(lock, [&] { return serving_ == ticket; });
    return Pass(this);
  }

  // True while an import runs or waits.
  bool busy() const {
    std::lock_guard lock(mutex_);
    return waiting_or_running_ > 0;
  }

  // Waits until no import runs or waits.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return waiting_or_running_ == 0; });
  }

 private:
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      ++serving_;
      --waiting_or_running_;
    }
    cv_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_ = 0;               // guarded by mutex_
  std::uint64_t serving_ = 0;            // guarded by mutex_
  int waiting_or_running_ = 0;           // guarded by mutex_
};

}  // namespace qp
