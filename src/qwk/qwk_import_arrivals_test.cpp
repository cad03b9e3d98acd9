// What a QWK import stores when messages come again (a packet imported
// twice, packets that overlap, a packet that holds a message twice) and
// what its summary tells the user.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "msgbase/purge.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_import.h"
#include "testing/faulty_disk.h"
#include "testing/qwk_test_world.h"
#include "tools/packet_maker.h"
#include "util/file_ops.h"

namespace qp {
namespace {

namespace fs = std::filesystem;
using testing::QwkWorld;

MadeMessage Msg(std::int32_t conference, std::int32_t number, std::string to = "ALL") {
  MadeMessage m;
  m.conference = conference;
  m.number = number;
  m.to = std::move(to);
  m.subject = "Subject " + std::to_string(number);
  m.lines = {"Text of message " + std::to_string(number)};
  return m;
}

PacketPlan PlanOf(std::vector<MadeMessage> messages) {
  PacketPlan plan;
  plan.conferences = {{0, "Main Board"}, {1, "Local Chat"}, {7, "Programming"}};
  plan.messages = std::move(messages);
  return plan;
}

// How often each message (conference, number, subject) is in the list and
// not deleted.
using Held = std::map<std::tuple<std::int32_t, std::int32_t, std::string>, int>;
Held HeldMessages(const MessageList& list) {
  Held held;
  list.ForEach([&](std::size_t, const MessageEntry& e) {
    if (!e.IsDeleted()) ++held[{e.ConferenceNumber, e.MessageNumber, e.Subject.Str()}];
  });
  return held;
}

int MoreThanOnce(const Held& held) {
  int n = 0;
  for (const auto& [key, count] : held) n += count > 1;
  return n;
}

TEST(QwkArrivals, ImportingAPacketAgainStoresNothingAndSaysSo) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "in the same run");
    QwkWorld w;
    const PacketPlan plan = PlanOf({Msg(0, 1), Msg(1, 2), Msg(7, 3)});
    ImportGate gate;
    ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
    ASSERT_TRUE(QwkImporter(w.Services()).ImportOneQwkPacket(gate, w.in / "MYBBS.QWK").ok());

    // The next start knows the messages from the index it loads.
    MessageBase again(w.data.path());
    MessageList loaded;
    if (restart) (void)again.LoadIndex(loaded);
    MessageBase& base = restart ? again : w.base;
    MessageList& list = restart ? loaded : w.list;
    QwkServices s = w.Services();
    QwkImporter importer(QwkServices{s.data_dir, s.registry, base, list, s.archivers, s.runner,
                                     s.notifier, s.filter, s.tmp_dir});
    ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
    ASSERT_TRUE(importer.ImportOneQwkPacket(gate, w.in / "MYBBS.QWK").ok());

    EXPECT_EQ(list.Count(), 3u);
    EXPECT_FALSE(fs::exists(w.in / "MYBBS.QWK"));  // imported: nothing in it was new
    const std::vector<ImportSummary> told = w.notifier.summaries();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(SummaryLine(told[0]), "MYBBS.QWK: 3 messages stored");
    EXPECT_EQ(told[1].stored, 0);
    EXPECT_EQ(told[1].duplicates, 3);
    EXPECT_EQ(SummaryLine(told[1]), "MYBBS.QWK: all 3 messages were already in the base");
  }
}

