#include "msgbase/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"
#include "util/fatal.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

TEST(RegistryRecordTest, BbsEntryFieldsAtTheirOffsets) {
  BbsEntry b;
  b.BbsNumber = 0x0A0B;
  b.Kind = "SOUP";
  b.BbsId = "Usenet";
  b.UserName = "me@x";
  b.ControlInfo = "Org";
  b.ControlName = "QMAIL";
  b.AddCommand = "ADD";
  b.DropCommand = "DROP";
  b.ResetCommand = "RESET";
  b.Archiver = "ZIP";
  b.MessageCounter = 77;
  b.BinaryReplies = true;
  b.AutoQuote = true;
  b.BoardName = "The Night Owl";
  std::array<std::uint8_t, kBbsEntrySize> r;
  r.fill(0xEE);
  b.Encode(r);
  auto text_at = [&](std::size_t at) {
    return std::string(reinterpret_cast<const char*>(&r[at + 1]), r[at]);
  };
  EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
  EXPECT_EQ(r[4], 0x0B);
  EXPECT_EQ(r[5], 0x0A);
  EXPECT_EQ(text_at(8), "SOUP");
  EXPECT_EQ(text_at(17), "Usenet");
  EXPECT_EQ(text_at(26), "me@x");
  EXPECT_EQ(text_at(91), "Org");
  EXPECT_EQ(text_at(156), "QMAIL");
  EXPECT_EQ(text_at(221), "ADD");
  EXPECT_EQ(text_at(247), "DROP");
  EXPECT_EQ(text_at(273), "RESET");
  EXPECT_EQ(r[299], 4);  // the SOUP source's marker
  EXPECT_EQ(r[303] | r[304] | r[305] | r[306], 0);
  EXPECT_EQ(text_at(307), "ZIP");
  EXPECT_EQ(r[311], 77);
  EXPECT_EQ(r[315], 1);
  EXPECT_EQ(r[316], 1);
  EXPECT_EQ(text_at(317), "The Night Owl");
  for (std::size_t i = 317 + 14; i < kBbsEntrySize; ++i) ASSERT_EQ(r[i], 0) << i;

  const BbsEntry back = BbsEntry::Decode(r);
  EXPECT_EQ(back.BbsNumber, b.BbsNumber);
  EXPECT_EQ(back.Archiver.View(), "ZIP");
  EXPECT_TRUE(back.BinaryReplies && back.AutoQuote);
  EXPECT_EQ(back.BoardName.View(), "The Night Owl");
  // A record written before the name was kept reads as a board without one.
  for (std::size_t i = 317; i < kBbsEntrySize; ++i) r[i] = 0;
  EXPECT_EQ(BbsEntry::Decode(r).BoardName.View(), "");
}

TEST(RegistryRecordTest, ConferenceEntryFieldsAtTheirOffsets) {
  std::array<std::uint8_t, kConferenceEntrySize> r{};
  r[4] = 0x10;
  r[5] = 0x27;  // 10000
  r[8] = 4;
  std::memcpy(&r[9], "Chat", 4);
  r[73] = 1;
  r[74] = 1;
  r[75] = 2;
  r[100] = 9;  // reserved, not kept
  const ConferenceEntry c = ConferenceEntry::Decode(r);
  EXPECT_EQ(c.ConferenceNumber, 10000);
  EXPECT_EQ(c.Name.View(), "Chat");
  EXPECT_TRUE(c.MailArea);
  EXPECT_TRUE(c.InternetConference);
  EXPECT_EQ(c.ArchiveOption, 2);
  std::array<std::uint8_t, kConferenceEntrySize> out;
  c.Encode(out);
  r[100] = 0;
  EXPECT_EQ(out, r);
}

TEST(ConferenceListTest, Operations) {
  ConferenceList list;
  EXPECT_TRUE(list.Add(5, "Five", false, false, 4));
  EXPECT_TRUE(list.Add(1, "General Chat", true, false, 2));
  EXPECT_FALSE(list.Add(5, "Again", false, false, 4));
  EXPECT_EQ(list.entries().front().ConferenceNumber, 1);
  EXPECT_EQ(list.Name(5), "Five");
  EXPECT_EQ(list.Name(9), "");
  EXPECT_TRUE(list.IsMailArea(1));
  EXPECT_FALSE(list.IsMailArea(9));
  EXPECT_EQ(list.NumberByName("general CHAT"), 1);
  EXPECT_EQ(list.NumberByName("nothing"), -1);
  list.SetName(5, std::string(80, 'n'));
  EXPECT_EQ(list.Name(5).size(), 64u);
  list.SetName(7, "New");
  const ConferenceEntry* added = list.Find(7);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->MailArea);
  EXPECT_FALSE(added->InternetConference);
  EXPECT_EQ(added->ArchiveOption, 4);
}

