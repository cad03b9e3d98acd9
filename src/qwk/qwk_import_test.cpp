/*
 * Exercises packet import end to end: a test builds a PacketPlan, has it written and zipped into
 * the `in` directory of a fresh QwkWorld, runs QwkImporter on the file, then looks at the
 * registry, the message list, the stored texts, the notifier and what is left on disk. Message and
 * text assertions read through Entries and TextOf, while ThreeConferences supplies the plan that
 * several tests vary. Damaged packets take a longer way, as loose files that are altered and then
 * packed by Zip. Further tests cover the work directory, the packet name pattern and two threading
 * rules: imports sharing a gate do not overlap, and storing runs beside reading without changing
 * the order.
 */
#include "qwk/qwk_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "qwk/qwk_format.h"
#include "qwk/work_dir.h"
#include "testing/qwk_test_world.h"
#include "tools/packet_maker.h"
#include "util/cp437.h"

namespace qp {
namespace {

using testing::QwkWorld;

// Slots for which At gives null are skipped, so the result can be shorter than Count() and its
// indexes need not match the list's. Tests that care about position assert the size first.
std::vector<EntryPtr> Entries(const MessageList& list) {
  std::vector<EntryPtr> out;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (auto e = list.At(i)) out.push_back(e);
  }
  return out;
}

TextLines TextOf(MessageBase& base, const MessageEntry& e) {
  TextLines lines;
  // ASSERT macros need a function returning void, so a failed read is recorded here without ending
  // the test, and the caller gets whatever the lines hold by then.
  EXPECT_TRUE(base.ReadMessageText(e, lines));
  return lines;
}

// The subject is derived from the number, so message 9 gets "Subject 9" and a test can recognise
// it. The sender is left at the default of MadeMessage; tests that need another one set it
// afterwards.
MadeMessage Msg(std::int32_t conference, std::int32_t number, std::vector<std::string> lines,
                std::string to = "ALL") {
  MadeMessage m;
  m.conference = conference;
  m.number = number;
  m.to = std::move(to);
  m.subject = "Subject " + std::to_string(number);
  m.lines = std::move(lines);
  return m;
}

PacketPlan ThreeConferences() {
  PacketPlan plan;
  plan.conferences = {{0, "Main Board"}, {1, "Local Chat"}, {7, "Programming"}};
  // The three texts cover different shapes: a single line, an empty line in the middle, and a line
  // longer than one 128-byte block. The tests rely on this order when they index the entries.
  plan.messages = {Msg(0, 101, {"First message"}), Msg(1, 55, {"Chat", "", "more"}),
                   Msg(7, 9, {std::string(200, 'x'), "tail"})};
  // The status byte '*' marks a message as private and already read, which the first test checks
  // through IsPrivate and a ReadDate that is not zero.
  plan.messages[1].status = '*';
  plan.door_id = "CONTROLNAME = QMAIL\r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n";
  return plan;
}

// Zips files as they stand (for packets damaged after writing).
void Zip(QwkWorld& w, const std::vector<std::filesystem::path>& files,
         const std::filesystem::path& packet) {
  // With -j the paths are dropped, so the members sit at the top of the archive under their bare
  // names, as in a real packet. -X leaves out extra file attributes and -q keeps zip silent.
  CommandWords zip{"zip", {"-q", "-j", "-X", packet.string()}};
  for (const auto& f : files) zip.args.push_back(f.string());
  auto r = RunProgram(w.runner, "Compress", zip, w.data.path(), nullptr);
  // A failed ASSERT returns from Zip alone; the calling test carries on and then fails on the
  // missing or unusable packet.
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value(), 0);
}

