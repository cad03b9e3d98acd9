#include "util/ending_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace qp {
namespace {

// A gate the test opens; work waits at it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;  // guarded by mutex_
};

TEST(EndingThreadsThreaded, OnlyTheThreadsWhoseWorkIsDoneAreJoined) {
  EndingThreads threads;
  Gate first_done, release_second, second_done;
  ASSERT_TRUE(threads.Start([&](const EndingThreads::Done& done) {
    done();
    first_done.Open();
  }));
  ASSERT_TRUE(threads.Start([&](const EndingThreads::Done& done) {
    release_second.Wait();
    done();
    second_done.Open();
  }));
  first_done.Wait();
  EXPECT_EQ(threads.JoinFinished(), 1u);  // the second is still held
  EXPECT_EQ(threads.Running(), 1u);

  release_second.Open();
  second_done.Wait();
  EXPECT_EQ(threads.JoinFinished(), 1u);
  EXPECT_EQ(threads.Running(), 0u);
  EXPECT_EQ(threads.JoinFinished(), 0u);
}

TEST(EndingThreadsThreaded, TheDestructorWaitsForWorkStillRunning) {
  Gate release;
  bool finished = false;  // written by the work, read after the join
  {
    EndingThreads threads;
    threads.Start([&](const EndingThreads::Done& done) {
      release.Wait();
      finished = true;
      done();
    });
    release.Open();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace qp
