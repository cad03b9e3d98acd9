/*
 * Checks the archiver table from its text to the command that is run, along with the helpers for
 * expanding commands, finding programs and running them. Most cases parse a short table and
 * compare entries, notices or entry numbers. The tests of packing and unpacking use a
 * RecordingRunner and inspect the title, program and arguments it was given, while the last test
 * starts a real /bin/sh. Files are made in temporary directories.
 */
#include "qwk/archivers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/recording_runner.h"
#include "testing/test_support.h"
#include "util/runner.h"

namespace qp {
namespace {

using Words = std::vector<std::string>;

TEST(DecodeSignature, EscapesTable) {
  struct Case {
    const char* line;
    std::string bytes;
  };
  // Backslashes are doubled for C++, so the first line reads PK\x03\x04 as it would in the table
  // file. "\X4a" and "\x4A" both give 4 * 16 + 10 = 74, the letter J.
  const Case cases[] = {
      {"PK\\x03\\x04", std::string("PK\x03\x04", 4)},
      {"\\\\x41", "\\x41"},  // the "\" made by "\\" never starts an escape
      {"\\X4a\\x4A", "JJ"},
      {"\\q\\x4", "\\q\\x4"},  // other escapes and a short one stay as written
      {"-lh", "-lh"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSignature(c.line), c.bytes) << c.line;
}

TEST(ExpandCommand, PlaceholdersTable) {
  struct Case {
    const char* templ;
    std::string expanded;
  };
  // The second case pins %O and %R as further spellings of the archive and the directory. The
  // third shows that no blank is put between two neighbouring values.
  const Case cases[] = {
      {"unpack %a %f", "unpack /in/A.QWK /tmp/1234567"},
      {"unpack %O %R", "unpack /in/A.QWK /tmp/1234567"},
      {"x %A%F", "x /in/A.QWK/tmp/1234567"},
      {"100%%", "100%"},
      {"50%z %", "50%z %"},  // other letters and a final "%" are copied
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandCommand(c.templ, "/in/A.QWK", "/tmp/1234567"), c.expanded) << c.templ;
  }
  // Inserted text is never scanned again.
  EXPECT_EQ(ExpandCommand("%a", "%f", "X"), "%f");
}

TEST(ExpandCommandWords, ValuesStayOneWordWhateverTheyHold) {
  const std::string hostile = "/in/my packet; rm -rf ~ \"q\".qwk";
  // Only blanks in the template separate words, and a run of them counts as one. Blanks, quotes
  // and semicolons in a value must not split it, so "-d%f" with "/tmp/w d" remains one argument.
  const CommandWords cmd = ExpandCommandWords("  unzip  -o -d%f   %a ", hostile, "/tmp/w d");
  EXPECT_EQ(cmd.program, "unzip");
  EXPECT_EQ(cmd.args, (Words{"-o", "-d/tmp/w d", hostile}));

  // A template of one word gives a program with no arguments, and the unused values are not
  // appended.
  const CommandWords bare = ExpandCommandWords("EPM", "a", "b");
  EXPECT_EQ(bare.program, "EPM");
  EXPECT_TRUE(bare.args.empty());
}

TEST(ParseArchivers, ReadsEntriesUntilEnd) {
  // The end mark is in lower case here and a complete ARJ entry follows it, so a count of 2 proves
  // both that case is ignored and that reading stops there.
  const ArchiverLoad load = ParseArchivers(
      "ZIP\r\n0\r\nPK\\x03\\x04\r\nunzip %a -d %f\r\nzip %a %f\r\n"
      "LZHX\n2\n-lh\nlha x %a\nlha a %a %f\n"  // LF alone; extender cut to 3
      "end\r\n"
      "ARJ\r\n0\r\n\\x60\\xEA\r\narj e\r\narj a\r\n");
  // An assertion, because Entry(2) below would throw on a shorter table.
  ASSERT_EQ(load.table.size(), 2u);
  EXPECT_TRUE(load.notice.empty()) << load.notice;
  EXPECT_EQ(load.table.Entry(1).Extender.View(), "ZIP");
  EXPECT_EQ(load.table.Entry(1).Signature.View(), std::string("PK\x03\x04", 4));
  EXPECT_EQ(load.table.Entry(1).ExtractCommand.View(), "unzip %a -d %f");
  EXPECT_EQ(load.table.Entry(2).Extender.View(), "LZH");
  EXPECT_EQ(load.table.Entry(2).SignatureOffset, 2);
  EXPECT_EQ(load.table.Entry(2).CompressCommand.View(), "lha a %a %f");
}

TEST(ParseArchivers, DamageIsToldTable) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t entries;
    const char* notice_part;
  };
  std::string many;
  // Makes 65 sound entries, Z0 to Z64, which is one more than kMaxArchivers.
  for (int i = 0; i < 65; ++i) {
    many += 'Z';
    many += std::to_string(i);
    many += "\n0\nPK\nx\ny\n";
  }
  // The counts matter as much as the notices. A bad offset costs only its own entry, so ARJ after
  // it is still read, while a signature out of reach (127 + 2 = 129) is reported but its entry is
  // kept.
  const Case cases[] = {
      {"offset not a number", "ZIP\nabc\nPK\nx\ny\nARJ\n0\n`\nx\ny\n", 1, "not a number"},
      {"offset too large", "ZIP\n65536\nPK\nx\ny\n", 0, "not a number"},
      {"cut short", "ZIP\n0\nPK\nx\ny\nARJ\n0\n", 1, "ends inside"},
      {"signature out of reach", "ZIP\n127\nPK\nx\ny\n", 1, "beyond the first 128"},
      {"more than 64", many, 64, "more than 64"},
  };
  for (const Case& c : cases) {
    const ArchiverLoad load = ParseArchivers(c.text);
    EXPECT_EQ(load.table.size(), c.entries) << c.name;
    EXPECT_NE(load.notice.find(c.notice_part), std::string::npos) << c.name << ": " << load.notice;
  }
}

