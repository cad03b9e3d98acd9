#include "util/file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/test_support.h"

namespace qp {
namespace {

TEST(SyncDirectory, FlushesADirectoryAndLetsAMissingOneGo) {
  testing::TempDir dir;
  testing::WriteAll(dir / "MSGIDX.DAT", "x");
  EXPECT_TRUE(SyncDirectory(dir.path()));
  EXPECT_TRUE(SyncDirectory(""));  // the working directory
  // Best effort: a directory that cannot be opened is no error.
  EXPECT_FALSE(SyncDirectory(dir / "missing"));
  EXPECT_FALSE(SyncDirectory(dir / "MSGIDX.DAT"));  // not a directory
}

}  // namespace
}  // namespace qp
