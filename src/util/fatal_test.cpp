#include "util/fatal.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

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

TEST(FatalDeathTest, WritesLogReportsAndExits) {
  TempDir dir;
  EXPECT_EXIT(
      {
        testing::ScopedClock clock({2026, 1, 2, 3, 4, 0});
        SetErrorLogDirectory(dir.path());
        SetFatalReporter([](std::string_view d) { fprintf(stderr, "reported<%.*s>", int(d.size()), d.data()); });
        Fatal("disk full");
      },
      ::testing::ExitedWithCode(1), "reported<disk full>");
  EXPECT_EQ(Text(ReadAll(dir / "ERRORLOG.QP")), "01/02/26 03:04: disk full\r\n");
}

}  // namespace
}  // namespace qp