TEST(QwkArrivals, OverlappingPacketsStoreOnlyTheNewMessages) {
  QwkWorld w;
  QwkImporter importer(w.Services());
  ASSERT_TRUE(MakeQwkPacket(PlanOf({Msg(0, 1), Msg(0, 2), Msg(0, 3), Msg(0, 4), Msg(0, 5)}),
                            w.in / "A.QWK", w.runner)
                  .ok());
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "A.QWK").ok());

  // The next packet repeats 4 and 5; 5 comes with another subject, and a
  // message numbered 4 comes in another conference: both are other messages.
  MadeMessage changed = Msg(0, 5);
  changed.subject = "Subject 5, corrected";
  ASSERT_TRUE(MakeQwkPacket(PlanOf({Msg(0, 4), changed, Msg(0, 6), Msg(0, 7), Msg(1, 4)}),
                            w.in / "B.QWK", w.runner)
                  .ok());
  ImportSummary summary;
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "B.QWK", &summary).ok());
  EXPECT_EQ(summary.stored, 4);
  EXPECT_EQ(summary.duplicates, 1);
  EXPECT_EQ(SummaryLine(summary), "B.QWK: 4 messages stored, 1 duplicate skipped");
  const Held held = HeldMessages(w.list);
  EXPECT_EQ(held.size(), 9u);
  EXPECT_EQ(MoreThanOnce(held), 0);
  EXPECT_EQ(held.count({0, 5, "Subject 5, corrected"}), 1u);
  EXPECT_EQ(held.count({1, 4, "Subject 4"}), 1u);
}

TEST(QwkArrivals, AMessageThePacketHoldsTwiceIsStoredOnce) {
  // Read in the order of MESSAGES.DAT, stored 512 at a time on another
  // thread: the second copies come in the same batch as their first, right
  // after a batch boundary (the first perhaps still being stored), and two
  // batches later (the first long stored).
  PacketPlan plan = SyntheticPacket("MYBBS", 3, 1100, 2);
  plan.index = IndexStyle::kNone;
  const MadeMessage early = plan.messages[3], boundary = plan.messages[510],
                    last = plan.messages[1099];
  plan.messages.insert(plan.messages.begin() + 513, boundary);
  plan.messages.push_back(last);
  plan.messages.push_back(early);
  QwkWorld w;
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ImportSummary summary;
  ASSERT_TRUE(QwkImporter(w.Services()).ImportQwkPacket(w.in / "MYBBS.QWK", &summary).ok());
  EXPECT_EQ(summary.stored, 1100);
  EXPECT_EQ(summary.duplicates, 3);
  EXPECT_EQ(w.list.Count(), 1100u);
  EXPECT_EQ(MoreThanOnce(HeldMessages(w.list)), 0);
}

TEST(QwkArrivals, AMessageThePurgeRemovedMayComeAgain) {
  QwkWorld w;
  const PacketPlan plan = PlanOf({Msg(0, 1), Msg(0, 2), Msg(0, 3)});
  QwkImporter importer(w.Services());
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "MYBBS.QWK").ok());
  w.list.At(1)->SetDeleted(true);  // the user deleted message 2
  // Still in the base until the purge: not stored again.
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ImportSummary summary;
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "MYBBS.QWK", &summary).ok());
  EXPECT_EQ(summary.duplicates, 3);

  PurgeThread purge(w.base, w.list);
  EXPECT_EQ(purge.PurgeOnce(), 1u);
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "MYBBS.QWK", &summary).ok());
  EXPECT_EQ(summary.stored, 1);
  EXPECT_EQ(summary.duplicates, 2);
  EXPECT_EQ(HeldMessages(w.list),
            (Held{{{0, 1, "Subject 1"}, 1}, {{0, 2, "Subject 2"}, 1}, {{0, 3, "Subject 3"}, 1}}));
}

