// Runs the real program in a data directory, as a cron job would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "app/data_dir_lock.h"
#include "msgbase/message_base.h"
#include "msgbase/registry.h"
#include "testing/test_support.h"
#include "tools/packet_maker.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output, and standard error unless left out
};

// Exit code of a run that had to be stopped: it hung.
constexpr int kHung = 124;

ProgramRun RunProgram(const std::filesystem::path& dir, const std::string& arguments,
                      bool with_errors = true) {
  // A minute is far beyond what a run takes; only a hang reaches it.
  const std::string command =
      "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout -k 5 60 '" +
      std::string(QP_PROGRAM) + "' " + arguments + (with_errors ? " 2>&1" : " 2>/dev/null");
  ProgramRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<MessageEntry> IndexEntries(const std::filesystem::path& dir) {
  MessageBase base(dir);
  MessageList list;
  (void)base.LoadIndex(list);
  std::vector<MessageEntry> entries;
  list.ForEach([&](std::size_t, MessageEntry& e) { entries.push_back(e); });
  return entries;
}

TEST(ProgramTest, ImportsExportsAndQuitsWritingEveryFileOfTheShutDown) {
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  PosixSessionRunner runner;
  for (const char* id : {"ALPHA", "BETA"}) {
    PacketPlan plan;
    plan.bbs_id = id;
    plan.conferences = {{0, "Main"}, {1, "Chat"}};
    plan.messages = {{.conference = 0, .number = 1, .subject = "First", .lines = {"One"}},
                     {.conference = 1, .number = 2, .subject = "Second", .lines = {"Two"}}};
    ASSERT_TRUE(MakeQwkPacket(plan, dir / "in" / (std::string(id) + ".QWK"), runner).ok());
  }

  const ProgramRun first = RunProgram(dir.path(), "-I -E -Q");
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(ReadAll(dir / "CONFIG.QP").size(), 1280u);
  EXPECT_EQ(IndexEntries(dir.path()).size(), 4u);
  EXPECT_EQ(ReadAll(dir / "BBSCFG.DAT").size(), 2 * kBbsEntrySize);
  EXPECT_EQ(ReadAll(dir / "ALPHA.BBS").size(), 2 * kConferenceEntrySize);
  EXPECT_TRUE(std::filesystem::exists(dir / "FILTERS.QP"));
  EXPECT_EQ(ReadAll(dir / "FONTS.QP").size(), 372u);
  EXPECT_FALSE(std::filesystem::exists(dir / "FOLDERS.QP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ADDRBOOK.QP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "in" / "ALPHA.QWK"));
  EXPECT_FALSE(std::filesystem::exists(dir / "in" / "BETA.QWK"));
  EXPECT_EQ(ReadAll(dir / "MSGTXT.DAT")[0], 0);  // closed cleanly

  // An outgoing message waits; the next run exports it into ALPHA.REP.
  {
    MessageBase base(dir.path());
    MessageEntry reply = MakeEntry(0, 1, 1);
    reply.ToName = "SYSOP";
    reply.FromName = "JOHN DOE";
    reply.Subject = "Re: Second";
    reply.SetOutgoing(true);
    MessageList list;
    base.StoreMessage(list, reply, {"Thanks!"});
  }
  std::filesystem::create_directory(dir / "out");
  const ProgramRun second = RunProgram(dir.path(), "/e /q");
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "ALPHA.REP")) << second.output;
  const auto entries = IndexEntries(dir.path());
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_TRUE(entries.back().IsChronicle());
  EXPECT_FALSE(entries.back().IsOutgoing());
}

// Each packet's import ends with a line on standard output saying what it
// brought; a packet imported again brings nothing.
TEST(ProgramTest, AHeadlessImportPrintsWhatEachPacketBrought) {
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  PosixSessionRunner runner;
  auto make = [&](const char* id) {
    PacketPlan plan;
    plan.bbs_id = id;
    plan.conferences = {{0, "Main"}, {1, "Chat"}};
    plan.messages = {{.conference = 0, .number = 1, .to = "JOHN DOE", .lines = {"One"}},
                     {.conference = 1, .number = 2, .lines = {"Two"}}};
    ASSERT_TRUE(MakeQwkPacket(plan, dir / "in" / (std::string(id) + ".QWK"), runner).ok());
  };
  make("ALPHA");
  make("BETA");
  testing::WriteAll(dir / "in" / "GAMMA.QWK", "not a packet");
  const ProgramRun first = RunProgram(dir.path(), "-I -Q", /*with_errors=*/false);
  EXPECT_EQ(first.exit_code, 2) << first.output;  // GAMMA.QWK was not imported
  const std::string lines =
      "ALPHA.QWK: 2 messages stored (1 to you)\n"
      "BETA.QWK: 2 messages stored (1 to you)\n"
      "GAMMA.QWK: kept as GAMMA.QWK.BAD: the archiver ended with code ";
  EXPECT_EQ(first.output.substr(0, lines.size()), lines) << first.output;
  EXPECT_EQ(std::count(first.output.begin(), first.output.end(), '\n'), 3) << first.output;

  make("ALPHA");
  const ProgramRun again = RunProgram(dir.path(), "-I -Q", /*with_errors=*/false);
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(again.output, "ALPHA.QWK: all 2 messages were already in the base\n");
  EXPECT_EQ(IndexEntries(dir.path()).size(), 4u);
}

TEST(ProgramTest, AFatalErrorIsLoggedAndEndsTheProgram) {
  TempDir dir;
  // An index that is there but cannot be read as a file.
  std::filesystem::create_directory(dir / "MSGIDX.DAT");
  const ProgramRun run = RunProgram(dir.path(), "-Q");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const auto log = ReadAll(dir / "ERRORLOG.QP");
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("MSGIDX.DAT"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.QP"));  // no shut-down saves
}

TEST(ProgramTest, AnArgumentOfOneCharacterSelectsNothing) {
  TempDir dir;
  // "x" selects nothing, "-q" quits; with arguments no packet question is asked.
  std::filesystem::create_directory(dir / "in");
  testing::WriteAll(dir / "in" / "WAITING.QWK", "not a packet");
  const ProgramRun run = RunProgram(dir.path(), "x -q");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("You've got mail!"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "in" / "WAITING.QWK"));
}

// Every file below `dir` with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Snapshot(
    const std::filesystem::path& dir) {
  std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
    const std::uintmax_t size = item.is_regular_file() ? item.file_size() : 0;
    files[std::filesystem::relative(item.path(), dir).string()] = {size, item.last_write_time()};
  }
  return files;
}

