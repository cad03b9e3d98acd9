/*
 * Runs whole exports against a test world that supplies the registry, message list, text file,
 * program runner and notifier. The helpers register a board, store outgoing messages and hand back
 * their list entries; after ExportReplies a test compares the counts in the result, the marks on
 * those same entries, the errors told and, for QWK boards, the bytes of the unpacked reply file.
 * SOUP boards write to small sinks defined here, which record their calls in variables of the
 * test. Packets are packed and unpacked by external commands such as zip and unzip, so these must
 * be installed.
 */
#include "qwk/qwk_export.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qwk/qwk_format.h"
#include "qwk/reply_writer.h"
#include "testing/qwk_test_world.h"

namespace qp {
namespace {

using testing::QwkWorld;

// The archiver name is what the export later passes to the packer for this board, so it has to
// match an entry of the world's archiver table.
void AddBoard(QwkWorld& w, std::int32_t number, std::string_view id, std::string_view kind,
              std::string_view archiver = "ZIP") {
  BbsEntry b;
  b.BbsNumber = number;
  b.Kind = kind;
  b.BbsId = id;
  b.Archiver = archiver;
  w.registry.Write([&](BbsTable& boards) { boards.Insert(std::move(b)); });
}

EntryPtr AddOutgoing(QwkWorld& w, std::int32_t bbs, std::int32_t conference,
                     std::string_view subject, TextLines lines) {
  MessageEntry e = MakeEntry(0, conference, bbs);
  e.ToName = "SYSOP";
  e.FromName = "JOHN DOE";
  e.Subject = subject;
  e.ReplyAddress = "tag";
  e.Date = PackDate({2024, 2, 29, 13, 5, 42});
  e.SetOutgoing(true);
  // StoreMessage gives a position, which At turns into the entry held by the list. The export
  // marks entries of that list, so a test can follow the change through the returned pointer.
  return w.list.At(w.base.StoreMessage(w.list, std::move(e), lines));
}

// Cuts MSGTXT.DAT just inside the last block stored, as a crash or a full
// disk might have left it.
void CutTextFileShort(QwkWorld& w) {
  const auto bytes = testing::ReadAll(w.base.TextPath());
  // Losing one byte damages just the message stored last, so a test that needs one short text
  // stores it last and calls this before the export.
  testing::WriteAll(w.base.TextPath(), std::string(bytes.begin(), bytes.end() - 1));
}

struct Unpacked {
  testing::TempDir dir;
  std::string msg;  // the reply file's bytes
};

std::unique_ptr<Unpacked> Unpack(QwkWorld& w, const std::filesystem::path& rep,
                                 const std::string& member) {
  // The result keeps its temporary directory as a member, so the unpacked files last as long as
  // the caller holds it.
  auto u = std::make_unique<Unpacked>();
  CommandWords unzip{"unzip", {"-o", "-qq", rep.string(), "-d", u->dir.path().string()}};
  auto r = RunProgram(w.runner, "Uncompress", unzip, w.data.path(), nullptr);
  EXPECT_TRUE(r.ok() && r.value() == 0);
  const auto bytes = testing::ReadAll(u->dir / member);
  u->msg.assign(bytes.begin(), bytes.end());
  return u;
}

std::string Expected(const std::vector<std::pair<EntryPtr, TextLines>>& messages) {
  // The file opens with a 128-byte header: the 5 characters of MYBBS and 123 spaces. The ID is
  // fixed, so this serves packets of that board alone. The message blocks come from
  // ReplyMessageBlocks itself, so a comparison checks which messages are there and in what order,
  // not the encoding of a block independently.
  std::string out = "MYBBS" + std::string(123, ' ');
  for (const auto& [e, lines] : messages) {
    const auto b = ReplyMessageBlocks(*e, lines);
    out.append(b.begin(), b.end());
  }
  return out;
}

bool Sent(const EntryPtr& e) {
  // These are the three changes MarkSent makes; a message with just some of them does not count as
  // sent.
  return e->IsChronicle() && !e->IsOutgoing() && e->ArchiveOption == kArchiveKeep;
}

// Without a factory the exporter has no way to make a sink, so a SOUP board's messages are
// refused.
ExportPaths Paths(QwkWorld& w, SoupReplySinkFactory factory = nullptr) {
  return ExportPaths{w.data / "out", w.data / "soup", std::move(factory)};
}

TEST(QwkExport, ReplyPacketByteForByteThenExtended) {
  QwkWorld w;
  AddBoard(w, 1, "MYBBS", kKindQwk);
  AddBoard(w, 2, "QUIET", kKindQwk);  // no outgoing messages: no packet
  const TextLines l1 = {"Beta text"}, l2 = {"Alpha text", "", "bye"}, l3 = {"Conf 0"};
  EntryPtr beta = AddOutgoing(w, 1, 3, "Beta", l1);
  EntryPtr alpha = AddOutgoing(w, 1, 3, "Re: alpha", l2);
  EntryPtr first = AddOutgoing(w, 1, 0, "Zulu", l3);
  EntryPtr received = AddOutgoing(w, 1, 0, "not mine", {"x"});
  // With the flag cleared the selection passes over this message, which is why three of the four
  // stored are sent.
  received->SetOutgoing(false);

  QwkExporter exporter(w.Services(), Paths(w));
  const ExportResult r = exporter.ExportReplies();
  EXPECT_EQ(r.packets, 1);
  EXPECT_EQ(r.sent, 3);
  EXPECT_EQ(r.failed_boards, 0);
  EXPECT_TRUE(w.notifier.errors().empty());
  EXPECT_FALSE(std::filesystem::exists(w.data / "out" / "QUIET.REP"));
  EXPECT_TRUE(w.Leftovers().empty());
  EXPECT_TRUE(Sent(alpha) && Sent(beta) && Sent(first));
  EXPECT_FALSE(received->IsChronicle());

  // Conference 0 first; in conference 3 "Re: alpha" sorts as "ALPHA".
  auto u = Unpack(w, w.data / "out" / "MYBBS.REP", "MYBBS.MSG");
  EXPECT_EQ(u->msg, Expected({{first, l3}, {alpha, l2}, {beta, l1}}));

  // A second export before the packet is sent extends it.
  const TextLines l4 = {"later"};
  // By sort order this one would lead: conference 0, and LATER comes before ZULU. It still ends up
  // last, because a waiting reply file is appended to and its earlier messages are not sorted
  // again.
  EntryPtr later = AddOutgoing(w, 1, 0, "Later", l4);
  EXPECT_EQ(QwkExporter(w.Services(), Paths(w)).ExportReplies().sent, 1);
  auto both = Unpack(w, w.data / "out" / "MYBBS.REP", "MYBBS.MSG");
  EXPECT_EQ(both->msg, Expected({{first, l3}, {alpha, l2}, {beta, l1}, {later, l4}}));
  EXPECT_TRUE(w.Leftovers().empty());
}

TEST(QwkExport, FailuresLeaveTheMessagesOutgoingTable) {
  struct Case {
    const char* name;
    const char* archivers;  // ARCHIVER.QP text
    std::function<void(QwkWorld&)> prepare;
    const char* told;
  };
  // Each archiver text ends with the unpack command and then the pack command, %a being the packet
  // and %f the file or directory. The first three cases break the pack command: a program that
  // does not exist, "false", which ends with code 1, and "true", which ends with 0 but writes
  // nothing. The last two keep working commands and spoil the waiting packet instead.
  const Case cases[] = {
      {"packer missing", "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\nno-such-packer-qp a %a %f\n",
       nullptr, "no-such-packer-qp does not appear to be a valid executable."},
      {"packer fails", "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\nfalse %a %f\n", nullptr,
       "the packer ended with code 1"},
      {"packer leaves no packet", "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\ntrue %a %f\n",
       nullptr, "the packer left no MYBBS.REP"},
      {"waiting packet without its reply file",
       "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\nzip -q -j %a %f\n",
       [](QwkWorld& w) {
         // The packet is a valid archive holding just OTHER.TXT, so unpacking succeeds and the
         // export fails at the later step, the search for MYBBS.MSG.
         std::filesystem::create_directory(w.data / "out");
         testing::WriteAll(w.data / "OTHER.TXT", "x");
         CommandWords zip{"zip",
                          {"-q", "-j", (w.data / "out" / "MYBBS.REP").string(),
                           (w.data / "OTHER.TXT").string()}};
         ASSERT_TRUE(RunProgram(w.runner, "Compress", zip, w.data.path(), nullptr).ok());
       },
       "holds no MYBBS.MSG"},
      {"waiting packet that does not unpack",
       "ZIP\n0\nPK\\x03\\x04\nunzip -o -qq %a -d %f\nzip -q -j %a %f\n",
       [](QwkWorld& w) {
         std::filesystem::create_directory(w.data / "out");
         // These bytes are no archive, so unzip ends with a code other than 0 and the export stops
         // before it opens a reply file.
         testing::WriteAll(w.data / "out" / "MYBBS.REP", "garbage");
       },
       "unpacking the waiting MYBBS.REP ended with code"},
  };
  for (const Case& c : cases) {
    QwkWorld w;
    w.archivers = ParseArchivers(c.archivers).table;
    AddBoard(w, 1, "MYBBS", kKindQwk);
    EntryPtr e = AddOutgoing(w, 1, 0, "s", {"t"});
    if (c.prepare) c.prepare(w);
    // Taken after prepare, so it holds the spoiled packet where there is one. The comparison after
    // the export shows that a failed run leaves the outgoing directory's packet as it was.
    const auto rep_before = testing::ReadAll(w.data / "out" / "MYBBS.REP");
    const ExportResult r = QwkExporter(w.Services(), Paths(w)).ExportReplies();
    EXPECT_EQ(r.sent, 0) << c.name;
    EXPECT_EQ(r.failed_boards, 1) << c.name;
    EXPECT_TRUE(e->IsOutgoing()) << c.name;
    EXPECT_FALSE(e->IsChronicle()) << c.name;
    const auto errors = w.notifier.errors();
    // One board fails once: the refusal is told, nothing is ready, and the step that puts packets
    // in place is not entered.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].find(c.told), std::string::npos) << c.name << ": " << errors[0];
    EXPECT_NE(errors[0].find("stay outgoing"), std::string::npos) << c.name;
    EXPECT_EQ(testing::ReadAll(w.data / "out" / "MYBBS.REP"), rep_before) << c.name;
    EXPECT_TRUE(w.Leftovers().empty()) << c.name;
  }
}

// Records into the test's variables, since the export releases the sink.
class FakeSink final : public SoupReplySink {
 public:
  // Holds references, so the vector and the flag must outlive the sink.
  FakeSink(bool finish_ok, std::vector<std::string>& added, bool& finished)
      : finish_ok_(finish_ok), added_(added), finished_(finished) {}
  Status Add(BbsEntry& bbs, const MessageEntry& entry, const TextLines& lines) override {
    // Takes the first line with at(), so a message sent to this sink needs at least one line of
    // text.
    added_.push_back(bbs.BbsId.Str() + ":" + entry.Subject.Str() + ":" + lines.at(0));
    return Status::Ok();
  }
  // The journal gets this path with empty contents. Nothing here writes such a file, so a failed
  // Finish is not mistaken for a packet already in place.
  Result<SoupReplyPacket> Prepare() override { return SoupReplyPacket{"REPLIES", {}, {}}; }
  Status Finish() override {
    // Set before the outcome is chosen, so the flag means that Finish was called, not that it
    // succeeded.
    finished_ = true;
    return finish_ok_ ? Status::Ok() : Status::Io("disk full");
  }

