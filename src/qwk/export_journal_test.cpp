#include "qwk/export_journal.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "util/file.h"

namespace qp {
namespace {

ExportJournal Sample() {
  ExportJournal j;
  j.packets.push_back(
      {"/d/out/MY BBS.REP", 0x0123456789abcdefULL, 1280, {{1, 3, 7, 3}, {1, 0, 0, 900}}, {}});
  j.packets.push_back(
      {"/d/soup/REPLIES", 0xfedcba9876543210ULL, 17, {{2, 4, 0, 1500}}, {"/d/soup/R538942.MSG"}});
  return j;
}

// Catches a journal whose bytes drift from the layout written in its header
// (an older program could no longer finish a newer one's export).
TEST(ExportJournal, BytesAsLaidOutAndReadBack) {
  const std::string text = EncodeExportJournal(Sample());
  EXPECT_EQ(text,
            "QPEXPORT 1\n"
            "P 1280 0123456789abcdef /d/out/MY BBS.REP\n"
            "M 1 3 7 3\n"
            "M 1 0 0 900\n"
            "P 17 fedcba9876543210 /d/soup/REPLIES\n"
            "M 2 4 0 1500\n"
            "F /d/soup/R538942.MSG\n"
            "END\n");
  auto back = DecodeExportJournal(text);
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(back.value(), Sample());
}

// Catches a damaged journal taken for a whole one: messages would be marked
// sent on the word of a record that was never written so.
TEST(ExportJournal, DamageIsRefusedNamingTheLine) {
  const std::string good = EncodeExportJournal(Sample());
  struct Case {
    const char* name;
    std::string text;
    const char* told;
  };
  const Case cases[] = {
      {"cut before END", good.substr(0, good.find("END")), "ends early"},
      {"cut inside a line", good.substr(0, good.size() - 2), "line 8: the line has no end"},
      {"other file", "HELLO\n", "line 1: not an export journal"},
      {"message before any packet", "QPEXPORT 1\nM 1 2 3 4\nEND\n", "line 2"},
      {"short hash", "QPEXPORT 1\nP 5 abc /x\nEND\n", "line 2: a packet line"},
      {"letters in a number", "QPEXPORT 1\nP 5 0123456789abcdef /x\nM 1 2 x 4\nEND\n",
       "line 3: a message line"},
      {"after END", good + "M 1 2 3 4\n", "text after the end"},
  };
  for (const Case& c : cases) {
    auto r = DecodeExportJournal(c.text);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.status().code(), StatusCode::kCorrupt) << c.name;
    EXPECT_NE(r.status().message().find(c.told), std::string::npos)
        << c.name << ": " << r.status().message();
  }
}

// Catches a recovery that goes by the packet's name alone: a waiting packet
// from before the export would have its new replies marked sent.
TEST(ExportJournal, RecoveryMarksOnlyWhatAPacketInPlaceHolds) {
  testing::TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  MessageList list;
  std::vector<EntryPtr> entries;
  for (int i = 0; i < 3; ++i) {
    MessageEntry e = MakeEntry(0, i, 1);
    e.SetOutgoing(true);
    entries.push_back(list.At(base.StoreMessage(list, std::move(e), {"text"})));
  }
  std::filesystem::create_directory(dir / "out");
  testing::WriteAll(dir / "out" / "A.REP", "new packet");
  testing::WriteAll(dir / "out" / "B.REP", "old packet");
  testing::WriteAll(dir / "out" / "B.MADE", "made for B");
  const std::string new_b = "new packet for B";
  ExportJournal j;
  const std::string a = "new packet";
  j.packets.push_back({dir / "out" / "A.REP",
                       HashBytes({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()}),
                       a.size(),
                       {JournalMessageOf(*entries[0])},
                       {}});
  j.packets.push_back(
      {dir / "out" / "B.REP",
       HashBytes({reinterpret_cast<const std::uint8_t*>(new_b.data()), new_b.size()}),
       new_b.size(),
       {JournalMessageOf(*entries[1])},
       {dir / "out" / "B.MADE"}});
  ASSERT_TRUE(WriteExportJournal(dir.path(), j).ok());
  std::filesystem::create_directory(dir / "0a1b2c3.exp");
  testing::WriteAll(dir / "0a1b2c3.exp" / "A.MSG", "x");
  testing::WriteAll(dir / "out" / "A.REP.~new", "half");

  const ExportRecovery r = RecoverExport(dir.path(), dir / "out", dir / "soup", base, list);
  EXPECT_EQ(r.marked, 1);
  EXPECT_EQ(r.packets_in_place, 1);
  EXPECT_EQ(r.packets_not_done, 1);
  EXPECT_EQ(r.leftovers_removed, 2);
  EXPECT_FALSE(r.notice.empty());
  EXPECT_FALSE(std::filesystem::exists(ExportJournalPath(dir.path())));
  EXPECT_FALSE(std::filesystem::exists(dir / "0a1b2c3.exp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "B.MADE"));
  EXPECT_EQ(testing::ReadText(dir / "out" / "B.REP"), "old packet");

  // The index on the disk has the mark.
  MessageList disk;
  base.LoadIndex(disk);
  std::vector<bool> outgoing;
  disk.ReadEach([&](std::size_t, MessageEntry& e) { outgoing.push_back(e.IsOutgoing()); });
  EXPECT_EQ(outgoing, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace qp
