#include "util/fatal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

std::string Text(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

TEST(ErrorLogTest, AppendsOneCrLfLineAfterEarlierLines) {
  TempDir dir;
  testing::WriteAll(dir / "ERRORLOG.QP", "01/02/03 04:05: earlier\r\n");
  AppendErrorLog(dir / "ERRORLOG.QP", {2026, 12, 6, 7, 8, 9}, "Error 5 during write of X");
  EXPECT_EQ(Text(ReadAll(dir / "ERRORLOG.QP")),
            "01/02/03 04:05: earlier\r\n12/06/26 07:08: Error 5 during write of X\r\n");
}

TEST(ErrorLogTest, UnwritableLogIsIgnored) {
  TempDir dir;
  AppendErrorLog(dir / "missing-dir" / "ERRORLOG.QP", {}, "x");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-dir"));
}

// ERRORLOG.QP was left behind empty when the disk was full: the open made
// the file and the write of the line failed. A log that existed kept the
// beginning of a line cut short.
TEST(ErrorLogTest, RefusedWriteLeavesTheLogAsItWas) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no log yet
    int fail_at;         // the change refused: 1 the open, 2 the write
    bool sticky;         // every later change refused too
  };
  const Case cases[] = {
      {"new log, write refused", nullptr, 2, true},
      {"new log, open refused", nullptr, 1, true},
      {"earlier lines, write refused", "01/02/03 04:05: earlier\r\n", 2, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto log = dir / "ERRORLOG.QP";
    if (c.before != nullptr) testing::WriteAll(log, c.before);
    testing::FailingOps full(c.fail_at, ENOSPC, c.sticky);
    {
      ScopedFileOps use(full);
      AppendErrorLog(log, {2026, 12, 6, 7, 8, 9}, "Error 28 during write of MSGTXT.DAT");
    }
    EXPECT_TRUE(full.failed()) << c.name;
    if (c.before == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(log)) << c.name;
    } else {
      EXPECT_EQ(Text(ReadAll(log)), c.before) << c.name;
    }
  }
}

TEST(FatalDeathTest, WritesLogReportsAndExits) {
  TempDir dir;
  EXPECT_EXIT(
      {
        testing::ScopedClock clock({2026, 1, 2, 3, 4, 0});
        SetErrorLogDirectory(dir.path());
        SetFatalReporter(
            [](std::string_view d) { fprintf(stderr, "reported<%.*s>", int(d.size()), d.data()); });
        Fatal("disk full");
      },
      ::testing::ExitedWithCode(1), "reported<disk full>");
  EXPECT_EQ(Text(ReadAll(dir / "ERRORLOG.QP")), "01/02/26 03:04: disk full\r\n");
}

// Nothing escapes to the test framework, which would catch it.
void EndWithoutEscape(void (*end)()) noexcept { end(); }

TEST(FatalDeathTest, TerminationTakesTheFatalPathWithItsCause) {
  // The bug: an exception nobody caught, or std::terminate, ended the program
  // without the ERRORLOG.QP line every fatal end leaves.
  struct Case {
    const char* name;
    void (*end)();
    const char* logged;
  } cases[] = {
      {"exception on a worker thread",
       []() { std::thread([] { throw std::runtime_error("disk gone"); }).join(); },
       "Uncaught exception: disk gone"},
      {"exception of another kind", []() { throw 42; }, "Uncaught exception of an unknown kind"},
      {"std::terminate", []() { std::terminate(); }, "Abnormal termination"},
      {"a fatal error inside the reporter",
       []() {
         SetFatalReporter([](std::string_view) { Fatal("again"); });
         Fatal("disk full");
       },
       "disk full"},
      {"a reporter that throws",
       []() {
         SetFatalReporter([](std::string_view) { throw std::runtime_error("no screen"); });
         Fatal("disk full");
       },
       "disk full"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EXIT(
        {
          testing::ScopedClock clock({2026, 1, 2, 3, 4, 0});
          SetErrorLogDirectory(dir.path());
          InstallTerminateHandler();
          EndWithoutEscape(c.end);
        },
        ::testing::ExitedWithCode(1), c.logged)
        << c.name;
    EXPECT_EQ(Text(ReadAll(dir / "ERRORLOG.QP")),
              std::string("01/02/26 03:04: ") + c.logged + "\r\n")
        << c.name;
  }
}

}  // namespace
}  // namespace qp
