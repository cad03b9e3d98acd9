/*
 * Checks that a box asked for through a MessageRequester reaches the GUI thread and that its
 * answer gets back to the asking thread. The test body plays the GUI thread: a worker blocks in
 * Ask, and nothing is shown until Await handles messages. Every worker stores its result in an
 * atomic that starts at -1, which no answer equals, so "not answered yet" can be told from a
 * reply. The remaining cases cover the ways a request is answered without a person: no desk, a
 * desk destroyed while a box is queued, and a headless platform.
 */
#include "framework/message_request.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "framework/scripted_user.h"
#include "framework/wait.h"

namespace qp::fw {
namespace {

using testing::ScriptedUser;

// Handles messages until `done`; false after a generous while (a hang, not a timing).
bool Await(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline is part of the condition, so the wait ends either way; done() is then asked again
  // to tell success from running out of time.
  WaitUntil([&] { return done() || std::chrono::steady_clock::now() > until; });
  return done();
}

class MessageRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
};

// Same set-up under another suite name, so the tests that start a worker can be picked or left out
// with a test filter.
class MessageRequestThreaded : public MessageRequestTest {};

TEST_F(MessageRequestTest, OnTheGuiThreadTheBoxIsShownAtOnce) {
  ScriptedUser user;
  MessageRequests requests;
  const MessageRequester ask = requests.requester();
  // One answer is enough for both boxes: the question takes it, and the error box has only OK.
  user.AnswerYes();
  EXPECT_TRUE(ask.Question("Export them now?", "Exit Quillpost"));
  ask.ErrorBox("Archiver not found.");
  ASSERT_EQ(user.boxes().size(), 2u);
  EXPECT_EQ(user.boxes()[0].kind, BoxKind::kQuestion);
  EXPECT_EQ(user.boxes()[0].style, kMbYesNo | kMbQuery);
  EXPECT_EQ(user.boxes()[1].kind, BoxKind::kError);
  EXPECT_EQ(user.boxes()[1].caption, "Error!");
  EXPECT_EQ(user.alarms(), std::vector<AlarmKind>{AlarmKind::kError});
}

TEST_F(MessageRequestThreaded, AnotherThreadWaitsForTheAnswerGivenOnTheGuiThread) {
  ScriptedUser user;
  MessageRequests requests;
  const MessageRequester ask = requests.requester();
  struct Case {
    BoxKind kind;
    int answer;  // queued for the scripted user; 0: a box with OK only
    int expected;
  } cases[] = {{BoxKind::kQuestion, kMbidYes, kMbidYes},
               {BoxKind::kQuestion, kMbidNo, kMbidNo},
               {BoxKind::kNotice, 0, kMbidOk},
               {BoxKind::kError, 0, kMbidOk},
               {BoxKind::kMessage, kMbidCancel, kMbidCancel}};
  for (const Case& c : cases) {
    if (c.answer != 0) user.Answer(c.answer);
    const std::size_t before = user.boxes().size();
    std::atomic<int> answer{-1};
    std::thread worker([&] {
      // The style matters to the box shown only for kMessage; Show picks the function by kind for
      // the others. A question still carries Yes and No, so the request is well formed.
      BoxRequest r{c.kind, "Caption", "Text", c.kind == BoxKind::kMessage ? kMbOkCancel : kMbOk};
      if (c.kind == BoxKind::kQuestion) r.style = kMbYesNo | kMbQuery;
      answer = ask.Ask(r);
    });
    // Nothing is shown until the GUI thread handles its messages: the worker waits.
    while (requests.queued() == 0) std::this_thread::yield();
    // This cannot race with the worker: the answer is set only when this thread handles or
    // destroys the queued event, and it has done neither yet.
    EXPECT_EQ(answer.load(), -1);
    EXPECT_EQ(user.boxes().size(), before);
    ASSERT_TRUE(Await([&] { return answer.load() != -1; }));
    // Joining before Await would deadlock, because the worker waits for a box that only this
    // thread can show.
    worker.join();
    EXPECT_EQ(answer.load(), c.expected);
    ASSERT_EQ(user.boxes().size(), before + 1);
    EXPECT_EQ(user.boxes().back().kind, c.kind);
    EXPECT_EQ(requests.queued(), 0);
  }
}

TEST_F(MessageRequestThreaded, ARequestQueuedWhenTheDeskGoesIsAnsweredAsHeadless) {
  ScriptedUser user;  // must not be asked: nobody shows the box
  // The optional lets the test destroy the MessageRequests at a chosen moment while `ask` lives
  // on. The requester shares ownership of the desk, so the desk itself stays valid.
  std::optional<MessageRequests> requests(std::in_place);
  const MessageRequester ask = requests->requester();
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ask.Question("Still there?", "Exit Quillpost") ? 1 : 0; });
  // Wait, without handling any message, until the box is queued.
  while (requests->queued() == 0) std::this_thread::yield();
  ::testing::internal::CaptureStderr();
  // Deletes the desk's object and with it the event still posted to it. The event's destructor
  // writes the text and finishes the answer, so the join below needs no messages handled.
  requests.reset();
  worker.join();
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(written, "QuillPost: Exit Quillpost: Still there? [answered No]\n");
  EXPECT_TRUE(user.boxes().empty());
}

TEST_F(MessageRequestTest, WithoutADeskEveryRequestGetsTheHeadlessAnswer) {
  ::testing::internal::CaptureStderr();
  // With no desk behind it, Ask answers in the calling thread at once, so no worker or message
  // handling is needed.
  const MessageRequester none;
  EXPECT_FALSE(none.Question("Import them now?", "You've got mail!"));
  none.Notice("No new packets", "Import");
  none.ErrorBox("Disk full.");
  // The notice and the error offer only OK, so their lines carry no reply. The error's caption is
  // fixed, since ErrorBox takes only a text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "QuillPost: You've got mail!: Import them now? [answered No]\n"
            "QuillPost: Import: No new packets\n"
            "QuillPost: Error!: Disk full.\n");
}

TEST_F(MessageRequestThreaded, HeadlessWithoutAScriptedUserAQuestionIsAnsweredNo) {
  MessageRequests requests;
  const MessageRequester ask = requests.requester();
  std::atomic<int> answer{-1};
  ::testing::internal::CaptureStderr();
  std::thread worker([&] { answer = ask.Question("Overwrite it?", "Export") ? 1 : 0; });
  // Here the desk exists, so the event is delivered and the reply comes from the Question box
  // function on this thread, not from the desk's fallback. The written line has the same form
  // either way.
  ASSERT_TRUE(Await([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "QuillPost: Export: Overwrite it? [answered No]\n");
}

}  // namespace
}  // namespace qp::fw
