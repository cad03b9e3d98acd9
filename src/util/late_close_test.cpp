/*
 * Checks that descriptors given to CloseLater are closed by the time WaitForLateCloses returns, by
 * asking the kernel about each number afterwards.
 */
#include "util/late_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;

TEST(CloseLater, DescriptorsOfDeletedFilesAreClosedOnceWaitedFor) {
  // Twice: the second round's thread starts after the first one's has ended.
  testing::TempDir dir;
  for (int round = 0; round < 2; ++round) {
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
      const fs::path file = dir / ("file" + std::to_string(i));
      testing::WriteAll(file, std::string(1 << 16, 'x'));
      held.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_GE(held.back(), 0);
      fs::remove(file);
    }
    for (int fd : held) CloseLater(fd);
    CloseLater(-1);  // nothing to close
    WaitForLateCloses();
    for (int fd : held) {
      // Clearing errno keeps an earlier EBADF from passing for this one. Nothing may open a file
      // between the wait and this check, since the kernel could hand out the same number again.
      errno = 0;
      EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << round << " " << fd;
      EXPECT_EQ(errno, EBADF) << round << " " << fd;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace qp
