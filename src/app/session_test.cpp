#include "app/session.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

TEST(SessionTest, FirstRunCreatesTheBaseAndWritesEveryFileAtExit) {
  TempDir dir;
  WriteAll(dir / "MSGTXT.DAT", "old text file without an index");
  {
    Session s(dir.path());
    EXPECT_TRUE(s.LoadSettings().empty());
    EXPECT_EQ(s.config.IncomingQwkPath.View(), "in");
    const Session::Opened o = s.OpenMessageBase(false);
    EXPECT_FALSE(o.not_closed);
    EXPECT_FALSE(o.packets_waiting);
    EXPECT_EQ(ReadAll(dir / "MSGTXT.DAT").size(), 3u);
    // The texts the new base replaced were dropped without a word; they
    // are kept aside now, and the user is told.
    EXPECT_EQ(testing::ReadText(dir / "MSGTXT.BAD"), "old text file without an index");
    ASSERT_EQ(o.notices.size(), 2u);  // the other one: no ARCHIVER.QP
    EXPECT_EQ(o.notices[0],
              "MSGIDX.DAT, the message index, is missing, but MSGTXT.DAT holds message texts; a "
              "new, empty message base was made. A copy of it was kept as MSGTXT.BAD.");
    EXPECT_EQ(s.current_bbs, 0);
    s.SaveAll();
  }
  EXPECT_EQ(ReadAll(dir / "CONFIG.QP").size(), 1280u);
  EXPECT_TRUE(std::filesystem::exists(dir / "MSGIDX.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "BBSCFG.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "FILTERS.QP"));
  EXPECT_EQ(ReadAll(dir / "FONTS.QP").size(), 372u);
  // Empty folder table and address book: their files are not written.
  EXPECT_FALSE(std::filesystem::exists(dir / "FOLDERS.QP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ADDRBOOK.QP"));
}

TEST(SessionTest, SeesWaitingPacketsOpenMarkerAndTheOnlyBbs) {
  TempDir dir;
  {
    Session s(dir.path());
    (void)s.LoadSettings();
    (void)s.OpenMessageBase(true);
    BbsEntry b;
    b.BbsNumber = 1;
    b.Kind = "QWK";
    b.BbsId = "ONLY";
    s.registry.Write([&](BbsTable& boards) { boards.Insert(b); });
    s.SaveAll();
  }
  std::filesystem::create_directory(dir / "in");
  WriteAll(dir / "in" / "ONLY.qwk", "PK");
  WriteAll(dir / "templ.hdr", "x");
  WriteAll(dir / "REPLY.HDR", "x");
  WriteAll(dir / "notes.txt", "x");
  {
    auto text = ReadAll(dir / "MSGTXT.DAT");
    text[0] = 1;  // the last run ended with the text file open
    WriteAll(dir / "MSGTXT.DAT", std::string(text.begin(), text.end()));
  }
  Session s(dir.path());
  (void)s.LoadSettings();
  EXPECT_EQ(s.header_templates.names(), (std::vector<std::string>{"REPLY.HDR", "templ.hdr"}));
  const Session::Opened o = s.OpenMessageBase(false);
  EXPECT_TRUE(o.not_closed);
  EXPECT_TRUE(o.packets_waiting);
  EXPECT_EQ(s.current_bbs, 1);

  // With arguments the incoming directory is not looked at.
  Session with_args(dir.path());
  (void)with_args.LoadSettings();
  EXPECT_FALSE(with_args.OpenMessageBase(true).packets_waiting);
}

}  // namespace
}  // namespace qp