TEST(QwkImport, NewBoardWithItsMessages) {
  QwkWorld w;
  const PacketPlan plan = ThreeConferences();
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_TRUE(r->new_board);
  // The flag tells which way the messages were found: false when the conference index files led to
  // them, true when MESSAGES.DAT had to be read header by header.
  EXPECT_FALSE(r->walked);
  EXPECT_EQ(r->stored, 3);

  // The board pointer refers into this table, so the snapshot is held in a local for as long as
  // the pointer is used.
  const BbsTable boards = w.registry.Snapshot();
  const BbsEntry* board = boards.FindById("MYBBS");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->BbsNumber, 1);
  EXPECT_EQ(board->Kind.View(), "QWK");
  EXPECT_EQ(board->UserName.View(), "JOHN DOE");
  EXPECT_EQ(board->ControlInfo.View(), "Sysop Name");
  EXPECT_EQ(board->ControlName.View(), "QMAIL");
  EXPECT_EQ(board->AddCommand.View(), "ADD");
  EXPECT_EQ(board->DropCommand.View(), "DROP");
  EXPECT_EQ(board->Archiver.View(), "ZIP");
  EXPECT_EQ(board->conferences.Name(7), "Programming");
  // A new board is written at once.
  EXPECT_TRUE(std::filesystem::exists(w.data / kRegistryFile));
  EXPECT_TRUE(std::filesystem::exists(w.data / "MYBBS.BBS"));

  const auto entries = Entries(w.list);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]->MessageNumber, 101);
  EXPECT_EQ(entries[1]->ConferenceNumber, 1);
  EXPECT_TRUE(entries[1]->IsPrivate());
  EXPECT_NE(entries[1]->ReadDate, 0u);
  EXPECT_EQ(entries[2]->Subject.View(), "Subject 9");
  EXPECT_EQ(entries[2]->Date, PackDate({2024, 1, 15, 10, 30, 0}));
  // The padding of the last block comes back as a line of its own. Each line takes its length plus
  // one byte for the line end: 5 + 1 + 5 = 11 bytes, which leaves 128 - 11 = 117 spaces. The next
  // message takes 201 + 5 = 206 bytes in two blocks, leaving 256 - 206 = 50.
  EXPECT_EQ(TextOf(w.base, *entries[1]), (TextLines{"Chat", "", "more", std::string(117, ' ')}));
  EXPECT_EQ(TextOf(w.base, *entries[2]),
            (TextLines{std::string(200, 'x'), "tail", std::string(50, ' ')}));

  // A packet that was imported without fault is removed from the incoming directory; the failing
  // cases further down check the opposite.
  EXPECT_FALSE(std::filesystem::exists(w.in / "MYBBS.QWK"));
  EXPECT_TRUE(w.Leftovers().empty());
  EXPECT_TRUE(w.notifier.errors().empty());
  EXPECT_EQ(w.notifier.percents().back(), 100);
}

TEST(QwkImport, LowerCaseMemberNamesAndUnixLineEnds) {
  QwkWorld w;
  PacketPlan plan = ThreeConferences();
  plan.lower_case_names = true;
  plan.lf_only = true;
  // The last line has no line end at all, so the RESET check below also covers a final line that
  // stops at the end of the file.
  plan.door_id = "CONTROLNAME = QMAIL\nCONTROLTYPE = RESET";
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "mybbs.qwk", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "mybbs.qwk");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->stored, 3);
  EXPECT_FALSE(r->walked);
  const BbsTable boards = w.registry.Snapshot();
  const BbsEntry* board = boards.FindById("MYBBS");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->UserName.View(), "JOHN DOE");  // no CR left on the line
  EXPECT_EQ(board->ResetCommand.View(), "RESET");
  EXPECT_EQ(board->conferences.Name(1), "Local Chat");
}

TEST(QwkImport, SeveralHundredConferences) {
  QwkWorld w;
  const PacketPlan plan = SyntheticPacket("BIGBBS", 400, 1200, 3);
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "BIGBBS.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "BIGBBS.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->stored, 1200);
  const BbsTable boards = w.registry.Snapshot();
  const BbsEntry* board = boards.FindById("BIGBBS");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->conferences.size(), 400u);
  EXPECT_EQ(board->conferences.Name(399), "Conference number 399");
  std::vector<int> per_conference(400);
  // at() throws for a conference number of 400 or more, so a wrongly read number ends the test
  // instead of writing outside the vector. 1200 messages over 400 conferences make 3 in each.
  for (const auto& e : Entries(w.list)) ++per_conference.at(e->ConferenceNumber);
  for (int c = 0; c < 400; ++c) ASSERT_EQ(per_conference[c], 3) << c;
}