// A data directory with two packets waiting and a reply to export to ALPHA.
void MakeImportAndExportWork(const std::filesystem::path& dir) {
  std::filesystem::create_directory(dir);
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "out");
  std::filesystem::copy_file(std::filesystem::path(QP_SOURCE_DIR) / "resources" / "ARCHIVER.QP",
                             dir / "ARCHIVER.QP");
  PosixSessionRunner runner;
  for (const char* id : {"ALPHA", "BETA"}) {
    PacketPlan plan;
    plan.bbs_id = id;
    plan.conferences = {{0, "Main"}, {1, "Chat"}};
    for (int i = 1; i <= 20; ++i)
      plan.messages.push_back({.conference = i % 2, .number = i, .lines = {"Line"}});
    ASSERT_TRUE(MakeQwkPacket(plan, dir / "in" / (std::string(id) + ".QWK"), runner).ok());
  }
  Registry registry;
  BbsEntry alpha;
  alpha.BbsNumber = 1;
  alpha.Kind = "QWK";
  alpha.BbsId = "ALPHA";
  alpha.Archiver = "ZIP";
  alpha.conferences.Add(1, "Chat", false, false, 4);
  registry.Write([&](BbsTable& boards) { boards.Insert(alpha); });
  EXPECT_TRUE(registry.Save(dir).ok());
  MessageBase base(dir);
  base.Create();
  MessageEntry reply = MakeEntry(0, 1, 1);
  reply.ToName = "SYSOP";
  reply.Subject = "Re: Line";
  reply.SetOutgoing(true);
  MessageList list;
  base.StoreMessage(list, reply, {"Thanks!"});
}

