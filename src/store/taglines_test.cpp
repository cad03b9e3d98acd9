#include "store/taglines.h"

#include <gtest/gtest.h>

#include <set>

#include "testing/test_support.h"

namespace qp {
namespace {

std::string Record(std::string_view text) {
  std::string r(kTaglineRecordSize, '\0');
  r[0] = static_cast<char>(text.size());
  r.replace(1, text.size(), text);
  return r;
}

TEST(TaglinesTest, AppendsOneRecordPerTaglineAndCutsAtACharactersEnd) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "TAGLINES.QP";
  ASSERT_TRUE(AppendTagline(file, "Carpe diem").ok());  // the file is created
  ASSERT_TRUE(AppendTagline(file, std::string(70, 'x')).ok());
  // A two-byte character across the 64th byte is left out whole.
  ASSERT_TRUE(AppendTagline(file, std::string(63, 'y') + "\xC3\xA9").ok());
  const std::vector<unsigned char> bytes = testing::ReadAll(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            Record("Carpe diem") + Record(std::string(64, 'x')) + Record(std::string(63, 'y')));
}

TEST(TaglinesTest, WriteThenReadGivesTheSameListAndACutRecordIsLeftOut) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / kTaglinesFile;
  EXPECT_EQ(ReadTaglines(file).status().code(), StatusCode::kNotFound);
  const std::vector<std::string> list = {"One", "", std::string(64, 'z')};
  ASSERT_TRUE(WriteTaglines(file, list).ok());
  EXPECT_EQ(ReadTaglines(file).value(), list);
  testing::WriteAll(file, Record("One") + "\x05part");  // a record cut short at the end
  EXPECT_EQ(ReadTaglines(file).value(), std::vector<std::string>{"One"});
}

TEST(TaglinesTest, ImportCutsEachLineAndExportWritesCrLfLines) {
  testing::TempDir dir;
  const std::filesystem::path text = dir / "sayings.txt";
  EXPECT_EQ(ImportTaglines(text).status().code(), StatusCode::kNotFound);
  testing::WriteAll(text, std::string(80, 'x') + "\r\n" +            // cut to its first 64
                              "" + "\n" +                            // an empty line counts
                              std::string(63, 'u') + "\xC3\xA9\n" +  // cut before the character
                              std::string(63, 'l') + "\xE9\xE9" +    // Latin-1: cut at byte 64
                              "\r\nlast without an end");
  const std::vector<std::string> expected = {std::string(64, 'x'), "", std::string(63, 'u'),
                                             std::string(63, 'l') + "\xE9", "last without an end"};
  EXPECT_EQ(ImportTaglines(text).value(), expected);

  const std::filesystem::path out = dir / "out.txt";
  testing::WriteAll(out, "old content that is longer than what replaces it");
  ASSERT_TRUE(ExportTaglines(out, {"One", "", "Caf\xC3\xA9"}).ok());
  const std::vector<unsigned char> bytes = testing::ReadAll(out);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "One\r\n\r\nCaf\xC3\xA9\r\n");
}

TEST(TaglinesTest, FilesThatCannotBeReadOrWrittenAreStatusesNamingThem) {
  // Reading used to end the program when the file opened but could not be
  // read (here a directory); the user can mend a tagline file instead.
  testing::TempDir dir;
  const std::filesystem::path folder = dir / "TAGLINES.QP";
  std::filesystem::create_directory(folder);
  const Status read = ReadTaglines(folder).status();
  EXPECT_EQ(read.code(), StatusCode::kIo);
  EXPECT_NE(read.message().find(folder.string()), std::string::npos) << read.message();
  EXPECT_EQ(ImportTaglines(folder).status().code(), StatusCode::kIo);
  const Status write = ExportTaglines(folder, {"x"});
  EXPECT_EQ(write.code(), StatusCode::kIo);
  EXPECT_NE(write.message().find(folder.string()), std::string::npos) << write.message();
}

TEST(TaglinesTest, RandomChoiceReachesEveryRecordAndNeedsOne) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "TAGS.QP";
  EXPECT_EQ(RandomTagline(file).status().code(), StatusCode::kNotFound);
  testing::WriteAll(file, "");
  EXPECT_EQ(RandomTagline(file).status().code(), StatusCode::kNotFound);
  ASSERT_TRUE(AppendTagline(file, "only").ok());
  EXPECT_EQ(RandomTagline(file).value(), "only");
  ASSERT_TRUE(WriteTaglines(file, {"a", "b", "c"}).ok());
  std::set<std::string> seen;
  for (int i = 0; i < 500 && seen.size() < 3; ++i) seen.insert(RandomTagline(file).value());
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));  // the last one included
}

TEST(TaglinesTest, TheProgramsResultFileIsTakenInOrderAndDeleted) {
  testing::TempDir dir;
  const ProgramTaglineFiles none = ProgramTaglineFilesIn(dir.path());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(TakeProgramTagline(dir.path(), none).value(), "");
  testing::WriteAll(dir / "TAGLINE.REP", "from rep\r\n");
  testing::WriteAll(dir / "TAGLINE.JH3", std::string(100, 'j') + "\r\nsecond line\r\n");
  testing::WriteAll(dir / "jh7.rep", "from jh7\n");
  // TAGLINE.JH3 first (the caller cuts to 64); TAGLINE.REP stays until its turn.
  EXPECT_EQ(TakeProgramTagline(dir.path(), none).value(), std::string(100, 'j'));
  EXPECT_FALSE(std::filesystem::exists(dir / "TAGLINE.JH3"));
  EXPECT_TRUE(std::filesystem::exists(dir / "TAGLINE.REP"));
  EXPECT_EQ(TakeProgramTagline(dir.path(), none).value(), "from rep");
  EXPECT_EQ(TakeProgramTagline(dir.path(), none).value(), "from jh7");
  EXPECT_EQ(TakeProgramTagline(dir.path(), none).value(), "");
}

TEST(TaglinesTest, AFileThatWasThereBeforeTheRunIsNeitherReadNorDeleted) {
  // A board whose ID is JH1 has its reply packet JH1.REP in the data
  // directory; it was read as a tagline and deleted.
  testing::TempDir dir;
  const std::string packet = std::string("PK\x03\x04", 4) + "reply packet";
  testing::WriteAll(dir / "JH1.REP", packet);
  const ProgramTaglineFiles before = ProgramTaglineFilesIn(dir.path());
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(TakeProgramTagline(dir.path(), before).value(), "");
  EXPECT_EQ(testing::ReadText(dir / "JH1.REP"), packet);
  // The program's own file beside it is taken.
  testing::WriteAll(dir / "JH2.REP", "Carpe diem\r\n");
  EXPECT_EQ(TakeProgramTagline(dir.path(), before).value(), "Carpe diem");
  EXPECT_FALSE(std::filesystem::exists(dir / "JH2.REP"));
  EXPECT_EQ(testing::ReadText(dir / "JH1.REP"), packet);
  // One it rewrote is its result too.
  testing::WriteAll(dir / "JH1.REP", "Tempus fugit, and so on\r\n");
  EXPECT_EQ(TakeProgramTagline(dir.path(), before).value(), "Tempus fugit, and so on");
}

}  // namespace
}  // namespace qp