TEST(LoadArchivers, MissingOrEmptyFileGivesTheBuiltInTableAndSaysSo) {
  testing::TempDir dir;
  // The directory is still empty at this point, which gives the missing-file case.
  ArchiverLoad missing = LoadArchivers(dir.path());
  EXPECT_TRUE(missing.built_in);
  EXPECT_NE(missing.notice.find("There is no ARCHIVER.QP"), std::string::npos);
  ASSERT_GE(missing.table.size(), 1u);
  EXPECT_EQ(missing.table.Entry(1).Extender.View(), "ZIP");

  // A lone end mark parses without any notice, so this reaches the "names no archiver" wording and
  // not the one for unusable entries.
  testing::WriteAll(dir / kArchiverFile, "END\r\n");
  ArchiverLoad empty = LoadArchivers(dir.path());
  EXPECT_TRUE(empty.built_in);
  EXPECT_NE(empty.notice.find("names no archiver"), std::string::npos);

  // There is no end mark here: running out of lines between entries is a normal end and brings no
  // notice. The single entry is used alone and is not merged with the built-in ones.
  testing::WriteAll(dir / kArchiverFile, "ZZZ\r\n0\r\nZZ\r\nx\r\ny\r\n");
  ArchiverLoad own = LoadArchivers(dir.path());
  EXPECT_FALSE(own.built_in);
  EXPECT_TRUE(own.notice.empty());
  EXPECT_EQ(own.table.size(), 1u);
}

TEST(LoadArchivers, ShippedFileEqualsTheBuiltInTable) {
  const auto bytes =
      testing::ReadAll(std::filesystem::path(QP_SOURCE_DIR) / "resources" / kArchiverFile);
  // Compares the whole text, so line ends count too: the resource file must keep its CR LF. Any
  // change to one copy has to be made in the other.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), BuiltInArchiverText());
  const ArchiverLoad load = ParseArchivers(BuiltInArchiverText());
  EXPECT_TRUE(load.notice.empty()) << load.notice;
  EXPECT_EQ(load.table.size(), 5u);
}

TEST(ArchiverTable, DetectTable) {
  const ArchiverTable table = ParseArchivers(BuiltInArchiverText()).table;
  struct Case {
    const char* name;
    std::string head;
    std::size_t entry;
  };
  // Heads with a zero byte need their explicit length, since a plain literal would be cut at that
  // byte. The LZH head has two other bytes before "-lh", which puts the signature at offset 2.
  const Case cases[] = {
      {"zip", std::string("PK\x03\x04\x14\x00", 6), 1},
      {"arj", std::string("\x60\xEA\x29\x00", 4), 2},
      {"lzh at offset 2", std::string("\x1F\x2D-lh5-", 7), 3},
      {"7z", std::string("7z\xBC\xAF\x27\x1C\x00", 7), 4},
      {"rar", std::string("Rar!\x1A\x07\x00", 7), 5},
      {"unknown", "hello world", 0},
      {"shorter than the signature", "PK", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(table.DetectBytes(c.head), c.entry) << c.name;

  // An empty signature agrees with any file.
  const ArchiverTable any = ParseArchivers("ANY\n0\n\nx\ny\n").table;
  // With offset 0 and no bytes at all, the length test passes (0 + 0 is not above 0) and two empty
  // views compare equal, giving entry 1.
  EXPECT_EQ(any.DetectBytes(""), 1u);
}

TEST(ArchiverTable, UnknownPacketIsUnpackedWithEntryOne) {
  testing::TempDir dir;
  // This text fits none of the built-in signatures, so Detect returns 0 and the fallback to entry
  // 1 is what gets tested.
  testing::WriteAll(dir / "odd.qwk", "not an archive");
  const ArchiverTable table = ParseArchivers(BuiltInArchiverText()).table;
  testing::RecordingRunner runner;
  auto r = ExtractPacket(table, runner, dir / "odd.qwk", dir / "w", dir.path(), nullptr);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].title, "Uncompress");
  // Only the file name is compared, because the directory in which the program is found differs
  // between machines.
  EXPECT_EQ(runner.calls[0].program.filename(), "unzip");
  // The order follows the built-in template "unzip -o -qq %a -d %f", with each path as an argument
  // of its own.
  EXPECT_EQ(runner.calls[0].args,
            (Words{"-o", "-qq", (dir / "odd.qwk").string(), "-d", (dir / "w").string()}));
}

