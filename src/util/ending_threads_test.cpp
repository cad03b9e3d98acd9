/*
 * Checks with signals instead of sleeps that finished threads are joined and that destruction
 * waits for the rest.
 */
#include "util/ending_threads.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::Signal;

TEST(EndingThreadsThreaded, OnlyTheThreadsWhoseWorkIsDoneAreJoined) {
  EndingThreads threads;
  Signal first_done, release_second, second_done;
  ASSERT_TRUE(threads.Start([&](const EndingThreads::Done& done) {
    done();
    first_done.Raise();
  }));
  ASSERT_TRUE(threads.Start([&](const EndingThreads::Done& done) {
    release_second.Wait();
    done();
    second_done.Raise();
  }));
  first_done.Wait();
  // Raising first_done after `done` guarantees the first slot is marked by now, so the count is
  // exactly 1.
  EXPECT_EQ(threads.JoinFinished(), 1u);  // the second is still held
  EXPECT_EQ(threads.Running(), 1u);

  release_second.Raise();
  second_done.Wait();
  EXPECT_EQ(threads.JoinFinished(), 1u);
  EXPECT_EQ(threads.Running(), 0u);
  EXPECT_EQ(threads.JoinFinished(), 0u);
}

TEST(EndingThreadsThreaded, TheDestructorWaitsForWorkStillRunning) {
  Signal release;
  bool finished = false;  // written by the work, read after the join
  {
    EndingThreads threads;
    threads.Start([&](const EndingThreads::Done& done) {
      release.Wait();
      finished = true;
      done();
    });
    // Raised before the scope ends, or the destructor would wait forever for work that is itself
    // waiting.
    release.Raise();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace qp