 private:
  bool finish_ok_;
  std::vector<std::string>& added_;
  bool& finished_;
};

TEST(QwkExport, SoupMessagesGoToTheSinkAndAreMarkedAfterFinish) {
  for (bool finish_ok : {true, false}) {
    QwkWorld w;
    AddBoard(w, 1, "MYBBS", kKindQwk);
    AddBoard(w, 2, kSoupBbsId, kKindSoup);
    EntryPtr qwk = AddOutgoing(w, 1, 0, "qwk", {"q"});
    EntryPtr soup = AddOutgoing(w, 2, 4, "soup", {"s"});
    std::vector<std::string> added;
    bool finished = false;
    std::filesystem::path asked_dir;
    auto factory = [&](const std::filesystem::path& dir) -> std::unique_ptr<SoupReplySink> {
      asked_dir = dir;
      return std::make_unique<FakeSink>(finish_ok, added, finished);
    };
    const ExportResult r = QwkExporter(w.Services(), Paths(w, factory)).ExportReplies();
    EXPECT_EQ(asked_dir, w.data / "soup");
    EXPECT_EQ(added, (std::vector<std::string>{"Usenet:soup:s"}));
    EXPECT_TRUE(finished);
    // The QWK packet is put in place before the SOUP one and marked by itself, so it counts as
    // sent even when the sink's Finish fails.
    EXPECT_TRUE(Sent(qwk));
    EXPECT_EQ(Sent(soup), finish_ok);
    EXPECT_EQ(soup->IsOutgoing(), !finish_ok);
    EXPECT_EQ(r.sent, finish_ok ? 2 : 1);
    EXPECT_EQ(w.notifier.errors().size(), finish_ok ? 0u : 1u);
  }
}

// The export built its lists without the expiry check the Outgoing view
// applies, so an expired outgoing message was sent instead of deleted.
TEST(QwkExport, AnOutgoingMessagePastItsExpiryDateIsSentNotDeleted) {
  // The export's expiry check deleted a reply never sent, once the reader
  // had passed it (giving it Expire a week ahead) and the week was over.
  testing::ScopedClock clock({2024, 5, 10, 12, 0, 0});
  QwkWorld w;
  AddBoard(w, 1, "MYBBS", kKindQwk);
  AddBoard(w, 2, kSoupBbsId, kKindSoup);
  const TextLines kept_text = {"kept"}, old_text = {"old"};
  EntryPtr kept = AddOutgoing(w, 1, 0, "kept", kept_text);
  std::vector<EntryPtr> past;
  for (std::int32_t bbs : {1, 2}) {
    EntryPtr e = AddOutgoing(w, bbs, 0, "past", old_text);
    e->ArchiveOption = kArchiveExpire;
    // One day before the clock set above, so the date has passed when the export runs.
    e->ExpiryDate = PackDate({2024, 5, 9, 0, 0, 0});
    past.push_back(e);
  }
  std::vector<std::string> added;
  bool finished = false;
  auto factory = [&](const std::filesystem::path&) -> std::unique_ptr<SoupReplySink> {
    return std::make_unique<FakeSink>(true, added, finished);
  };
  const ExportResult r = QwkExporter(w.Services(), Paths(w, factory)).ExportReplies();
  // One kept message and one past its date on each of the two boards: 1 + 2 = 3. The export puts
  // each entry through the expiry check before it looks at the Outgoing flag, so this holds only
  // while that check spares outgoing messages.
  EXPECT_EQ(r.sent, 3);
  EXPECT_TRUE(Sent(kept));
  for (const EntryPtr& e : past) {
    EXPECT_FALSE(e->IsDeleted());
    EXPECT_TRUE(Sent(e));
  }
  EXPECT_EQ(added.size(), 1u);
  auto u = Unpack(w, w.data / "out" / "MYBBS.REP", "MYBBS.MSG");
  EXPECT_EQ(u->msg, Expected({{kept, kept_text}, {past[0], old_text}}));
}

TEST(QwkExportThreaded, MarkingSentOverlapsTheWindowThreadReadingMarks) {
  // The export runs on a worker and marks what it sent Keep, while an open
  // reader or index on the window thread reads the marks without the list's
  // lock. This is the overlap, forced: a data race unless the mark is atomic.
  QwkWorld w;
  AddBoard(w, 1, "MYBBS", kKindQwk);
  std::vector<EntryPtr> outgoing;
  for (int i = 0; i < 50; ++i) outgoing.push_back(AddOutgoing(w, 1, 0, "s", {"t"}));
  std::atomic<bool> done = false;
  std::thread exporter([&] {
    (void)QwkExporter(w.Services(), Paths(w)).ExportReplies();
    // Set after the export has returned, so the loop below reads the marks throughout the run.
    done = true;
  });
  // Gives the reads a use. How many marks are seen depends on timing, so the number is not
  // checked.
  std::size_t kept_seen = 0;
  while (!done) {
    for (const EntryPtr& e : outgoing) kept_seen += e->ArchiveOption == kArchiveKeep ? 1 : 0;
  }
  exporter.join();
  for (const EntryPtr& e : outgoing) EXPECT_TRUE(Sent(e));
  (void)kept_seen;
}

// The SOUP export skipped an outgoing message whose text could not be read
// without telling anyone, so it stayed unsent for ever. It is told now, as
// the QWK export tells it, naming the message; so is a text cut short, which
// neither export sends.
TEST(QwkExport, TextsThatCannotBeReadWholeAreToldAndStayOutgoing) {
  for (const char* kind : {kKindQwk, kKindSoup}) {
    QwkWorld w;
    // Comparing through std::string compares the text; two plain character pointers would be
    // compared by address.
    const std::string id = kind == std::string(kKindSoup) ? kSoupBbsId : "MYBBS";
    AddBoard(w, 1, id, kind);
    EntryPtr good = AddOutgoing(w, 1, 0, "good", {"fine"});
    EntryPtr moved = AddOutgoing(w, 1, 0, "moved", {"lost"});
    w.list.Edit(*moved, [](MessageEntry& m) { m.TextOffset = 0; });  // no block there
    EntryPtr cut = AddOutgoing(w, 1, 0, "cut", {"cut short"});
    CutTextFileShort(w);
    std::vector<std::string> added;
    bool finished = false;
    // Passed for both kinds, but the exporter calls it for a SOUP board alone.
    auto factory = [&](const std::filesystem::path&) -> std::unique_ptr<SoupReplySink> {
      return std::make_unique<FakeSink>(true, added, finished);
    };
    const ExportResult r = QwkExporter(w.Services(), Paths(w, factory)).ExportReplies();
    EXPECT_EQ(r.sent, 1) << kind;
    EXPECT_TRUE(Sent(good)) << kind;
    EXPECT_TRUE(moved->IsOutgoing() && cut->IsOutgoing()) << kind;
    const auto errors = w.notifier.errors();
    // Both unreadable messages share one error, since the problems are gathered while the text
    // file is open and told together afterwards.
    ASSERT_EQ(errors.size(), 1u) << kind;
    EXPECT_NE(errors[0].find("2 outgoing messages to " + id + " were not exported"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("(\"moved\")"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(\"cut\") of conference 0 of BBS 1 could not be read whole"),
              std::string::npos)
        << errors[0];
  }
}

TEST(QwkExport, WithoutASoupWriterTheInternetMessagesStayOutgoing) {
  QwkWorld w;
  AddBoard(w, 2, kSoupBbsId, kKindSoup);
  EntryPtr soup = AddOutgoing(w, 2, 4, "soup", {"s"});
  const ExportResult r = QwkExporter(w.Services(), Paths(w)).ExportReplies();
  // The whole SOUP run counts as one failure, however many messages it had.
  EXPECT_EQ(r.failed_boards, 1);
  EXPECT_TRUE(soup->IsOutgoing());
  EXPECT_EQ(w.notifier.errors().size(), 1u);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// A sink that refuses every message after the first, as the SOUP writer
// does past its limit of reply files.
class RefusingSink : public SoupReplySink {
 public:
  RefusingSink(int& adds, bool& finished) : adds_(adds), finished_(finished) {}
  Status Add(BbsEntry&, const MessageEntry&, const TextLines&) override {
    // The counter goes up before the test, so call 1 is accepted and call 2 refused.
    return ++adds_ == 1 ? Status::Ok() : Status::Invalid("too many reply files");
  }
  Result<SoupReplyPacket> Prepare() override { return SoupReplyPacket{"REPLIES", {}, {}}; }
  Status Finish() override {
    finished_ = true;
    return Status::Ok();
  }

 private:
  int& adds_;
  bool& finished_;
};

// The bug: every refused message gave its own error box, and the run went
// on to finish (and mark) the messages written before the refusal.
TEST(QwkExport, ARefusedSoupMessageStopsTheSoupRunWithOneError) {
  QwkWorld w;
  AddBoard(w, 2, kSoupBbsId, kKindSoup);
  std::vector<EntryPtr> soup;
  for (int i = 0; i < 4; ++i)
    soup.push_back(AddOutgoing(w, 2, 4, "soup" + std::to_string(i), {"s"}));
  int adds = 0;
  bool finished = false;
  auto factory = [&](const std::filesystem::path&) -> std::unique_ptr<SoupReplySink> {
    return std::make_unique<RefusingSink>(adds, finished);
  };
  const ExportResult r = QwkExporter(w.Services(), Paths(w, factory)).ExportReplies();
  // Of four messages the first is accepted and the second refused, which ends the loop; the third
  // and fourth are not offered.
  EXPECT_EQ(adds, 2);
  EXPECT_FALSE(finished);
  // The first message was accepted by the sink, yet it stays outgoing too: a failed run is neither
  // prepared nor finished, and marks are set only after Finish.
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.failed_boards, 1);
  EXPECT_EQ(w.notifier.errors().size(), 1u);
  for (const EntryPtr& e : soup) EXPECT_TRUE(e->IsOutgoing());
}

}  // namespace
}  // namespace qp