// The demo data: every name and subject fits its header field whole, and
// the code page 437 box characters arrive as they were written.
TEST(QwkImport, TheDemoPacketArrivesWhole) {
  QwkWorld w;
  const PacketPlan plan = DemoPacket("QUILL");
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "QUILL.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "QUILL.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  const auto entries = Entries(w.list);
  ASSERT_EQ(entries.size(), plan.messages.size());
  for (const MadeMessage& m : plan.messages) {
    const auto e = std::find_if(entries.begin(), entries.end(),
                                [&](const auto& x) { return x->MessageNumber == m.number; });
    ASSERT_NE(e, entries.end()) << m.number;
    EXPECT_EQ((*e)->Subject.View(), m.subject);
    EXPECT_EQ((*e)->FromName.View(), m.from);
    EXPECT_EQ((*e)->ToName.View(), m.to);
    EXPECT_EQ(TextOf(w.base, **e).at(0), m.lines.at(0)) << m.number;
  }
}

TEST(QwkImport, FullNamesAndUtf8TextsFromTodaysBoards) {
  QwkWorld w;
  const PacketPlan plan = TodaysBoardPacket("NORTH");
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "NORTH.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "NORTH.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  const auto entries = Entries(w.list);
  ASSERT_EQ(entries.size(), plan.messages.size());
  struct Case {
    std::int32_t number;
    std::string from;
    std::string to;
    bool utf8_text;
  };
  // Header name fields in a QWK message hold 25 characters, so a name of 25 just fits and one of
  // 26 does not. The names expected here are written out and not taken from the plan: the one for
  // message 2 is 64 characters long and stops inside a word.
  const Case cases[] = {
      {1, "Elizabeth Worthington-Fox", "Christopher Montgomery-Lee", false},  // 25 and 26
      {2, "Maximilian Alexander von Hohenzollern-Sigmaringen of the Far Nor", "ALL", true},
      {3, "SYSOP", "ALL", false},       // box drawing stays code page 437
      {4, "Tom Baxter", "ALL", false},  // the quoted "From:" line names another
      // the name line in UTF-8 makes the text UTF-8
      {5, "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m-\xC5\x81ukasie\xC5\x84ska", "ALL", true},
  };
  for (const Case& c : cases) {
    const auto e = std::find_if(entries.begin(), entries.end(),
                                [&](const auto& x) { return x->MessageNumber == c.number; });
    ASSERT_NE(e, entries.end()) << c.number;
    EXPECT_EQ((*e)->FromName.View(), c.from) << c.number;
    EXPECT_EQ((*e)->ToName.View(), c.to) << c.number;
    // Relies on the plan numbering its messages from 1 in order, so that message 5 is found at
    // index 4.
    const MadeMessage& m = plan.messages[static_cast<std::size_t>(c.number - 1)];
    TextLines expected = m.lines;
    // When the plan carries the full names in the text, they arrive as two lines and an empty one
    // ahead of the message, and the import must not strip them.
    if (m.name_lines) expected.insert(expected.begin(), {"To: " + m.to, "From: " + m.from, ""});
    TextLines text = TextOf(w.base, **e);
    // The size is compared first because a text that fills its last block exactly has no padding
    // line, and popping then would lose a real line.
    if (text.size() > expected.size()) text.pop_back();  // the padding of the last block
    EXPECT_EQ(text, expected) << c.number;               // the name lines stay in the text
    std::string all;
    for (const std::string& line : text) all += line;
    EXPECT_EQ(IsUtf8Text(all), c.utf8_text) << c.number;
  }
}

// The block count used to be taken as one more than the blocks read, so a
// message of 2 blocks never ended and ran into the next one.
TEST(QwkImport, TwoAndThreeBlockMessagesEndWhereTheyShould) {
  // Both ways of finding messages are run, since a wrong block count does harm in each: an indexed
  // read would take in the following message, and a walk would also look for the next header in
  // the wrong place.
  for (IndexStyle style : {IndexStyle::kPerConference, IndexStyle::kNone}) {
    QwkWorld w;
    PacketPlan plan;
    plan.index = style;
    plan.messages = {Msg(0, 1, {"two blocks"}), Msg(0, 2, {std::string(150, 'a'), "b"}),
                     Msg(0, 3, {"next"})};
    // Guards the premise of the test. The header takes one block; "two blocks" needs 11 bytes, so
    // one text block and 2 in total, while 151 + 2 = 153 bytes need two text blocks and 3 in
    // total.
    ASSERT_EQ(MessageBlocks(plan.messages[0]).size(), 2 * kQwkBlockSize);
    ASSERT_EQ(MessageBlocks(plan.messages[1]).size(), 3 * kQwkBlockSize);
    ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
    QwkImporter importer(w.Services());
    auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->walked, style == IndexStyle::kNone);
    const auto entries = Entries(w.list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(TextOf(w.base, *entries[0]), (TextLines{"two blocks", std::string(117, ' ')}));
    EXPECT_EQ(TextOf(w.base, *entries[1]),
              (TextLines{std::string(150, 'a'), "b", std::string(103, ' ')}));
    EXPECT_EQ(TextOf(w.base, *entries[2]), (TextLines{"next", std::string(123, ' ')}));
  }
}

