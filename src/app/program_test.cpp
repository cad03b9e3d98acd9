// Runs the real program in a data directory, as a cron job would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "msgbase/message_base.h"
#include "msgbase/registry.h"
#include "tools/packet_maker.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard error and output
};

ProgramRun RunProgram(const std::filesystem::path& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen '" +
                              std::string(QP_PROGRAM) + "' " + arguments + " 2>&1";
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

}  // namespace
}  // namespace qp
