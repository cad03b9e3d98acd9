#include "framework/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "framework/scripted_user.h"
#include "framework/wait.h"

namespace qp::fw {
namespace {

// Logs every message as +id (command) or -id (numbered) and answers an int payload
// with twice its value.
class Recorder : public MessageReceiver {
 public:
  ~Recorder() override { CloseMailbox(); }
  std::vector<int> log;
  std::function<void(int)> on_message;

 protected:
  std::any Dispatch(Message& m) override {
    log.push_back(m.kind == Message::Kind::kCommand ? m.id : -m.id);
    if (on_message) on_message(m.id);
    if (const int* v = std::any_cast<int>(&m.payload)) return *v * 2;
    return {};
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
};

// Workers posting and sending to the GUI thread.
class WindowThreaded : public WindowTest {};

TEST_F(WindowTest, PostQueuesInOrderAndSendOnTheGuiThreadIsDirect) {
  Recorder r;
  ASSERT_TRUE(r.ref().Post(Message::Command(5003)));
  ASSERT_TRUE(r.ref().Post(Message::Numbered(5007, 40)));
  auto result = r.ref().Send(Message::Command(5015, 21));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(std::any_cast<int>(*result), 42);
  EXPECT_EQ(r.log, (std::vector<int>{5015}));  // the posts wait for the event loop
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.log, (std::vector<int>{5015, 5003, -5007}));
}

TEST_F(WindowThreaded, WorkerSendArrivesAfterItsPostsAndWaitsForTheHandler) {
  Recorder r;
  WindowRef ref = r.ref();
  std::atomic<bool> done{false};
  std::vector<int> seen_when_send_returned;
  std::optional<std::any> result;
  std::thread worker([&] {
    ref.Post(Message::Command(1));
    ref.Post(Message::Command(2));
    result = ref.Send(Message::Command(3, 50));
    done = true;
  });
  // The GUI thread waits without blocking, so the worker's Send is handled.
  WaitUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(std::any_cast<int>(*result), 100);
  EXPECT_EQ(r.log, (std::vector<int>{1, 2, 3}));
}

TEST_F(WindowThreaded, ManyWorkersSendingAtOnceEachGetTheirOwnAnswer) {
  Recorder r;
  WindowRef ref = r.ref();
  constexpr int kWorkers = 4;
  constexpr int kSends = 50;
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kSends; ++i) {
        const int value = w * 1000 + i;
        auto answer = ref.Send(Message::Command(7, value));
        if (!answer || std::any_cast<int>(*answer) != value * 2) ++wrong;
      }
      ++finished;
    });
  }
  WaitUntil([&] { return finished.load() == kWorkers; });
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(r.log.size(), std::size_t(kWorkers * kSends));
}

TEST_F(WindowThreaded, HandlerSendingOnWhileAnsweringAWorker) {
  // A handler that, while handling a worker's Send, itself sends to another window:
  // the nested Send on the GUI thread is direct, so nothing waits on anything.
  Recorder first;
  Recorder second;
  WindowRef to_second = second.ref();
  first.on_message = [&](int) { to_second.Send(Message::Command(99)); };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    first.ref().Send(Message::Command(5));
    done = true;
  });
  WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(first.log, (std::vector<int>{5}));
  EXPECT_EQ(second.log, (std::vector<int>{99}));
}

TEST_F(WindowTest, GoneReceiverDropsPostsAndAnswersSendsWithNothing) {
  WindowRef ref;
  EXPECT_FALSE(ref.alive());
  EXPECT_FALSE(ref.Post(Message::Command(1)));
  {
    Recorder r;
    ref = r.ref();
    EXPECT_TRUE(ref.alive());
  }
  EXPECT_FALSE(ref.alive());
  EXPECT_FALSE(ref.Post(Message::Command(1)));
  EXPECT_FALSE(ref.Send(Message::Command(1)).has_value());
}

TEST_F(WindowThreaded, WorkerSendPendingWhenTheReceiverCloses) {
  // The worker's Send is queued (or comes after the close); either way it must come
  // back empty instead of waiting for ever.
  auto r = std::make_unique<Recorder>();
  WindowRef ref = r->ref();
  std::atomic<bool> sending{false};
  std::optional<std::any> result = 1;
  std::thread worker([&] {
    sending = true;
    result = ref.Send(Message::Command(8, 1));
  });
  while (!sending.load()) std::this_thread::yield();
  r.reset();  // no event was processed in between
  worker.join();
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace qp::fw
