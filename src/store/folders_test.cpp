/*
 * Checks the folder record's byte layout and the table's rules for loading, numbering, editing and
 * saving. Expected files are put together from hand-built records, so a layout mistake shared by
 * Encode and Decode would still show. The table tests work in a temporary directory, plant a file
 * or a directory where one is needed, and compare the bytes on disk after each step that should,
 * or should not, write.
 */
#include "store/folders.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/test_support.h"
#include "util/bytes.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// One stored folder record, built by hand.
std::string FolderImage(std::string_view description, std::int32_t number) {
  // Starts all zero, so the bytes between the description and the number are already the padding
  // Encode is expected to write.
  std::string b(kFolderRecordSize, '\0');
  // The length byte comes first, so the text starts at offset 1. A description here must not
  // exceed 64 bytes, or it would run into the number at offset 65.
  b[0] = static_cast<char>(description.size());
  b.replace(1, description.size(), description);
  PutInt32(reinterpret_cast<Byte*>(b.data()) + 65, number);
  return b;
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(FolderRecordTest, FieldsAtTheirOffsets) {
  Folder f;
  f.Description = "Recipes";
  f.Number = 0x01020304;
  std::array<std::uint8_t, kFolderRecordSize> r;
  // Filled with a nonzero pattern so that a byte Encode fails to write shows up in the checks
  // below.
  r.fill(0xEE);
  f.Encode(r);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[1]), 7), "Recipes");
  // The 7 letters take bytes 1 to 7; the rest of the 64-byte text area must be zeroed, not left at
  // 0xEE.
  for (std::size_t i = 8; i < 65; ++i) ASSERT_EQ(r[i], 0) << i;
  // The number is stored low byte first, whatever the byte order of the machine.
  EXPECT_EQ(r[65], 0x04);
  EXPECT_EQ(r[66], 0x03);
  EXPECT_EQ(r[67], 0x02);
  EXPECT_EQ(r[68], 0x01);
  EXPECT_EQ(std::vector<unsigned char>(r.begin(), r.end()),
            Bytes(FolderImage("Recipes", 0x01020304)));
}

TEST(FolderRecordTest, DecodesHandMadeImage) {
  // 64 characters fill the text area completely, so a length off by one would touch the number.
  // Decode takes a negative number as it stands; it does no range check.
  const std::string image = FolderImage(std::string(64, 'x'), -7);
  const Folder f = Folder::Decode(std::span<const std::uint8_t, kFolderRecordSize>(
      reinterpret_cast<const std::uint8_t*>(image.data()), kFolderRecordSize));
  EXPECT_EQ(f.Description.View(), std::string(64, 'x'));
  EXPECT_EQ(f.Number, -7);
}

TEST(FolderTableTest, LoadsRecordsInFileOrder) {
  TempDir dir;
  // The numbers run against the file order, which shows that Load keeps positions as stored and
  // does not sort.
  WriteAll(dir / kFoldersFile, FolderImage("Work", 3) + FolderImage("Home", 1));
  FolderTable t;
  EXPECT_EQ(t.Load(dir.path()), "");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.folders()[0].Description.View(), "Work");
  EXPECT_EQ(t.folders()[1].Number, 1);
  EXPECT_EQ(t.Description(1), "Home");
  EXPECT_EQ(t.Description(2), "");  // no such folder
  EXPECT_EQ(t.Find(2), nullptr);
}

TEST(FolderTableTest, AddNumbersAfterTheHighestAndSaves) {
  TempDir dir;
  FolderTable t;
  EXPECT_EQ(t.Load(dir.path()), "");
  for (int i = 1; i <= 3; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    auto n = t.Add(dir.path(), name);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n.value(), i);
  }
  // Deleting folder 1 and adding again gives 4, not 3.
  ASSERT_TRUE(t.RemoveAt(0));
  // Folders 2 and 3 remain, so the highest number is 3 and the new one is 4, although the table
  // again has three entries.
  auto n = t.Add(dir.path(), std::string(70, 'd'));  // cut to 64
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 4);
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(FolderImage("F2", 2) + FolderImage("F3", 3) +
                                               FolderImage(std::string(64, 'd'), 4)));
}

TEST(FolderTableTest, AFolderThatCannotBeSavedIsAnErrorAndIsNotAdded) {
  TempDir dir;
  FolderTable t;
  ASSERT_TRUE(t.Add(dir.path(), "Kept").ok());
  // The file from the first Add has to go before a directory can take its name.
  std::filesystem::remove(dir / kFoldersFile);
  std::filesystem::create_directory(dir / kFoldersFile);  // a directory stands in the way
  auto n = t.Add(dir.path(), "Lost?");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.status().code(), StatusCode::kIo);
  EXPECT_NE(n.status().message().find(kFoldersFile), std::string::npos);
  // The failed Add had already appended its folder, so a size of 1 shows that it was taken off
  // again.
  ASSERT_EQ(t.size(), 1u);
  std::filesystem::remove(dir / kFoldersFile);
  // The next folder gets the number the failed one would have had.
  auto again = t.Add(dir.path(), "Next");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), 2);
}

TEST(FolderTableTest, EditAndDeleteReachTheFileWithTheNextSave) {
  TempDir dir;
  WriteAll(dir / kFoldersFile, FolderImage("A", 1) + FolderImage("B", 2) + FolderImage("C", 5));
  FolderTable t;
  ASSERT_EQ(t.Load(dir.path()), "");
  // Position 2 is folder 5 here. After the removal below it sits at position 1, and position 2 no
  // longer exists, so both later calls with 2 are refused.
  EXPECT_TRUE(t.SetDescription(2, "Cee"));
  EXPECT_TRUE(t.RemoveAt(0));
  EXPECT_FALSE(t.RemoveAt(2));
  EXPECT_FALSE(t.SetDescription(2, "x"));
  // Still the three records of the planted file: neither the edit nor the removal has written
  // anything.
  EXPECT_EQ(ReadAll(dir / kFoldersFile).size(), 3 * kFolderRecordSize);  // not yet
  EXPECT_EQ(t.Description(5), "Cee");
  EXPECT_TRUE(t.SaveAtExit(dir.path()).ok());
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(FolderImage("B", 2) + FolderImage("Cee", 5)));
}