TEST(ArchiverTable, CompressMatchesTheExtenderExactly) {
  // The second entry's extender differs from the name of its program, so finding 7z proves that
  // the lookup went by extender.
  const ArchiverTable table =
      ParseArchivers("ZIP\n0\nPK\nunzip\nzip -j %a %f\nSEV\n0\n7z\n7z x\n7z a %a %f\n").table;
  testing::RecordingRunner runner;
  testing::TempDir dir;
  ASSERT_TRUE(
      CompressReply(table, runner, "SEV", dir / "B.REP", dir / "B.MSG", dir.path(), nullptr).ok());
  ASSERT_TRUE(
      CompressReply(table, runner, "sev", dir / "B.REP", dir / "B.MSG", dir.path(), nullptr).ok());
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].program.filename(), "7z");
  EXPECT_EQ(runner.calls[0].title, "Compress");
  EXPECT_EQ(runner.calls[0].args, (Words{"a", (dir / "B.REP").string(), (dir / "B.MSG").string()}));
  EXPECT_EQ(runner.calls[1].program.filename(), "zip");  // "sev" is not "SEV": entry 1
}

// The mode is set explicitly after writing, so the result does not depend on the umask, and a
// second call can change an existing file.
void MakeExecutable(const std::filesystem::path& p, bool executable) {
  testing::WriteAll(p, "#!/bin/sh\nexit 0\n");
  ::chmod(p.c_str(), executable ? 0755 : 0644);
}

TEST(ResolveProgram, CurrentDirectoryFirstThenPathInOrder) {
  testing::TempDir here, a, b;
  MakeExecutable(a / "tool", true);
  MakeExecutable(b / "tool", true);
  const std::string path_env = a.path().string() + ":" + b.path().string();
  // Both directories hold the tool, so the answer shows that the earlier one in the search path
  // wins.
  EXPECT_EQ(ResolveProgram("tool", here.path(), path_env), a / "tool");
  MakeExecutable(here / "tool", true);
  EXPECT_EQ(ResolveProgram("tool", here.path(), path_env), here / "tool");
  // Not executable, or a directory: not a program.
  MakeExecutable(here / "plain", false);
  EXPECT_EQ(ResolveProgram("plain", here.path(), path_env), std::nullopt);
  // Directories normally carry execute permission as well, so a test of the permission bits alone
  // would accept this one.
  std::filesystem::create_directory(a / "dir");
  EXPECT_EQ(ResolveProgram("dir", here.path(), path_env), std::nullopt);
  // A name with "/" is not searched for; no extension is appended.
  EXPECT_EQ(ResolveProgram((b / "tool").string(), here.path(), ""), b / "tool");
  // The name is taken relative to the current directory, which has no "sub", and the tools in the
  // search path must not be offered instead.
  EXPECT_EQ(ResolveProgram("sub/tool", here.path(), path_env), std::nullopt);
}

TEST(RunProgram, MissingProgramIsToldThroughTheErrorSink) {
  testing::RecordingRunner runner;
  testing::TempDir dir;
  std::vector<std::string> told;
  // The sink collects each message, so the comparison below checks the wording and also that the
  // user is told exactly once. The runner must not be called at all.
  auto r = RunProgram(runner, "Compress", ExpandCommandWords("no-such-packer-qp a %a", "x", "y"),
                      dir.path(), [&](std::string_view t) { told.emplace_back(t); });
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(told, (Words{"no-such-packer-qp does not appear to be a valid executable."}));
}

TEST(PosixSessionRunner, RunsWithTheExactArgumentsAndReportsTheExitCode) {
  testing::TempDir dir;
  PosixSessionRunner runner;
  // If a shell ever parsed this value, the part after the semicolon would create the file "pwned";
  // the last expectation checks that it does not exist.
  const std::string odd = "a b; echo gotcha > " + (dir / "pwned").string();
  // sh is the program here, not a shell around it: "$1" arrives whole.
  auto r = runner.Run(
      "Test", "/bin/sh",
      {"-c", "printf %s \"$1\" > \"$2\"; echo oops >&2; exit 3", "sh", odd, (dir / "out").string()},
      RunOptions{});
  ASSERT_TRUE(r.ok()) << r.status().message();
  // A non-zero exit code is still a successful run as far as the Result goes; callers have to look
  // at the code itself.
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->error_output, "oops\n");
  const auto out = testing::ReadAll(dir / "out");
  // printf %s adds no line end, so the file must equal the argument byte for byte.
  EXPECT_EQ(std::string(out.begin(), out.end()), odd);
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
}  // namespace qp