TEST(ProgramTest, TheHeadlessImportExportAndQuitNeverHangs) {
  // The bug: `quillpost -I -E -Q` without a display hung in about a third of
  // the runs. The import's worker waited for the GUI thread to open its
  // Progress window, while the GUI thread waited for that import inside a
  // wait nested in the export's own wait; such a nested wait did not handle
  // the messages already queued behind the command it was running. Each run
  // here has the same work queued the same way.
  TempDir work;
  MakeImportAndExportWork(work / "template");
  for (int run = 0; run < 40; ++run) {
    const std::filesystem::path dir = work / ("run" + std::to_string(run));
    std::filesystem::copy(work / "template", dir, std::filesystem::copy_options::recursive);
    const ProgramRun r = RunProgram(dir, "-I -E -Q");
    ASSERT_NE(r.exit_code, kHung) << "run " << run << " hung:\n" << r.output;
    ASSERT_EQ(r.exit_code, 0) << "run " << run << ":\n" << r.output;
    ASSERT_TRUE(std::filesystem::is_empty(dir / "in")) << "run " << run;
    ASSERT_TRUE(std::filesystem::exists(dir / "out" / "ALPHA.REP")) << "run " << run;
    std::filesystem::remove_all(dir);
  }
}

// The bug: with `-I -E` the export ran before the import (each switch's
// worker raced for the import gate), so a reply to a board the import
// brings was not exported. Switches run in argument order.
TEST(ProgramTest, SwitchesRunInArgumentOrder) {
  struct Case {
    const char* arguments;
    bool exported;  // the board exists only after the import
  };
  for (const Case& c : {Case{"-I -E -Q", true}, Case{"-E -I -Q", false}}) {
    TempDir dir;
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "out");
    PosixSessionRunner runner;
    PacketPlan plan;
    plan.bbs_id = "ALPHA";
    plan.conferences = {{0, "Main"}};
    plan.messages = {{.conference = 0, .number = 1, .subject = "First", .lines = {"One"}}};
    ASSERT_TRUE(MakeQwkPacket(plan, dir / "in" / "ALPHA.QWK", runner).ok());
    {
      MessageBase base(dir.path());
      base.Create();
      MessageEntry reply = MakeEntry(0, 0, 1);  // to board 1, which the import makes
      reply.ToName = "SYSOP";
      reply.Subject = "Re: First";
      reply.SetOutgoing(true);
      MessageList list;
      base.StoreMessage(list, reply, {"Thanks!"});
    }
    const ProgramRun run = RunProgram(dir.path(), c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "in" / "ALPHA.QWK")) << c.arguments;
    EXPECT_EQ(std::filesystem::exists(dir / "out" / "ALPHA.REP"), c.exported) << c.arguments;
  }
}

// The bug: a headless run whose packet was not imported, or whose replies
// were not exported, ended with 0, so a script could not tell.
TEST(ProgramTest, WorkLeftUndoneByASwitchEndsWithExitCodeTwo) {
  struct Case {
    const char* name;
    const char* arguments;
    std::function<void(const std::filesystem::path&)> prepare;
  };
  const Case cases[] = {
      {"a packet that is none", "-I -Q",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "in");
         testing::WriteAll(dir / "in" / "WAITING.QWK", "not a packet");
       }},
      {"a packer that fails", "-E -Q",
       [](const std::filesystem::path& dir) {
         MakeImportAndExportWork(dir);
         testing::WriteAll(dir / "ARCHIVER.QP",
                           "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\nfalse %a %f\n");
       }},
  };
  for (const Case& c : cases) {
    TempDir work;
    const std::filesystem::path dir = work / "data";
    std::filesystem::create_directories(dir);
    c.prepare(dir);
    const ProgramRun run = RunProgram(dir, c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.name << "\n" << run.output;
  }
  // The same work done: 0.
  TempDir work;
  MakeImportAndExportWork(work / "data");
  const ProgramRun done = RunProgram(work / "data", "-I -E -Q");
  EXPECT_EQ(done.exit_code, 0) << done.output;
}