TEST(BbsTableTest, NumbersAndIdentifiers) {
  BbsTable reg;
  EXPECT_EQ(reg.NextBbsNumber(), 1);
  BbsEntry a;
  a.BbsNumber = 5;
  a.BbsId = "ONE";
  BbsEntry b;
  b.BbsNumber = 1;
  b.BbsId = "TWO";
  BbsEntry c;
  c.BbsNumber = 3;
  c.BbsId = "ONE";
  ASSERT_NE(reg.Insert(a), nullptr);
  ASSERT_NE(reg.Insert(b), nullptr);
  ASSERT_NE(reg.Insert(c), nullptr);
  EXPECT_EQ(reg.Insert(a), nullptr);
  EXPECT_EQ(reg.NextBbsNumber(), 6);
  EXPECT_EQ(reg.Find(3)->BbsId.View(), "ONE");
  EXPECT_EQ(reg.Find(4), nullptr);
  EXPECT_EQ(reg.FindById("ONE")->BbsNumber, 5);  // the last match in registry order
  EXPECT_EQ(reg.FindById("one"), nullptr);

  // A copy owns its own boards.
  BbsTable copy = reg;
  copy.Find(3)->conferences.Add(1, "Only in the copy", false, false, 4);
  EXPECT_EQ(reg.Find(3)->conferences.size(), 0u);
  EXPECT_EQ(copy.size(), 3u);
}

TEST(RegistryTest, SaveThenLoadKeepsEveryFieldAndMendsTheSoupSource) {
  TempDir dir;
  {
    Registry reg;
    BbsEntry q;
    q.BbsNumber = 1;
    q.Kind = "QWK";
    q.BbsId = "MYBBS";
    q.UserName = "  John Doe ";
    q.ControlInfo = "info";
    q.Archiver = "ZIP";
    q.conferences.Add(0, "Main", false, false, 0);  // 0 loads as Expire
    q.conferences.Add(3, "Mail", true, true, 1);
    BbsEntry s;
    s.BbsNumber = 2;
    s.Kind = "SOUP";
    s.BbsId = "Usenet";
    s.UserName = "old@address";
    s.MessageCounter = -3;
    reg.Write([&](BbsTable& boards) {
      boards.Insert(q);
      boards.Insert(s);
    });
    EXPECT_TRUE(reg.Save(dir.path()).ok());
  }
  EXPECT_EQ(ReadAll(dir / "BBSCFG.DAT").size(), 2 * kBbsEntrySize);
  EXPECT_EQ(ReadAll(dir / "MYBBS.BBS").size(), 2 * kConferenceEntrySize);
  EXPECT_EQ(ReadAll(dir / "Usenet.BBS").size(), 0u);

  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "new@address");
  EXPECT_EQ(r.loaded, 2u);
  EXPECT_EQ(r.notice, "");
  const BbsTable boards = reg.Snapshot();
  const BbsEntry* q = boards.Find(1);
  EXPECT_EQ(q->UserName.View(), "John Doe");
  EXPECT_EQ(q->ControlInfo.View(), "info");
  EXPECT_EQ(q->Archiver.View(), "ZIP");
  EXPECT_EQ(q->conferences.Find(0)->ArchiveOption, 4);
  EXPECT_TRUE(q->conferences.Find(3)->MailArea);
  EXPECT_EQ(q->conferences.Find(3)->ArchiveOption, 1);
  const BbsEntry* s = boards.FindById("Usenet");
  EXPECT_EQ(s->UserName.View(), "new@address");
  EXPECT_EQ(s->MessageCounter, 0);

  EXPECT_TRUE(reg.Save(dir.path()).ok());
  EXPECT_EQ(ReadAll(dir / "MYBBS.BBS")[75], 4);  // saved back as Expire
}

