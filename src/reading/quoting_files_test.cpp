/*
 * Checks template lookup, header building and exchange files against real files in a temporary
 * directory. Most header tests write templates, let Find collect their names and then pass an
 * index into that sorted list to MakeQuoteHeader, so file names decide which index means which
 * template. The exchange tests compare exact bytes on disk, line ends included.
 */
#include "reading/quoting_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

const QuoteFields kFields{.from = "Ann", .to = "Bob", .subject = "Lunch", .conference = "Chat"};
// 1 December 2026, 18:30, which %D% shows as "12/01/26".
const DateTimeParts kNow{2026, 12, 1, 18, 30, 0};

TEST(QuotingFilesTest, TemplatesAreTheHdrFilesSortedByName) {
  TempDir dir;
  // The ending counts in any case; "HDR" has no dot and "notes.txt" another ending, so both are
  // left out.
  for (const char* name : {"b.hdr", "A.HDR", "notes.txt", "c.Hdr", "HDR"})
    WriteAll(dir / name, "x");
  // A directory is no template, even with a matching name.
  std::filesystem::create_directory(dir / "d.HDR");
  HeaderTemplates templates;
  templates.Find(dir.path());
  EXPECT_EQ(templates.names(), (std::vector<std::string>{"A.HDR", "b.hdr", "c.Hdr"}));
  // Looking in a missing directory also clears the three names found before.
  templates.Find(dir / "missing");
  EXPECT_TRUE(templates.names().empty());
}

TEST(QuotingFilesTest, WithoutTemplatesTheDefaultHeader) {
  TempDir dir;
  HeaderTemplates templates;
  templates.Find(dir.path());
  // Index 0 would be out of range for an empty list, but is not used without templates.
  const Result<QuoteHeader> header = MakeQuoteHeader(templates, 0, kFields, kNow, TextOrigin::kQwk);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->lines, (std::vector<std::string>{"Quoting Ann to Bob...."}));
  EXPECT_FALSE(header->from_template);
}

TEST(QuotingFilesTest, TemplateLinesAreSubstitutedAndAnEmptyLineStays) {
  TempDir dir;
  // Mixes CR LF and LF ends. The empty line in the middle is kept, while the final line feed
  // starts no fourth line.
  WriteAll(dir / "one.HDR", "On %D% %FROM% wrote\r\n\r\nabout %S%:\n");
  HeaderTemplates templates;
  templates.Find(dir.path());
  const Result<QuoteHeader> header = MakeQuoteHeader(templates, 0, kFields, kNow, TextOrigin::kQwk);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->lines, (std::vector<std::string>{"On 12/01/26 Ann wrote", "", "about Lunch:"}));
  EXPECT_TRUE(header->from_template);
}

TEST(QuotingFilesTest, ATemplateInAnOldCodePageShowsItsCharacters) {
  // A template written in code page 437 showed replacement characters.
  TempDir dir;
  // The literal is split after \x81 because a hex escape takes every hex digit that follows, and
  // "be" would be read as part of it. In code page 437 the bytes C9, CD and 81 are a corner, a
  // double line and a u with diaeresis.
  WriteAll(dir / "box.HDR",
           "\xC9\xCD %F% \x81"
           "ber alles\r\n");
  // The same kind of characters as valid UTF-8, which must come through unchanged although the
  // origin is kQwk. "box.HDR" sorts before "utf8.HDR", so the choices are 0 and 1.
  WriteAll(dir / "utf8.HDR", "\xE2\x95\x94 %F% \xC3\xBC\r\n");
  HeaderTemplates templates;
  templates.Find(dir.path());
  struct Case {
    std::size_t choice;
    TextOrigin origin;
    const char* line;
  } cases[] = {
      {0, TextOrigin::kQwk, "\u2554\u2550 Ann \u00FCber alles"},
      {0, TextOrigin::kSoup, "\u00C9\u00CD Ann \u0081ber alles"},  // Latin-1
      {1, TextOrigin::kQwk, "\u2554 Ann \u00FC"},                  // UTF-8 as it is
  };
  for (const Case& c : cases) {
    const Result<QuoteHeader> header =
        MakeQuoteHeader(templates, c.choice, kFields, kNow, c.origin);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->lines, (std::vector<std::string>{c.line})) << c.choice;
  }
}

TEST(QuotingFilesTest, ATemplateThatCannotBeReadIsAnErrorNamingIt) {
  // The template went away after start-up: an error, not the end of the program.
  TempDir dir;
  WriteAll(dir / "gone.HDR", "x");
  HeaderTemplates templates;
  templates.Find(dir.path());
  // Removed after Find, so the name is still listed and the failure comes only when the template
  // is read.
  std::filesystem::remove(dir / "gone.HDR");
  const Result<QuoteHeader> header = MakeQuoteHeader(templates, 0, kFields, kNow, TextOrigin::kQwk);
  ASSERT_FALSE(header.ok());
  EXPECT_NE(header.status().message().find("gone.HDR"), std::string::npos);
}

TEST(QuotingFilesTest, RandomChoiceReachesEveryTemplate) {
  std::set<std::size_t> seen;
  // Stops as soon as both indexes have been seen. Since the generator is seeded from the clock at
  // each call, the test relies on the clock moving on during up to 200 calls.
  for (int i = 0; i < 200 && seen.size() < 2; ++i) {
    const std::size_t k = RandomTemplateIndex(2);
    ASSERT_LT(k, 2u);
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(RandomTemplateIndex(0), 0u);
}

TEST(QuotingFilesTest, ExchangeFilesAreCrLfTextOfTheStoredBytes) {
  TempDir dir;
  // The byte 82 alone is not valid UTF-8; finding it again in the file shows that nothing was
  // converted on the way.
  const Status s = WriteExchangeFiles(dir / kOriginalHeaderFile, {"Bob", "Ann", "Caf\x82"},
                                      dir / "ORIGINAL.MSG", {"first", "", "last"});
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(testing::ReadText(dir / kOriginalHeaderFile), "Bob\r\nAnn\r\nCaf\x82\r\n");
  EXPECT_EQ(testing::ReadText(dir / "ORIGINAL.MSG"), "first\r\n\r\nlast\r\n");
  // Without a header file name only the text is written.
  const Status text_only = WriteExchangeFiles({}, {}, dir / "REPLY.MSG", {"x"});
  ASSERT_TRUE(text_only.ok());
  EXPECT_EQ(testing::ReadText(dir / "REPLY.MSG"), "x\r\n");
}

TEST(QuotingFilesTest, ReadingBackCutsLinesAndTakesEitherLineEnd) {
  TempDir dir;
  // Four lines: one ended by CR LF, one by LF, one of 300 characters that is cut to 255, and a
  // last one without a line end.
  WriteAll(dir / "t", "a\r\nb\n" + std::string(300, 'z') + "\nlast");
  const Result<TextLines> lines = ReadTextFileLines(dir / "t");
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(lines.value(), (TextLines{"a", "b", std::string(255, 'z'), "last"}));
  EXPECT_EQ(ReadTextFileLines(dir / "missing").status().code(), StatusCode::kNotFound);
}

TEST(QuotingFilesTest, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ORIGINAL.MSG");  // a directory stands in the way
  // The header file can be written, with three empty lines, so the error must come from the text
  // file, and its message must name that one.
  const Status s = WriteExchangeFiles(dir / kOriginalHeaderFile, {}, dir / "ORIGINAL.MSG", {"x"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.code(), StatusCode::kIo);
  EXPECT_NE(s.message().find("ORIGINAL.MSG"), std::string::npos);
}

}  // namespace
}  // namespace qp
