/*
 * Runs BrowserLauncher on real threads, with a held runner, a recording runner or the POSIX runner
 * in the browser's place. Signals fix the order of events: a test waits until a launch has started
 * or finished before it looks at counts or records. What the threads use is declared before the
 * launcher, so it outlives the join in the launcher's destructor.
 */
#include "ui/browser_launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "testing/recording_runner.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::Signal;

// A runner whose "browser" stays open until the test closes it, one Signal
// per argument.
class HeldRunner final : public SessionRunner {
 public:
  Result<RunOutcome> Run(std::string_view title, const std::filesystem::path& program,
                         const std::vector<std::string>& args, const RunOptions&) override {
    {
      // The lock covers only the record. Held across the wait below, it would block the second
      // browser and calls().
      std::lock_guard lock(mutex_);
      calls_.push_back({std::string(title), program.filename().string(), args});
    }
    // at() only looks up, so two threads may use the maps at once; it throws for an argument that
    // has no Signal.
    started_.at(args.at(0)).Raise();
    closed_.at(args.at(0)).Wait();
    return RunOutcome{};
  }
  struct Call {
    std::string title;
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Made before the launches, so the threads only look them up.
  std::map<std::string, Signal> started_;
  std::map<std::string, Signal> closed_;

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;  // guarded by mutex_
};

TEST(BrowserLauncherThreadedTest, BrowsersRunSideBySideAndAreJoinedOnceEnded) {
  testing::TempDir dir;
  const std::filesystem::path program = dir / "browser";
  testing::WriteAll(program, "");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  HeldRunner runner;
  for (const char* a : {"one", "two"}) {
    runner.started_[a];
    runner.closed_[a];
  }
  std::atomic<int> finished = 0;
  Signal one_finished;
  BrowserLauncher browsers(runner, dir.path(), nullptr, [&] {
    // Only the first ending raises the signal. That is "two", since "one" is still held open.
    if (++finished == 1) one_finished.Raise();
  });
  browsers.Launch("browser", "one");
  browsers.Launch("browser", "two");
  runner.started_["one"].Wait();
  runner.started_["two"].Wait();  // both open at once: nobody waits for a browser
  EXPECT_EQ(browsers.Running(), 2u);
  EXPECT_EQ(browsers.JoinFinished(), 0u);

  runner.closed_["two"].Raise();
  // Without this wait the thread might not have ended yet, and JoinFinished could return 0.
  one_finished.Wait();
  EXPECT_EQ(browsers.JoinFinished(), 1u);
  EXPECT_EQ(browsers.Running(), 1u);

  // Without this the destructor would wait forever. The records read next are already complete, as
  // each call was recorded before its started signal.
  runner.closed_["one"].Raise();  // the destructor joins the last one
  const std::vector<HeldRunner::Call> calls = runner.calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const HeldRunner::Call& c : calls) {
    EXPECT_EQ(c.title, "Browser");
    EXPECT_EQ(c.program, "browser");
    EXPECT_EQ(c.args.size(), 1u);
  }
}

TEST(BrowserLauncherThreadedTest, AnEmptyTextGivesNoArgument) {
  testing::TempDir dir;
  const std::filesystem::path program = dir / "browser";
  testing::WriteAll(program, "");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  testing::RecordingRunner runner;
  Signal finished;
  {
    BrowserLauncher browsers(runner, dir.path(), nullptr, [&] { finished.Raise(); });
    browsers.Launch("browser", "");
    finished.Wait();
  }  // joined: the runner's record is complete
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_TRUE(runner.calls[0].args.empty());
}

TEST(BrowserLauncherThreadedTest, AProgramThatIsNotThereIsToldThroughTheErrorSink) {
  testing::TempDir dir;
  PosixSessionRunner runner;
  std::mutex mutex;
  std::vector<std::string> errors;  // guarded by mutex
  Signal finished;
  {
    BrowserLauncher browsers(
        runner, dir.path(),
        [&](std::string_view text) {
          // The sink runs on the launch's thread, not on the test's, hence the lock.
          std::lock_guard lock(mutex);
          errors.emplace_back(text);
        },
        [&] { finished.Raise(); });
    browsers.Launch("no-such-browser-here", "https://example.org/");
    finished.Wait();
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no-such-browser-here"), std::string::npos);
}

}  // namespace
}  // namespace qp