TEST(FolderTableTest, ShutDownSaveOfAnEmptyTable) {
  {
    SCOPED_TRACE("never had folders: no file is created");
    TempDir dir;
    FolderTable t;
    ASSERT_EQ(t.Load(dir.path()), "");
    EXPECT_TRUE(t.SaveAtExit(dir.path()).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / kFoldersFile));
  }
  {
    SCOPED_TRACE("last folder deleted: written empty, the next start shows none");
    TempDir dir;
    WriteAll(dir / kFoldersFile, FolderImage("Old", 1));
    FolderTable t;
    ASSERT_EQ(t.Load(dir.path()), "");
    // Leaves the table empty but marks the deletion, which is what makes SaveAtExit write here and
    // not in the case above.
    ASSERT_TRUE(t.RemoveAt(0));
    EXPECT_TRUE(t.SaveAtExit(dir.path()).ok());
    EXPECT_TRUE(ReadAll(dir / kFoldersFile).empty());
    FolderTable again;
    ASSERT_EQ(again.Load(dir.path()), "");
    EXPECT_TRUE(again.empty());
  }
}

TEST(FolderTableTest, TornFileLoadsWholeRecordsAndIsKeptOnNextWrite) {
  TempDir dir;
  // Two records of 69 bytes and a 9-byte tail make the 147 bytes that the notice must name.
  const std::string image = FolderImage("A", 1) + FolderImage("B", 2) + "torn tail";
  WriteAll(dir / kFoldersFile, image);
  FolderTable t;
  const std::string notice = t.Load(dir.path());
  EXPECT_NE(notice.find("147 bytes"), std::string::npos) << notice;
  EXPECT_NE(notice.find("FOLDERS.BAD"), std::string::npos) << notice;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(image));  // loading writes nothing
  EXPECT_TRUE(t.SaveAtExit(dir.path()).ok());
  EXPECT_EQ(ReadAll(dir / "FOLDERS.BAD"), Bytes(image));
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(FolderImage("A", 1) + FolderImage("B", 2)));
  // Kept once: the next write replaces only FOLDERS.QP.
  ASSERT_TRUE(t.Add(dir.path(), "C").ok());
  // If the flag were not cleared by the first save, this Add would set aside the repaired file and
  // replace the torn image.
  EXPECT_EQ(ReadAll(dir / "FOLDERS.BAD"), Bytes(image));
}

TEST(FolderTableTest, UnreadableFileIsLeftAloneByAnEmptyTable) {
  TempDir dir;
  std::filesystem::create_directory(dir / kFoldersFile);  // cannot be read as a file
  FolderTable t;
  const std::string notice = t.Load(dir.path());
  EXPECT_NE(notice.find("cannot be read"), std::string::npos) << notice;
  EXPECT_TRUE(t.empty());
  // Nothing was loaded and nothing deleted, so this reports success without writing and the
  // directory stays in place.
  EXPECT_TRUE(t.SaveAtExit(dir.path()).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / kFoldersFile));
  // A new folder moves it aside instead of losing it.
  ASSERT_TRUE(t.Add(dir.path(), "New").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "FOLDERS.BAD"));
  // The failed load left no folders, so numbering starts at 1.
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(FolderImage("New", 1)));
}

TEST(FolderTableTest, HoldsAtMost255Folders) {
  TempDir dir;
  std::string image;
  // One record more than the table holds; the folder numbered 256 is the one left out.
  for (int i = 1; i <= 256; ++i) image += FolderImage("F", i);
  WriteAll(dir / kFoldersFile, image);
  FolderTable t;
  const std::string notice = t.Load(dir.path());
  EXPECT_NE(notice.find("256 folders"), std::string::npos) << notice;
  ASSERT_EQ(t.size(), kMaxFolders);
  EXPECT_EQ(t.folders().back().Number, 255);
  auto full = t.Add(dir.path(), "one more");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.status().code(), StatusCode::kInvalid);
  // The full-table check comes before any save, so the file has not been set aside yet either.
  EXPECT_EQ(ReadAll(dir / kFoldersFile), Bytes(image));  // the refused Add wrote nothing
  ASSERT_TRUE(t.RemoveAt(0));
  auto n = t.Add(dir.path(), "one more");
  ASSERT_TRUE(n.ok());
  // Folders 2 to 255 remain, so the next number is 256. The unloaded folder of that number lives
  // on only in the kept copy.
  EXPECT_EQ(n.value(), 256);
  EXPECT_EQ(ReadAll(dir / "FOLDERS.BAD"), Bytes(image));
}

TEST(FolderTableTest, NoNumberLeftAfterTheLargest) {
  TempDir dir;
  // With the largest 32-bit number in use, Add has to refuse although the table has plenty of
  // room.
  WriteAll(dir / kFoldersFile, FolderImage("Top", std::numeric_limits<std::int32_t>::max()));
  FolderTable t;
  ASSERT_EQ(t.Load(dir.path()), "");
  auto n = t.Add(dir.path(), "next");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.status().code(), StatusCode::kInvalid);
  EXPECT_EQ(t.size(), 1u);
}

}  // namespace
}  // namespace qp
