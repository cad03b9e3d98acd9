#include "util/damaged_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::ReadText;
using testing::TempDir;

// A damaged file's copy must never replace the copy of an earlier damage:
// each copy takes the next free name, every copy holds its own bytes, and
// damage found again start after start does not fill the directory.
TEST(KeepDamagedCopy, EachCopyTakesTheNextFreeNameAndKeepsTheBytes) {
  TempDir dir;
  const auto file = dir / "BBSCFG.DAT";
  const std::string names[] = {"BBSCFG.BAD", "BBSCFG.BA1", "BBSCFG.BA2"};
  for (int i = 0; i < 3; ++i) {
    const std::string bytes(static_cast<std::size_t>(700 * i), static_cast<char>('a' + i));
    testing::WriteAll(file, bytes);
    const Result<std::filesystem::path> kept = KeepDamagedCopy(file);
    ASSERT_TRUE(kept.ok()) << kept.status().message();
    EXPECT_EQ(kept->filename().string(), names[i]);
    EXPECT_EQ(ReadText(kept.value()), bytes);
  }
  // The same damage found again keeps its one copy.
  const Result<std::filesystem::path> again = KeepDamagedCopy(file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->filename().string(), "BBSCFG.BA2");
  EXPECT_FALSE(std::filesystem::exists(dir / "BBSCFG.BA3"));
  EXPECT_EQ(ReadText(dir / "BBSCFG.BAD"), "");
  EXPECT_EQ(ReadText(dir / "BBSCFG.BA1"), std::string(700, 'b'));
  EXPECT_EQ(ReadText(file), std::string(1400, 'c'));

  // Past .BA9 come .B10 and on; with all taken there is no name left.
  for (int n = 3; n < 10; ++n) testing::WriteAll(dir / ("BBSCFG.BA" + std::to_string(n)), "");
  EXPECT_EQ(DamagedCopyPath(file)->filename().string(), "BBSCFG.B10");
  for (int n = 10; n < 100; ++n) testing::WriteAll(dir / ("BBSCFG.B" + std::to_string(n)), "");
  EXPECT_FALSE(DamagedCopyPath(file).has_value());
  testing::WriteAll(file, "damaged once more");
  EXPECT_FALSE(KeepDamagedCopy(file).ok());
  EXPECT_EQ(ReadText(file), "damaged once more");
}

// A copy cut short by a full disk would pass for the file as it was found.
TEST(KeepDamagedCopy, RefusedWriteLeavesNoCopyAndTheFileUntouched) {
  for (int fail_at = 1;; ++fail_at) {
    TempDir dir;
    const auto file = dir / "MSGTXT.DAT";
    testing::WriteAll(file, std::string(3 << 20, 'x'));
    testing::FailingOps full(fail_at, ENOSPC);
    Result<std::filesystem::path> kept = Status::Invalid("not run");
    {
      ScopedFileOps use(full);
      kept = KeepDamagedCopy(file);
    }
    EXPECT_EQ(ReadText(file), std::string(3 << 20, 'x'));
    if (!full.failed()) {
      ASSERT_TRUE(kept.ok()) << kept.status().message();
      EXPECT_EQ(ReadText(kept.value()), std::string(3 << 20, 'x'));
      break;
    }
    ASSERT_FALSE(kept.ok()) << fail_at;
    EXPECT_EQ(kept.status().message(),
              "Cannot keep a copy of " + file.string() + " as MSGTXT.BAD: " + std::strerror(ENOSPC))
        << fail_at;
    // The directory's flush is the one failure after the copy is in place.
    const bool placed = std::filesystem::exists(dir / "MSGTXT.BAD");
    if (placed) {
      EXPECT_EQ(ReadText(dir / "MSGTXT.BAD"), std::string(3 << 20, 'x'));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "MSGTXT.BAD.~new")) << fail_at;
  }
}

}  // namespace
}  // namespace qp