// A packet without conference index files used to be deleted with all its
// messages unread; it is walked header by header instead.
TEST(QwkImport, PacketsWithoutConferenceIndexAreWalked) {
  // An index of personal messages alone does not list the whole packet, so it has to lead to a
  // walk just as having no index does.
  for (IndexStyle style : {IndexStyle::kNone, IndexStyle::kPersonalOnly}) {
    QwkWorld w;
    PacketPlan plan = ThreeConferences();
    plan.index = style;
    ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
    QwkImporter importer(w.Services());
    auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_TRUE(r->walked);
    EXPECT_EQ(r->stored, 3);
    EXPECT_EQ(Entries(w.list).size(), 3u);
    EXPECT_EQ(w.notifier.percents().back(), 100);
  }
}

TEST(QwkImport, PersonalIndexCountsInTheTotalOnly) {
  QwkWorld w;
  PacketPlan plan;
  for (int i = 0; i < 10; ++i)
    plan.messages.push_back(Msg(0, i + 1, {"m"}, i < 3 ? "JOHN DOE" : "ALL"));
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->stored, 10);  // not 13: PERSONAL.NDX repeats messages
  // The total counts index records, 10 for the conference and 3 for the personal index, while
  // progress counts messages stored. The last value is therefore 1100 / 13, cut to 84, and 100 is
  // not reached.
  EXPECT_EQ(w.notifier.percents().back(), (10 + 1) * 100 / 13);
}

TEST(QwkImport, KnownBoardGetsItsConferencesRefreshed) {
  QwkWorld w;
  QwkImporter importer(w.Services());
  PacketPlan plan = ThreeConferences();
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "MYBBS.QWK").ok());
  // One conference is renamed and one is added, so both the overwriting of a known name and the
  // growing of the table are checked on the second import.
  plan.conferences[1].second = "Renamed Chat";
  plan.conferences.emplace_back(12, "New Area");
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QW1", w.runner).ok());
  auto r = importer.ImportQwkPacket(w.in / "MYBBS.QW1");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_FALSE(r->new_board);
  EXPECT_EQ(w.registry.Snapshot().size(), 1u);
  EXPECT_EQ(w.registry.Snapshot().FindById("MYBBS")->conferences.Name(1), "Renamed Chat");
  EXPECT_EQ(w.registry.Snapshot().FindById("MYBBS")->conferences.Name(12), "New Area");
  EXPECT_EQ(Entries(w.list).size(), 3u);  // the same messages again: not stored twice
}

TEST(QwkImport, FiltersDeleteMessagesAsTheyArrive) {
  QwkWorld w;
  // The filter words differ from the messages in case and match inside a longer word: "spam" has
  // to catch "Big Spammer" and "buy now" has to catch "BUY NOW".
  w.filters.Add(FilterKind::kSender, "spam");
  w.filters.Add(FilterKind::kText, "buy now");
  PacketPlan plan;
  plan.messages = {Msg(0, 1, {"hello"}), Msg(0, 2, {"please BUY NOW"}), Msg(0, 3, {"x"})};
  plan.messages[2].from = "Big Spammer";
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "MYBBS.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->filtered, 2);
  const auto entries = Entries(w.list);
  // Filtered messages still get an entry, marked as deleted, so all three are in the list.
  // LineCount then shows how far each one came: 2 is the text line plus the padding line, and 0
  // means the header was enough to decide.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0]->IsDeleted());
  EXPECT_TRUE(entries[1]->IsDeleted());
  EXPECT_EQ(entries[1]->LineCount, 2);  // text read, then filtered
  EXPECT_TRUE(entries[2]->IsDeleted());
  EXPECT_EQ(entries[2]->LineCount, 0);  // header filtered: text never read
}