TEST(QwkArrivals, WhatAFullDiskKeptOutIsStoredByTheNextPacketThatBringsIt) {
  // The same messages in two packets (a board that sends them again). The
  // disk fills at each step of the first packet's import in turn; the
  // second, on a disk with room, then stores every message the first did
  // not, and none twice: a store that failed left nothing behind that
  // would pass for a message of the base.
  testing::TempDir made;
  PacketPlan plan = SyntheticPacket("MYBBS", 2, 600, 2);
  PosixSessionRunner runner;
  ASSERT_TRUE(MakeQwkPacket(plan, made / "A.QWK", runner).ok());
  int fail_at = 1;
  int partly = 0;  // runs whose first import stored some of the messages
  for (;; ++fail_at) {
    SCOPED_TRACE("the disk is full from change " + std::to_string(fail_at));
    QwkWorld w;
    fs::copy_file(made / "A.QWK", w.in / "A.QWK");
    fs::copy_file(made / "A.QWK", w.data / "B.QWK");
    QwkImporter importer(w.Services());
    testing::FailingOps full(fail_at, ENOSPC);
    ImportSummary first;
    bool imported = false;
    {
      ScopedFileOps use(full);
      imported = importer.ImportQwkPacket(w.in / "A.QWK", &first).ok();
    }
    if (!full.failed()) {
      EXPECT_TRUE(imported);
      break;
    }
    ImportSummary second;
    auto r = importer.ImportQwkPacket(w.data / "B.QWK", &second);
    ASSERT_TRUE(r.ok()) << r.status().message();
    const Held held = HeldMessages(w.list);
    EXPECT_EQ(held.size(), 600u);
    EXPECT_EQ(MoreThanOnce(held), 0);
    EXPECT_EQ(second.stored + second.duplicates, 600);
    EXPECT_EQ(first.stored, second.duplicates);
    partly += first.stored > 0 && first.stored < 600;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(fail_at, 10);  // the loop went through the whole import
  EXPECT_GT(partly, 0);
}

TEST(QwkArrivals, TheSummaryCountsByConferenceThePersonalTheFilteredAndTheDuplicates) {
  QwkWorld w;
  w.filters.Add(FilterKind::kSender, "spam");
  QwkServices services = w.Services();
  services.email_address = "john@example.org";
  QwkImporter importer(services);
  ImportGate gate;
  // Message 6 arrived before.
  ASSERT_TRUE(MakeQwkPacket(PlanOf({Msg(0, 6)}), w.in / "EARLIER.QWK", w.runner).ok());
  ASSERT_TRUE(importer.ImportOneQwkPacket(gate, w.in / "EARLIER.QWK").ok());

  MadeMessage spam = Msg(0, 3);
  spam.from = "Big Spammer";
  const PacketPlan plan = PlanOf({
      Msg(0, 1, "JOHN DOE"),          // the board's UserName: to the user
      Msg(0, 2),                      //
      spam,                           // filtered out
      Msg(7, 4, "john@example.org"),  // the e-mail address: to the user
      Msg(7, 5),                      //
      Msg(7, 5),                      // the packet holds it twice
      Msg(0, 6),                      // the base holds it
  });
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ASSERT_TRUE(importer.ImportOneQwkPacket(gate, w.in / "MYBBS.QWK").ok());

  const std::vector<ImportSummary> told = w.notifier.summaries();
  ASSERT_EQ(told.size(), 2u);
  ImportSummary expected;
  expected.packet = "MYBBS.QWK";
  expected.board = "QuillPost Test BBS";
  expected.bbs_number = 1;
  expected.stored = 4;
  expected.to_user = 2;
  expected.filtered = 1;
  expected.duplicates = 2;
  expected.conferences = {{0, "Main Board", 2, 1}, {7, "Programming", 2, 1}};
  EXPECT_EQ(told[1], expected);
  EXPECT_EQ(SummaryLine(told[1]),
            "MYBBS.QWK: 4 messages stored (2 to you), 1 filtered out, 2 duplicates skipped");
  // The filtered message is in the base, marked deleted, and counts as
  // stored when it comes again.
  EXPECT_EQ(w.list.Count(), 6u);
}

TEST(QwkArrivals, ThePacketsOutcomeIsInItsSummaryTable) {
  struct Case {
    const char* name;
    std::function<void(QwkWorld&)> prepare;  // puts in/MYBBS.QWK there, or not
    bool kept_bad;
    bool left_in_place;
    std::int32_t stored;
    const char* line_start;
  };
  const auto good = [](QwkWorld& w) {
    ASSERT_TRUE(
        MakeQwkPacket(PlanOf({Msg(0, 1), Msg(0, 2), Msg(0, 3)}), w.in / "MYBBS.QWK", w.runner)
            .ok());
  };
  const Case cases[] = {
      {"an index record past the end",
       [](QwkWorld& w) {
         const fs::path parts = w.data / "parts";
         fs::create_directory(parts);
         auto files = WritePacketFiles(PlanOf({Msg(0, 1), Msg(0, 2), Msg(0, 3)}), parts);
         std::string ndx = testing::ReadText(parts / "000.NDX");
         std::uint8_t far[4];
         IntegerToMbf(5000, far);
         ndx.replace(5, 4, std::string(far, far + 4));
         testing::WriteAll(parts / "000.NDX", ndx);
         CommandWords zip{"zip", {"-q", "-j", "-X", (w.in / "MYBBS.QWK").string()}};
         for (const auto& f : files) zip.args.push_back(f.string());
         ASSERT_TRUE(RunProgram(w.runner, "Compress", zip, w.data.path(), nullptr).ok());
       },
       true, false, 2,
       "MYBBS.QWK: 2 messages stored; kept as MYBBS.QWK.BAD: 000.NDX record 2 points to block "
       "5000, outside the messages of MESSAGES.DAT"},
      {"no archive at all",
       [](QwkWorld& w) { testing::WriteAll(w.in / "MYBBS.QWK", "not a zip file"); }, true, false, 0,
       "MYBBS.QWK: kept as MYBBS.QWK.BAD: the archiver ended with code "},
      {"no archiver to run",
       [&](QwkWorld& w) {
         good(w);
         w.archivers =
             ParseArchivers("ZIP\n0\nPK\\x03\\x04\nno-such-unpacker-qp %a %f\nzip %a %f\n").table;
       },
       false, true, 0, "MYBBS.QWK: not imported: no-such-unpacker-qp does not appear"},
      {"no such packet", [](QwkWorld&) {}, false, true, 0,
       "MYBBS.QWK: not imported: it does not exist"},
      {"imported", good, false, false, 3, "MYBBS.QWK: 3 messages stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QwkWorld w;
    c.prepare(w);
    ImportSummary summary;
    (void)QwkImporter(w.Services()).ImportQwkPacket(w.in / "MYBBS.QWK", &summary);
    EXPECT_EQ(summary.packet, "MYBBS.QWK");
    EXPECT_EQ(summary.kept_bad, c.kept_bad);
    EXPECT_EQ(summary.kept_as, c.kept_bad ? "MYBBS.QWK.BAD" : "");
    EXPECT_EQ(summary.left_in_place, c.left_in_place);
    EXPECT_EQ(summary.stored, c.stored);
    const std::string line = SummaryLine(summary);
    EXPECT_EQ(line.rfind(c.line_start, 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(fs::exists(w.in / "MYBBS.QWK.BAD"), c.kept_bad);
  }
}

TEST(QwkArrivals, AnImportOfAllPacketsTellsEachPacketsSummary) {
  QwkWorld w;
  ASSERT_TRUE(MakeQwkPacket(PlanOf({Msg(0, 1)}), w.in / "A.QWK", w.runner).ok());
  testing::WriteAll(w.in / "B.QWK", "broken");
  ASSERT_TRUE(MakeQwkPacket(PlanOf({Msg(0, 1), Msg(0, 2)}), w.in / "C.QWK", w.runner).ok());
  ImportGate gate;
  EXPECT_EQ(QwkImporter(w.Services()).ImportAllQwkPackets(gate, w.in), 2);
  std::vector<std::string> lines;
  for (const ImportSummary& s : w.notifier.summaries()) lines.push_back(SummaryLine(s));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "A.QWK: 1 message stored");
  EXPECT_EQ(lines[1].rfind("B.QWK: kept as B.QWK.BAD: the archiver ended with code", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[2], "C.QWK: 1 message stored, 1 duplicate skipped");
}

}  // namespace
}  // namespace qp
