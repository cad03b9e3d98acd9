#include "util/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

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

std::string Text(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A file used to be truncated and written again in place: a full disk or a
// kill between the two left it empty.
TEST(WriteFileBytes, AFailureAtAnyStepKeepsTheOldFileAndNamesIt) {
  for (const int error : {ENOSPC, EIO, EROFS}) {
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE("error " + std::to_string(error) + " at change " + std::to_string(fail_at));
      testing::TempDir dir;
      testing::WriteAll(dir / "ADDRBOOK.QP", "old entries");
      testing::FailingOps ops(fail_at, error);
      Status s;
      {
        ScopedFileOps use(ops);
        s = WriteFileBytes(dir / "ADDRBOOK.QP", Bytes("new entries"));
      }
      if (!ops.failed()) {
        EXPECT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(Text(dir / "ADDRBOOK.QP"), "new entries");
        break;
      }
      // The directory's flush after the rename is the one failure that
      // comes after the new file has taken the old one's place.
      const std::string now = Text(dir / "ADDRBOOK.QP");
      EXPECT_TRUE(now == "old entries" || now == "new entries") << now;
      ASSERT_FALSE(s.ok());
      EXPECT_NE(s.message().find("ADDRBOOK.QP"), std::string::npos) << s.message();
      EXPECT_NE(s.message().find(std::strerror(error)), std::string::npos) << s.message();
      // A disk that refuses every change keeps it for the next start.
      if (error == ENOSPC) {
        EXPECT_FALSE(std::filesystem::exists(TempPathFor(dir / "ADDRBOOK.QP")));
      }
    }
  }
}

TEST(WriteFileBytes, APowerCutAtAnyStepLeavesTheOldOrTheNewFileWhole) {
  bool saw_old = false, saw_new = false;
  for (int crash_at = 1;; ++crash_at) {
    SCOPED_TRACE("power cut at change " + std::to_string(crash_at));
    testing::TempDir dir;
    const auto data = dir / "data";
    std::filesystem::create_directory(data);
    testing::WriteAll(data / "BBSCFG.DAT", std::string(600, 'o'));
    const auto run = testing::RunAndCrashAt(crash_at, data, testing::CrashKind::kPowerCut, [&] {
      return WriteFileBytes(data / "BBSCFG.DAT", Bytes(std::string(900, 'n'))).ok() ? 0 : 1;
    });
    const std::string now = Text(data / "BBSCFG.DAT");
    saw_old |= now == std::string(600, 'o');
    saw_new |= now == std::string(900, 'n');
    EXPECT_TRUE(now == std::string(600, 'o') || now == std::string(900, 'n')) << now.size();
    if (!run.crashed) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(now, std::string(900, 'n'));  // said done: it survives the cut
      break;
    }
    // A temporary file left by the cut goes at the next start.
    RemoveLeftoverTempFiles(data);
    EXPECT_EQ(std::filesystem::directory_iterator(data)->path().filename(), "BBSCFG.DAT");
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// The harness itself: a cut forgets what was written and not flushed, and
// keeps what was.
TEST(RunAndCrashAt, APowerCutForgetsOnlyWhatWasNotFlushed) {
  testing::TempDir dir;
  const auto data = dir / "data";
  std::filesystem::create_directory(data);
  testing::WriteAll(data / "KEPT", "before");
  const auto run = testing::RunAndCrashAt(6, data, testing::CrashKind::kPowerCut, [&] {
    File kept = File::OpenOrDie(data / "KEPT", O_WRONLY | O_APPEND);  // 1
    kept.WriteAllOrDie(Bytes(" flushed"));                            // 2
    kept.SyncOrDie();                                                 // 3
    kept.WriteAllOrDie(Bytes(" lost"));                               // 4
    File fresh = File::OpenOrDie(data / "NEW", O_WRONLY | O_CREAT);   // 5
    fresh.WriteAllOrDie(Bytes("never"));                              // 6: the cut
    return 0;
  });
  EXPECT_TRUE(run.crashed);
  EXPECT_EQ(Text(data / "KEPT"), "before flushed");
  EXPECT_FALSE(std::filesystem::exists(data / "NEW"));

  const auto killed = testing::RunAndCrashAt(2, data, testing::CrashKind::kKill, [&] {
    File kept = File::OpenOrDie(data / "KEPT", O_WRONLY | O_APPEND);
    kept.WriteAllOrDie(Bytes(" half"));  // cut in half, and kept: no power cut
    return 0;
  });
  EXPECT_TRUE(killed.crashed);
  EXPECT_EQ(Text(data / "KEPT"), "before flushed h");
}

}  // namespace
}  // namespace qp