// A BBSCFG.DAT at 0 bytes hid every board and a MSGTXT.DAT cut in half
// passed the start without a word; a verification (-V) then deleted the
// messages past the cut, an unsent reply among them, printing nothing. A
// headless run now prints each damage found at the start and each message
// the verification could not find, keeps the damaged files aside, and
// keeps the reply.
TEST(ProgramTest, DamageFoundAtStartAndByVerificationIsPrintedHeadless) {
  TempDir work;
  const std::filesystem::path dir = work / "data";
  MakeImportAndExportWork(dir);
  const ProgramRun import = RunProgram(dir, "-I -Q");
  ASSERT_EQ(import.exit_code, 0) << import.output;
  {
    MessageBase base(dir);
    MessageEntry reply = MakeEntry(0, 1, 1);
    reply.Subject = "Re: Written last";
    reply.SetOutgoing(true);
    MessageList list;
    base.StoreMessage(list, reply, {"Not sent yet"});
  }
  ASSERT_EQ(IndexEntries(dir).size(), 42u);
  std::filesystem::resize_file(dir / "BBSCFG.DAT", 0);
  std::filesystem::resize_file(dir / "MSGTXT.DAT",
                               std::filesystem::file_size(dir / "MSGTXT.DAT") / 2);
  const std::vector<unsigned char> cut_text = ReadAll(dir / "MSGTXT.DAT");

  const ProgramRun run = RunProgram(dir, "-V -Q");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "ERRORLOG.QP"));
  for (const char* told :
       {"BBSCFG.DAT is damaged: it lists no board for the conference files ALPHA.BBS, BETA.BBS",
        "A copy of it was kept as BBSCFG.BAD.", "MSGTXT.DAT is shorter than the message index says",
        "A copy of it was kept as MSGTXT.BAD.", "Verification found no text for",
        "BBS 1, conference 1, message 0 \"Re: Written last\" (outgoing)"})
    EXPECT_NE(run.output.find(told), std::string::npos) << told << "\n" << run.output;
  EXPECT_EQ(ReadAll(dir / "MSGTXT.BAD"), cut_text);
  EXPECT_TRUE(std::filesystem::exists(dir / "BBSCFG.BAD"));
  std::size_t outgoing = 0;
  for (const MessageEntry& e : IndexEntries(dir)) outgoing += e.IsOutgoing();
  EXPECT_EQ(outgoing, 2u);
}

TEST(ProgramTest, ASecondStartOnTheSameDirectoryEndsWithoutTouchingIt) {
  // The bug: a second QuillPost on the same data directory ran beside the
  // first, each overwriting the other's files.
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  testing::WriteAll(dir / "in" / "WAITING.QWK", "not a packet");
  const DataDirLock first = DataDirLock::Take(dir.path());  // this process is the first
  ASSERT_TRUE(first.held()) << first.message();
  const auto before = Snapshot(dir.path());

  const ProgramRun second = RunProgram(dir.path(), "-I -E -Q");
  EXPECT_EQ(second.exit_code, 1) << second.output;
  EXPECT_NE(second.output.find("Data directory in use"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find(std::filesystem::canonical(dir.path()).string()), std::string::npos)
      << second.output;
  EXPECT_EQ(Snapshot(dir.path()), before);
}

}  // namespace
}  // namespace qp