TEST(RegistryTest, MissingConferenceFileIsToldAndTheBbsStaysEmpty) {
  TempDir dir;
  {
    Registry reg;
    BbsEntry q;
    q.BbsNumber = 1;
    q.Kind = "QWK";
    q.BbsId = "GONE";
    q.conferences.Add(1, "x", false, false, 4);
    reg.Write([&](BbsTable& boards) { boards.Insert(q); });
    EXPECT_TRUE(reg.Save(dir.path()).ok());
  }
  std::filesystem::remove(dir / "GONE.BBS");
  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "");
  EXPECT_EQ(r.loaded, 1u);
  EXPECT_NE(r.notice.find("GONE.BBS"), std::string::npos);
  EXPECT_EQ(reg.Snapshot().Find(1)->conferences.size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "GONE.BBS"));
}

TEST(RegistryTest, NoRegistryFileIsAnEmptyRegistry) {
  TempDir dir;
  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "");
  EXPECT_EQ(r.loaded, 0u);
  EXPECT_EQ(r.notice, "");
  EXPECT_TRUE(reg.Snapshot().empty());
}

// Writes BBSCFG.DAT from the records given, as another program might have.
void WriteRegistryFile(const std::filesystem::path& dir, const std::vector<BbsEntry>& boards) {
  std::string bytes;
  for (const BbsEntry& b : boards) {
    std::array<std::uint8_t, kBbsEntrySize> r;
    b.Encode(r);
    bytes.append(r.begin(), r.end());
  }
  WriteAll(dir / "BBSCFG.DAT", bytes);
}

BbsEntry Board(std::int32_t number, std::string_view id) {
  BbsEntry b;
  b.BbsNumber = number;
  b.Kind = kKindQwk;
  b.BbsId = id;
  return b;
}

