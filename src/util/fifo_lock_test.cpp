#include "util/fifo_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qp {
namespace {

TEST(FifoLock, AFreeLockIsGrantedAtOnceAndCountsItsRequest) {
  FifoLock lock;
  EXPECT_EQ(lock.Requested(), 0u);
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(lock.Requested(), 1u);
  }
  EXPECT_EQ(lock.Requested(), 0u);
  std::lock_guard again(lock);  // granted again once let go
  EXPECT_EQ(lock.Requested(), 1u);
}

// The lock is held while four threads ask for it, each only once the one
// before it is known to be queued; they must be granted it in that order,
// one at a time, and none before the holder lets it go.
TEST(FifoLockThreaded, TurnsAreGrantedInRequestOrder) {
  constexpr int kThreads = 4;
  FifoLock lock;
  std::mutex order_mutex;
  std::vector<int> order;  // guarded by order_mutex
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};

  lock.lock();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::lock_guard turn(lock);
      if (holders.fetch_add(1) != 0) overlap = true;
      {
        std::lock_guard guard(order_mutex);
        order.push_back(i);
      }
      std::this_thread::yield();  // room for a wrongly granted thread to overlap
      holders.fetch_sub(1);
    });
    // The next thread asks only once this one's request has its ticket.
    while (lock.Requested() < static_cast<std::size_t>(i + 2)) std::this_thread::yield();
  }
  {
    std::lock_guard guard(order_mutex);
    EXPECT_TRUE(order.empty());  // every request waits behind the holder
  }
  EXPECT_EQ(lock.Requested(), static_cast<std::size_t>(kThreads + 1));
  lock.unlock();
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(lock.Requested(), 0u);
}

}  // namespace
}  // namespace qp