// What each damaged packet does to the message base and to the packet.
TEST(QwkImport, DamagedPacketsAreKeptAsBadTable) {
  // `damage` may take files off the list that gets zipped or rewrite them in the directory.
  // `fault` is a piece of the expected error text, and `stored` is how many messages must have
  // reached the base in spite of the damage.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::filesystem::path>&, const std::filesystem::path&)> damage;
    const char* fault;
    std::size_t stored;
  };
  // Takes the member off the list to be zipped and leaves the file on disk. The inner lambda
  // captures the pointer by value because it is called long after drop has returned.
  auto drop = [](const char* member) {
    return [member](std::vector<std::filesystem::path>& files, const std::filesystem::path&) {
      std::erase_if(files, [&](const auto& p) { return p.filename() == member; });
    };
  };
  auto bytes = [](const std::filesystem::path& p) {
    auto v = testing::ReadAll(p);
    return std::string(v.begin(), v.end());
  };
  const Case cases[] = {
      {"no MESSAGES.DAT", drop("MESSAGES.DAT"), "holds no MESSAGES.DAT", 0},
      {"no CONTROL.DAT", drop("CONTROL.DAT"), "holds no CONTROL.DAT", 0},
      {"short CONTROL.DAT",
       [&](auto&, const auto& dir) {
         testing::WriteAll(dir / "CONTROL.DAT", "Board\r\nCity\r\nPhone\r\nSysop\r\n0,MYBBS\r\n");
       },
       "fewer than the 11", 0},
      {"MESSAGES.DAT shorter than a block",
       [&](auto&, const auto& dir) { testing::WriteAll(dir / "MESSAGES.DAT", "short"); },
       "shorter than one block", 0},
      {"index record past the end",
       [&](auto&, const auto& dir) {
         std::string ndx = bytes(dir / "000.NDX");
         std::uint8_t far[4];
         IntegerToMbf(5000, far);
         // An index record is 5 bytes, a block number in 4-byte Microsoft binary format and one
         // byte more, so offset 5 is the number in the second record. The other two records stay
         // valid, and the 2 stored messages show that one bad record does not stop the rest.
         ndx.replace(5, 4, std::string(far, far + 4));
         testing::WriteAll(dir / "000.NDX", ndx);
       },
       "000.NDX record 2 points to block 5000", 2},
      {"block count below 2",
       [&](auto&, const auto& dir) {
         std::string m = bytes(dir / "MESSAGES.DAT");
         // Block 0 is the packet's own header and the first message fills blocks 1 and 2, so the
         // second starts at block 3. Its block count is a field of 6 characters at offset 116,
         // here byte 3 * 128 + 116 = 500. Keeping the replacement at 6 characters leaves all later
         // offsets unchanged. One message stays stored although the third is undamaged.
         m.replace(3 * 128 + 116, 6, "1     ");  // the second message
         testing::WriteAll(dir / "MESSAGES.DAT", m);
       },
       "block count of 1, below 2", 1},
      {"block count past the end",
       [&](auto&, const auto& dir) {
         std::string m = bytes(dir / "MESSAGES.DAT");
         // The third message starts at block 5 of a file of 7 blocks, so a count of 9 would reach
         // far beyond the end. The two messages before it stay stored.
         m.replace(5 * 128 + 116, 6, "9     ");  // the third message
         testing::WriteAll(dir / "MESSAGES.DAT", m);
       },
       "runs past the end", 2},
  };
  for (const Case& c : cases) {
    QwkWorld w;
    PacketPlan plan;
    plan.messages = {Msg(0, 1, {"one"}), Msg(0, 2, {"two"}), Msg(0, 3, {"three"})};
    const auto parts = w.data / "parts";
    std::filesystem::create_directory(parts);
    auto files = WritePacketFiles(plan, parts);
    c.damage(files, parts);
    Zip(w, files, w.in / "MYBBS.QWK");
    QwkImporter importer(w.Services());
    auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
    ASSERT_FALSE(r.ok()) << c.name;
    const std::string& text = r.status().message();
    EXPECT_NE(text.find("MYBBS.QWK"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("kept as MYBBS.QWK.BAD"), std::string::npos) << c.name << ": " << text;
    EXPECT_FALSE(std::filesystem::exists(w.in / "MYBBS.QWK")) << c.name;
    EXPECT_TRUE(std::filesystem::exists(w.in / "MYBBS.QWK.BAD")) << c.name;
    EXPECT_EQ(Entries(w.list).size(), c.stored) << c.name;
    // Messages stored before the fault was met must be whole, with a text that can be read back,
    // and not just entries in the list.
    for (const auto& e : Entries(w.list)) EXPECT_FALSE(TextOf(w.base, *e).empty()) << c.name;
    std::filesystem::remove_all(parts);
    EXPECT_TRUE(w.Leftovers().empty()) << c.name;
    // Some faults show up after the board has been registered. If it is in memory, it must be on
    // disk as well, or the stored messages would belong to a board that is unknown after a
    // restart.
    if (w.registry.Snapshot().size() > 0) {
      EXPECT_TRUE(std::filesystem::exists(w.data / kRegistryFile)) << c.name;
    }
  }
}

