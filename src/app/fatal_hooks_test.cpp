#include "app/fatal_hooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "testing/test_support.h"
#include "util/fatal.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

// Nothing escapes to the test framework, which would catch it; in the
// program it leaves main() and ends in std::terminate the same way.
void EndWithoutEscape(const std::function<void()>& end) noexcept { end(); }

// The program's start, up to the hooks, then `end`.
void StartThenEnd(void (*end)(QCoreApplication& app)) {
  int argc = 1;
  char name[] = "quillpost";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  InstallFatalHooks();
  end(app);
}

// A suite named *DeathTest runs before the others: no application object
// exists yet in the process the death tests start from.
TEST(FatalHooksDeathTest, QtEndsTakeTheFatalPath) {
  // The bug: an exception out of a window's handler, or a fatal message of
  // Qt's, ended the program without the ERRORLOG.QP line.
  struct Case {
    const char* name;
    void (*end)(QCoreApplication& app);
    const char* logged;
  } cases[] = {
      {"exception thrown by a handler in the message loop",
       [](QCoreApplication& app) {
         QMetaObject::invokeMethod(
             &app, [] { throw std::runtime_error("handler failed"); }, Qt::QueuedConnection);
         EndWithoutEscape([&] { QCoreApplication::exec(); });
       },
       "Uncaught exception: handler failed"},
      {"Qt's fatal message", [](QCoreApplication&) { qFatal("no platform"); },
       "Qt fatal error: no platform"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EXIT(
        {
          testing::ScopedClock clock({2026, 3, 4, 5, 6, 0});
          SetErrorLogDirectory(dir.path());
          StartThenEnd(c.end);
        },
        ::testing::ExitedWithCode(1), c.logged)
        << c.name;
    const auto log = ReadAll(dir / "ERRORLOG.QP");
    EXPECT_EQ(std::string(log.begin(), log.end()),
              std::string("03/04/26 05:06: ") + c.logged + "\r\n")
        << c.name;
  }
}

}  // namespace
}  // namespace qp