// A BbsId from BBSCFG.DAT named the conference file unchecked: a 0 byte cut
// the name so that the file was the directory itself and the program ended;
// "../x" or "/tmp/x" made the shut-down write x.BBS outside the data
// directory.
TEST(RegistryTest, BbsIdsThatCannotNameAFileAreCleanedOrRefused) {
  struct Case {
    const char* name;
    std::string stored;
    std::string loaded;  // empty: the record is left out
    std::string notice;  // a part of the notice; empty: none
  };
  const Case cases[] = {
      {"plain", "MYBBS", "MYBBS", ""},
      {"zero byte", std::string("A\0B", 3), "A_B", "is read as \"A_B\""},
      {"parent", "../x", ".._x", "is read as \".._x\""},
      {"absolute", "/tmp/x", "_tmp_x", "is read as \"_tmp_x\""},
      {"colon and backslash", "C:\\BBS", "C__BBS", "is read as \"C__BBS\""},
      {"empty", "", "", "has no BBS ID"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteRegistryFile(dir.path(), {Board(1, c.stored)});
    Registry reg;
    const RegistryLoad r = reg.Load(dir.path(), "");
    const BbsTable boards = reg.Snapshot();
    if (c.loaded.empty()) {
      EXPECT_TRUE(boards.empty()) << c.name;
    } else {
      ASSERT_EQ(boards.size(), 1u) << c.name;
      EXPECT_EQ(boards.Find(1)->BbsId.View(), c.loaded) << c.name;
    }
    if (c.notice.empty()) {
      EXPECT_EQ(r.notice.find("BBSCFG.DAT record"), std::string::npos) << c.name << r.notice;
    } else {
      EXPECT_NE(r.notice.find("BBSCFG.DAT record 1"), std::string::npos) << c.name << r.notice;
      EXPECT_NE(r.notice.find(c.notice), std::string::npos) << c.name << r.notice;
    }
    // The shut-down save writes inside the data directory only.
    EXPECT_TRUE(reg.Save(dir.path()).ok());
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      written.insert(e.path().filename().string());
    std::set<std::string> expected{"BBSCFG.DAT"};
    if (!c.loaded.empty()) expected.insert(c.loaded + ".BBS");
    EXPECT_EQ(written, expected) << c.name;
  }
}

// A BBSCFG.DAT at 0 bytes (or short) hid every board without a word, and a
// conference file cut short lost conferences silently; the next save then
// wrote the loss over the files. Each damaged file is now told, naming the
// file and what is wrong, kept aside as .BAD, and its whole records are
// read.
TEST(RegistryTest, DamagedFilesAreToldKeptAsideAndTheirWholeRecordsRead) {
  const auto cut = [](const std::filesystem::path& file, std::uintmax_t size) {
    std::filesystem::resize_file(file, size);
  };
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    BoardsInUse in_use;               // the boards of the messages
    std::vector<std::string> notice;  // pieces of the notice; none: no notice
    std::vector<std::string> kept;    // files whose damaged bytes go to <stem>.BAD
    std::size_t boards;               // boards read
    std::size_t alpha_conferences;    // conferences of ALPHA read
  };
  const Case cases[] = {
      {"intact",
       [](const std::filesystem::path&) {},
       {{1, {{0, 3}, {9, 1}}}, {2, {{4, 1}}}},
       {},
       {},
       2,
       4},
      {"BBSCFG.DAT at 0 bytes",
       [&](const std::filesystem::path& d) { cut(d / "BBSCFG.DAT", 0); },
       {},
       {"BBSCFG.DAT is damaged: it lists no board for the conference files ALPHA.BBS, "
        "Usenet.BBS. 0 boards were read. A copy of it was kept as BBSCFG.BAD."},
       {"BBSCFG.DAT"},
       0,
       0},
      {"BBSCFG.DAT short",
       [&](const std::filesystem::path& d) { cut(d / "BBSCFG.DAT", 300); },
       {},
       {"BBSCFG.DAT is damaged: it ends in a partial record of 300 bytes after 0 whole records; "
        "it lists no board for the conference files ALPHA.BBS, Usenet.BBS."},
       {"BBSCFG.DAT"},
       0,
       0},
      {"BBSCFG.DAT one and a half records",
       [&](const std::filesystem::path& d) { cut(d / "BBSCFG.DAT", kBbsEntrySize * 3 / 2); },
       {{1, {{0, 3}}}, {2, {{4, 1}}}},
       {"BBSCFG.DAT is damaged: it ends in a partial record of 256 bytes after 1 whole record; it "
        "lists no board for the conference file Usenet.BBS; it lists no BBS 2, to which 1 message "
        "belongs. 1 board was read."},
       {"BBSCFG.DAT"},
       1,
       4},
      {"BBSCFG.DAT and conference files gone, messages left",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "ALPHA.BBS");
         std::filesystem::remove(d / "Usenet.BBS");
         WriteAll(d / "BBSCFG.DAT", "");
       },
       {{1, {{0, 3}, {5, 2}}}},
       {"BBSCFG.DAT is damaged: it lists no BBS 1, to which 5 messages belong."},
       {"BBSCFG.DAT"},
       0,
       0},
      {"conference file cut inside a record",
       [&](const std::filesystem::path& d) {
         cut(d / "ALPHA.BBS", kConferenceEntrySize * 2 + 100);
       },
       {},
       {"ALPHA.BBS is damaged: it ends in a partial record of 100 bytes after 2 whole records. 2 "
        "conferences were read. A copy of it was kept as ALPHA.BAD."},
       {"ALPHA.BBS"},
       2,
       2},
      {"conference file cut between records",
       [&](const std::filesystem::path& d) { cut(d / "ALPHA.BBS", kConferenceEntrySize * 2); },
       {{1, {{0, 3}, {1, 1}, {5, 2}, {9, 1}}}},
       {"ALPHA.BBS is damaged: it lists no conference after 1, but 3 messages of ALPHA are in "
        "conferences 5, 9 (the file was cut short). 2 conferences were read."},
       {"ALPHA.BBS"},
       2,
       2},
      {"conference file at 0 bytes",
       [&](const std::filesystem::path& d) { cut(d / "ALPHA.BBS", 0); },
       {{1, {{0, 1}}}},
       {"ALPHA.BBS is damaged: it lists no conference, but 1 message of ALPHA is in conference 0"},
       {"ALPHA.BBS"},
       2,
       0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    {
      Registry reg;
      BbsEntry alpha = Board(1, "ALPHA");
      for (std::int32_t n : {0, 1, 5, 9}) alpha.conferences.Add(n, "Area", false, false, 4);
      BbsEntry soup = Board(2, kSoupBbsId);
      soup.Kind = kKindSoup;
      soup.conferences.Add(4, "news.group", false, true, 4);
      reg.Write([&](BbsTable& boards) {
        boards.Insert(alpha);
        boards.Insert(soup);
      });
      EXPECT_TRUE(reg.Save(dir.path()).ok());
    }
    c.damage(dir.path());
    std::map<std::string, std::string> damaged;
    for (const std::string& f : c.kept) damaged[f] = testing::ReadText(dir / f);

    Registry reg;
    const RegistryLoad r = reg.Load(dir.path(), "", c.in_use);
    if (c.notice.empty()) {
      EXPECT_EQ(r.notice, "") << c.name;
    }
    for (const std::string& piece : c.notice)
      EXPECT_NE(r.notice.find(piece), std::string::npos) << c.name << ": " << r.notice;
    EXPECT_EQ(r.damaged, c.kept) << c.name;
    const BbsTable boards = reg.Snapshot();
    EXPECT_EQ(boards.size(), c.boards) << c.name;
    const BbsEntry* alpha = boards.Find(1);
    EXPECT_EQ(alpha != nullptr ? alpha->conferences.size() : 0u, c.alpha_conferences) << c.name;

    // The shut-down save writes what was read; the copies keep what was not.
    EXPECT_TRUE(reg.Save(dir.path()).ok());
    std::set<std::string> copies;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
      if (f.path().extension() == ".BAD") copies.insert(f.path().filename().string());
    std::set<std::string> expected;
    for (const std::string& f : c.kept) {
      const std::string copy = std::filesystem::path(f).replace_extension(".BAD").string();
      expected.insert(copy);
      EXPECT_EQ(testing::ReadText(dir / copy), damaged.at(f)) << c.name;
    }
    EXPECT_EQ(copies, expected) << c.name;
  }
}

