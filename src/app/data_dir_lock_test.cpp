/*
 * Takes real locks in temporary directories, covering a held lock, a refused second one, release,
 * and a directory that does not exist.
 */
#include "app/data_dir_lock.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::TempDir;

TEST(DataDirLockTest, OneHolderAtATimeAndTheFileStays) {
  TempDir dir;
  std::optional<DataDirLock> first(DataDirLock::Take(dir.path()));
  ASSERT_TRUE(first->held()) << first->message();
  EXPECT_TRUE(std::filesystem::exists(dir / "LOCK.QP"));

  // The conflict shows even within one process, because flock belongs to the open file description
  // and each Take opens the file anew.
  const DataDirLock second = DataDirLock::Take(dir.path());
  EXPECT_EQ(second.state(), DataDirLock::State::kInUse);
  EXPECT_NE(second.message().find(std::filesystem::canonical(dir.path()).string()),
            std::string::npos)
      << second.message();
  EXPECT_NE(second.message().find("in use"), std::string::npos) << second.message();

  // Destroying the first holder releases the lock, so the Take below succeeds on the same file.
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(dir / "LOCK.QP"));
  EXPECT_TRUE(DataDirLock::Take(dir.path()).held());
}

TEST(DataDirLockTest, ADirectoryThatCannotHoldTheFileFails) {
  TempDir dir;
  // O_CREAT creates the file but no parent directory, so the open fails.
  const DataDirLock lock = DataDirLock::Take(dir / "missing");
  EXPECT_EQ(lock.state(), DataDirLock::State::kFailed);
  EXPECT_NE(lock.message().find("LOCK.QP"), std::string::npos) << lock.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace qp
