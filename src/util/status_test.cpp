/*
 * Checks both ways out of a Result: a good one hands back its value and an ok status, while
 * reading the value of a failed one ends the process and leaves a log entry.
 */
#include "util/status.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"

namespace qp {
namespace {

Result<int> Parse(bool good) {
  if (good) return 7;
  return Status::Corrupt("CONFIG.QP is 12 bytes short");
}

TEST(ResultTest, AGoodResultGivesItsValue) {
  Result<int> r = Parse(true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), 7);
  EXPECT_TRUE(r.status().ok());
}

// value() on an error read an empty optional: undefined behaviour that a
// release build let through silently.
TEST(ResultDeathTest, ValueOfAnErrorTakesTheFatalPath) {
  testing::TempDir dir;
  const auto read_value = [&](auto&& use) {
    SetErrorLogDirectory(dir.path());
    const Result<std::string> r = Status::Io("disk gone");
    use(r);
  };
  // EXPECT_EXIT runs its statement in a child process, so read_value sets the log directory there;
  // the file the child leaves in dir is what the parent reads below.
  EXPECT_EXIT(read_value([](const Result<std::string>& r) { (void)r.value(); }),
              ::testing::ExitedWithCode(1), "failed result: disk gone");
  EXPECT_EXIT(read_value([](const Result<std::string>& r) { (void)r->size(); }),
              ::testing::ExitedWithCode(1), "failed result: disk gone");
  const std::vector<unsigned char> log = testing::ReadAll(dir / "ERRORLOG.QP");
  EXPECT_NE(std::string(log.begin(), log.end()).find("failed result: disk gone"),
            std::string::npos);
}

}  // namespace
}  // namespace qp
