#include "msgbase/registry.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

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
  for (std::size_t i = 317; i < kBbsEntrySize; ++i) ASSERT_EQ(r[i], 0) << i;

  const BbsEntry back = BbsEntry::Decode(r);
  EXPECT_EQ(back.BbsNumber, b.BbsNumber);
  EXPECT_EQ(back.Archiver.View(), "ZIP");
  EXPECT_TRUE(back.BinaryReplies && back.AutoQuote);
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

TEST(RegistryTest, NumbersAndIdentifiers) {
  Registry reg;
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
    reg.Insert(q);
    reg.Insert(s);
    reg.Save(dir.path());
  }
  EXPECT_EQ(ReadAll(dir / "BBSCFG.DAT").size(), 2 * kBbsEntrySize);
  EXPECT_EQ(ReadAll(dir / "MYBBS.BBS").size(), 2 * kConferenceEntrySize);
  EXPECT_EQ(ReadAll(dir / "Usenet.BBS").size(), 0u);

  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "new@address");
  EXPECT_EQ(r.loaded, 2u);
  EXPECT_EQ(r.notice, "");
  BbsEntry* q = reg.Find(1);
  EXPECT_EQ(q->UserName.View(), "John Doe");
  EXPECT_EQ(q->ControlInfo.View(), "info");
  EXPECT_EQ(q->Archiver.View(), "ZIP");
  EXPECT_EQ(q->conferences.Find(0)->ArchiveOption, 4);
  EXPECT_TRUE(q->conferences.Find(3)->MailArea);
  EXPECT_EQ(q->conferences.Find(3)->ArchiveOption, 1);
  BbsEntry* s = reg.FindById("Usenet");
  EXPECT_EQ(s->UserName.View(), "new@address");
  EXPECT_EQ(s->MessageCounter, 0);

  reg.Save(dir.path());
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
    reg.Insert(q);
    reg.Save(dir.path());
  }
  std::filesystem::remove(dir / "GONE.BBS");
  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "");
  EXPECT_EQ(r.loaded, 1u);
  EXPECT_NE(r.notice.find("GONE.BBS"), std::string::npos);
  EXPECT_EQ(reg.Find(1)->conferences.size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "GONE.BBS"));
}

TEST(RegistryTest, NoRegistryFileIsAnEmptyRegistry) {
  TempDir dir;
  Registry reg;
  const RegistryLoad r = reg.Load(dir.path(), "");
  EXPECT_EQ(r.loaded, 0u);
  EXPECT_EQ(r.notice, "");
  EXPECT_EQ(reg.size(), 0u);
}

}  // namespace
}  // namespace qp