TEST(QwkImport, SomethingThatIsNoArchiveIsKept) {
  QwkWorld w;
  testing::WriteAll(w.in / "JUNK.QWK", "this is not a zip file at all");
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket(w.in / "JUNK.QWK");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("the archiver ended with code"), std::string::npos)
      << r.status().message();
  EXPECT_TRUE(std::filesystem::exists(w.in / "JUNK.QWK.BAD"));
  EXPECT_TRUE(w.Leftovers().empty());

  // A second failure of the same name does not overwrite the first.
  testing::WriteAll(w.in / "JUNK.QWK", "again");
  ASSERT_FALSE(importer.ImportQwkPacket(w.in / "JUNK.QWK").ok());
  EXPECT_TRUE(std::filesystem::exists(w.in / "JUNK.QWK.BAD2"));
}

TEST(QwkImport, MissingArchiverLeavesThePacketAsItIs) {
  QwkWorld w;
  // The table is replaced by one whose unpacker does not exist. The doubled backslashes hand the
  // escapes to ParseArchivers as text. Since the fault lies with the setup and not with the
  // packet, the packet must keep its name, so that it can be imported once the archiver is there.
  w.archivers =
      ParseArchivers("ZIP\n0\nPK\\x03\\x04\nno-such-unpacker-qp %a %f\nzip %a %f\n").table;
  ASSERT_TRUE(MakeQwkPacket(ThreeConferences(), w.in / "MYBBS.QWK", w.runner).ok());
  QwkImporter importer(w.Services());
  auto r = importer.ImportQwkPacket("in/MYBBS.QWK");  // relative: in the data directory
  ASSERT_FALSE(r.ok());
  EXPECT_NE(
      r.status().message().find("no-such-unpacker-qp does not appear to be a valid executable."),
      std::string::npos)
      << r.status().message();
  EXPECT_TRUE(std::filesystem::exists(w.in / "MYBBS.QWK"));
  EXPECT_FALSE(std::filesystem::exists(w.in / "MYBBS.QWK.BAD"));
  EXPECT_TRUE(w.Leftovers().empty());
}

// Checks the work directory while the archiver runs.
class InspectingRunner final : public SessionRunner {
 public:
  explicit InspectingRunner(SessionRunner& real) : real_(real) {}
  Result<RunOutcome> Run(std::string_view title, const std::filesystem::path& program,
                         const std::vector<std::string>& args, const RunOptions& o) override {
    if (title == "Uncompress") {
      work_dir = args.back();
      struct stat st {};
      // A failed stat leaves 0, which can't be mistaken for the expected 0700.
      mode = ::stat(work_dir.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    return real_.Run(title, program, args, o);
  }
  std::filesystem::path work_dir;
  unsigned mode = 0;

 private:
  SessionRunner& real_;
};

TEST(QwkImport, WorkDirectoryIsNewPrivateAndUnderTmp) {
  QwkWorld w;
  ASSERT_TRUE(MakeQwkPacket(ThreeConferences(), w.in / "MYBBS.QWK", w.runner).ok());
  InspectingRunner inspecting(w.runner);
  QwkServices s = w.Services();
  // Everything but the runner is taken over from the world's services. The values are matched by
  // position, so this list has to follow the order of the members in QwkServices.
  QwkImporter importer(QwkServices{s.data_dir, s.registry, s.base, s.list, s.archivers, inspecting,
                                   s.notifier, s.filter, s.tmp_dir});
  ASSERT_TRUE(importer.ImportQwkPacket(w.in / "MYBBS.QWK").ok());
  EXPECT_EQ(inspecting.work_dir.parent_path(), w.tmp.path());
  EXPECT_EQ(inspecting.work_dir.filename().string().size(), 7u);
  EXPECT_EQ(inspecting.mode, 0700u);
  EXPECT_FALSE(std::filesystem::exists(inspecting.work_dir));
}

TEST(WorkDirectory, NameFromTheClockAndRefusingAnExistingOne) {
  // The name is a count of hundredths of a second in 7 hex digits. 13:05:09.42 is 4710942, and day
  // 17 adds 7 days of 8640000, which gives 65190942 or 3e2bc1e. Day 10 at midnight gives 0, padded
  // with zeros to the full width.
  EXPECT_EQ(MakeWorkDirectoryName({2024, 5, 17, 13, 5, 9}, 42), "3e2bc1e");
  EXPECT_EQ(MakeWorkDirectoryName({2024, 5, 10, 0, 0, 0}, 0), "0000000");
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "3e2bc1e");
  testing::WriteAll(dir / "3e2bc1e" / "mine", "keep");
  // An existing directory must be refused and left untouched: its content belongs to someone else
  // and would be lost when the work directory is removed.
  auto refused = WorkDirectory::CreateNamed(dir / "3e2bc1e");
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "3e2bc1e" / "mine"));
}