TEST(FileSafeBbsIdTest, MakesEverySeparatorAndZeroByteAnUnderscore) {
  EXPECT_EQ(FileSafeBbsId(std::string("a:b\\c/d\0e", 9)), "a_b_c_d_e");
  EXPECT_EQ(FileSafeBbsId("Usenet"), "Usenet");
}

// A BBSCFG.DAT that exists but cannot be read left an empty registry, which
// the next save wrote over the file: every board gone. Loading now takes the
// fatal path and leaves the files as they were; so does a conference file
// that exists but cannot be read. Each file is made writable but not
// readable; the load runs in a child, as an ordinary user when the tests run
// as the superuser (who could read it anyway).
TEST(RegistryDeathTest, AFileThatCannotBeReadEndsTheProgramUntouched) {
  struct Case {
    const char* name;
    const char* unreadable;
  };
  const Case cases[] = {{"registry", "BBSCFG.DAT"}, {"conference file", "MYBBS.BBS"}};
  for (const Case& c : cases) {
    TempDir dir;
    {
      Registry reg;
      BbsEntry b = Board(1, "MYBBS");
      b.conferences.Add(1, "Chat", false, false, 4);
      reg.Write([&](BbsTable& boards) { boards.Insert(b); });
      EXPECT_TRUE(reg.Save(dir.path()).ok());
    }
    const std::filesystem::path file = dir / c.unreadable;
    const std::vector<unsigned char> before = ReadAll(file);
    ASSERT_EQ(::chmod(file.c_str(), 0222), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const auto load = [&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
      SetErrorLogDirectory(dir.path());
      Registry reg;
      (void)reg.Load(dir.path(), "");
      EXPECT_TRUE(reg.Save(dir.path()).ok());  // what the shut-down would do
      std::_Exit(0);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(1), c.unreadable) << c.name;
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(ReadAll(file), before) << c.name;
    EXPECT_EQ(ReadAll(dir / "BBSCFG.DAT").size(), kBbsEntrySize) << c.name;
  }
}

// Import workers insert boards while the window thread loops over them; an
// insert that moved the table under such a loop made it read freed memory.
// Here the insert comes in the middle of a loop under Read: it waits for the
// loop to end. A loop over a Snapshot is not held up at all.
TEST(RegistryThreaded, AnInsertWaitsForAReaderLoopingOverTheBoards) {
  Registry reg;
  reg.Write([](BbsTable& boards) { boards.Insert(Board(1, "FIRST")); });
  testing::Signal insert_waits;
  RegistryHooks hooks;
  hooks.write_waits = [&] { insert_waits.Raise(); };
  reg.SetHooksForTesting(std::move(hooks));
  std::thread importer;
  std::vector<std::string> seen;
  reg.Read([&](const BbsTable& boards) {
    for (const auto& b : boards.entries()) {
      if (!importer.joinable()) {
        importer =
            std::thread([&] { reg.Write([](BbsTable& t) { t.Insert(Board(2, "SECOND")); }); });
        insert_waits.Wait();
      }
      seen.push_back(b->BbsId.Str());
    }
  });
  importer.join();
  EXPECT_EQ(seen, std::vector<std::string>{"FIRST"});

  const BbsTable copy = reg.Snapshot();
  seen.clear();
  for (const auto& b : copy.entries()) {
    std::thread([&] { reg.Write([](BbsTable& t) { t.Insert(Board(3, "THIRD")); }); }).join();
    seen.push_back(b->BbsId.Str());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(reg.Snapshot().size(), 3u);
}

}  // namespace
}  // namespace qp