TEST(WorkDirectory, RemovingDoesNotFollowLinks) {
  testing::TempDir outside;
  testing::WriteAll(outside / "precious", "data");
  testing::TempDir parent;
  {
    // The inner scope ends the life of the work directory, and with it the directory on disk,
    // before the checks below. The link leads to a directory outside, so a removal that went
    // through it would delete the file there.
    auto work = WorkDirectory::CreateNamed(parent / "w");
    ASSERT_TRUE(work.ok());
    std::filesystem::create_directory_symlink(outside.path(), work->path() / "link");
    std::filesystem::create_directory(work->path() / "sub");
    testing::WriteAll(work->path() / "sub" / "f", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(parent / "w"));
  EXPECT_TRUE(std::filesystem::exists(outside / "precious"));
}

TEST(QwkImport, PacketPatternTable) {
  struct Case {
    const char* name;
    bool packet;
  };
  // The cases fit one rule: what follows the last dot starts with a Q in either case. That is why
  // "X.Q" counts, and why a packet kept as .BAD or .BAD2 is not picked up again.
  const Case cases[] = {{"A.QWK", true},       {"B.QW1", true},  {"c.qwk", true},
                        {"C.TXT", false},      {"NOEXT", false}, {"A.QWK.BAD", false},
                        {"A.QWK.BAD2", false}, {"X.Q", true},    {"TRAIL.", false}};
  for (const Case& c : cases) EXPECT_EQ(IsQwkPacketName(c.name), c.packet) << c.name;
}

TEST(QwkImport, AllPacketsOneAfterTheOtherAndABadOneDoesNotStopThem) {
  QwkWorld w;
  PacketPlan a = ThreeConferences();
  PacketPlan b = ThreeConferences();
  // Both packets carry the same messages, so the 6 entries expected below show that a repeated
  // message is recognised within one board and not across boards.
  b.bbs_id = "OTHER";
  ASSERT_TRUE(MakeQwkPacket(a, w.in / "A.QWK", w.runner).ok());
  testing::WriteAll(w.in / "B.QWK", "broken");
  ASSERT_TRUE(MakeQwkPacket(b, w.in / "C.QW1", w.runner).ok());
  testing::WriteAll(w.in / "D.TXT", "not a packet");
  ImportGate gate;
  QwkImporter importer(w.Services());
  EXPECT_EQ(importer.ImportAllQwkPackets(gate, w.in), 2);
  EXPECT_EQ(w.registry.Snapshot().size(), 2u);
  EXPECT_EQ(Entries(w.list).size(), 6u);
  EXPECT_TRUE(std::filesystem::exists(w.in / "B.QWK.BAD"));
  EXPECT_TRUE(std::filesystem::exists(w.in / "D.TXT"));
  const auto errors = w.notifier.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("B.QWK"), std::string::npos);
  // The whole batch lies between one "busy" and one "idle", with a window opened and closed for
  // each packet. The error for B.QWK comes after its window has closed and before the next one
  // opens.
  EXPECT_EQ(w.notifier.events(),
            (std::vector<std::string>{"busy", "open", "text Importing A.QWK", "close", "open",
                                      "text Importing B.QWK", "close", "error", "open",
                                      "text Importing C.QW1", "close", "idle"}));
  // The index was saved: a new start finds the messages.
  MessageList reloaded;
  w.base.LoadIndex(reloaded);
  EXPECT_EQ(Entries(reloaded).size(), 6u);
  // The kept packet is not taken again.
  EXPECT_EQ(importer.ImportAllQwkPackets(gate, w.in), 0);
}

TEST(QwkImportThreaded, SecondImportWaitsForTheFirst) {
  QwkWorld w;
  PacketPlan a = SyntheticPacket("AAA", 5, 300, 4);
  PacketPlan b = SyntheticPacket("BBB", 5, 300, 4);
  ASSERT_TRUE(MakeQwkPacket(a, w.in / "A.QWK", w.runner).ok());
  ASSERT_TRUE(MakeQwkPacket(b, w.in / "B.QWK", w.runner).ok());
  ImportGate gate;
  QwkImporter importer(w.Services());
  // Both threads share one importer and one gate, so the gate is what keeps them apart. Either may
  // go first, which is why the checks below leave out the text event at i + 2.
  std::thread first([&] { EXPECT_TRUE(importer.ImportOneQwkPacket(gate, w.in / "A.QWK").ok()); });
  std::thread second([&] { EXPECT_TRUE(importer.ImportOneQwkPacket(gate, w.in / "B.QWK").ok()); });
  first.join();
  second.join();
  EXPECT_FALSE(gate.busy());
  const auto events = w.notifier.events();
  // Two imports of five events each: busy, open, text, close, idle. The loop reads up to i + 4, so
  // the size must be certain before it starts.
  ASSERT_EQ(events.size(), 10u);
  // Never two imports at once: each one's events come together.
  for (std::size_t i = 0; i < events.size(); i += 5) {
    EXPECT_EQ(events[i], "busy");
    EXPECT_EQ(events[i + 1], "open");
    EXPECT_EQ(events[i + 3], "close");
    EXPECT_EQ(events[i + 4], "idle");
  }
  EXPECT_EQ(Entries(w.list).size(), 600u);
  EXPECT_EQ(w.registry.Snapshot().size(), 2u);
}

TEST(QwkImportThreaded, TheNextBatchIsReadWhileTheLastIsStored) {
  // Batches are stored on a thread of their own: while the first batch's
  // store is held, the import reads on into the next one, and the messages
  // still reach the base in the order they were read.
  const PacketPlan plan = SyntheticPacket("AAA", 3, 1500, 3);
  auto order_of = [](const MessageList& list) {
    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    for (const auto& e : Entries(list)) order.emplace_back(e->ConferenceNumber, e->MessageNumber);
    return order;
  };

  // The same packet is first imported without any hook, as the reference for order and texts.
  QwkWorld unheld;
  ASSERT_TRUE(MakeQwkPacket(plan, unheld.in / "A.QWK", unheld.runner).ok());
  ASSERT_TRUE(QwkImporter(unheld.Services()).ImportQwkPacket(unheld.in / "A.QWK").ok());

  QwkWorld w;
  ASSERT_TRUE(MakeQwkPacket(plan, w.in / "A.QWK", w.runner).ok());
  int stores = 0;  // on the storing thread, read after the import
  bool read_on = false;
  MessageBaseHooks hooks;
  // Later stores return at once, so the first batch alone is held back. The hook works on locals
  // by reference, which is sound because the import ends before they go out of scope.
  hooks.records_appended = [&] {
    if (++stores != 1) return;
    // The first of three batches is handed over at about a third of the
    // reading; past one half, the next one is being read. A store on the
    // reading thread would never get there: the wait gives up instead.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The assignment inside the condition keeps the last answer, so after a timeout read_on is
    // still false and the check below fails instead of the test hanging.
    while (!(read_on = w.notifier.last_percent() >= 50) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  w.base.SetHooksForTesting(std::move(hooks));
  ASSERT_TRUE(QwkImporter(w.Services()).ImportQwkPacket(w.in / "A.QWK").ok());

  EXPECT_TRUE(read_on);
  EXPECT_EQ(stores, 3);
  EXPECT_EQ(w.list.Count(), 1500u);
  EXPECT_EQ(order_of(w.list), order_of(unheld.list));
  const auto held_entries = Entries(w.list), unheld_entries = Entries(unheld.list);
  // Texts are compared for a sample, every 97th entry, which makes 16 of the 1500; the order has
  // been compared in full above.
  for (std::size_t i = 0; i < held_entries.size(); i += 97)
    EXPECT_EQ(TextOf(w.base, *held_entries[i]), TextOf(unheld.base, *unheld_entries[i])) << i;
}

}  // namespace
}  // namespace qp
