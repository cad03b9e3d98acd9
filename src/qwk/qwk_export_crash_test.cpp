// The export under a full disk and under crashes at every change it makes:
// after the next start each reply is in its packet once and marked sent, or
// outgoing and in no packet; the waiting packet is never damaged.
#include <gtest/gtest.h>

#include <cerrno>

#include "qwk/export_journal.h"
#include "qwk/qwk_export.h"
#include "testing/faulty_disk.h"
#include "testing/qwk_test_world.h"
#include "util/fatal.h"

namespace qp {
namespace {

using testing::CrashKind;
using testing::QwkWorld;

void AddBoard(QwkWorld& w, std::int32_t number, std::string_view id) {
  BbsEntry b;
  b.BbsNumber = number;
  b.Kind = kKindQwk;
  b.BbsId = id;
  b.Archiver = "ZIP";
  w.registry.Write([&](BbsTable& boards) { boards.Insert(std::move(b)); });
}

void AddOutgoing(QwkWorld& w, std::int32_t bbs, const std::string& subject) {
  MessageEntry e = MakeEntry(0, 0, bbs);
  e.ToName = "SYSOP";
  e.FromName = "JOHN DOE";
  e.Subject = subject;
  e.SetOutgoing(true);
  w.base.StoreMessage(w.list, std::move(e), {"body of " + subject});
}

ExportPaths Paths(QwkWorld& w) { return ExportPaths{w.data / "out", w.data / "soup", nullptr}; }

// Two boards: MYBBS with a reply packet waiting (one reply exported
// earlier), OTHER without; two new replies to each.
struct Scene {
  Scene() {
    AddBoard(w, 1, "MYBBS");
    AddBoard(w, 2, "OTHER");
    AddOutgoing(w, 1, "earlier");
    EXPECT_EQ(QwkExporter(w.Services(), Paths(w)).ExportReplies().sent, 1);
    waiting_msg = ReplyFile("MYBBS");
    EXPECT_FALSE(waiting_msg.empty());
    for (const char* subject : {"first", "second"}) AddOutgoing(w, 1, subject);
    for (const char* subject : {"third", "fourth"}) AddOutgoing(w, 2, subject);
  }

  // The reply file in out/<id>.REP; empty without the packet.
  std::string ReplyFile(const std::string& id) {
    const auto rep = w.data / "out" / (id + ".REP");
    if (!std::filesystem::exists(rep)) return {};
    testing::TempDir dir;
    CommandWords unzip{"unzip", {"-o", "-qq", rep.string(), "-d", dir.path().string()}};
    auto r = RunProgram(w.runner, "Uncompress", unzip, w.data.path(), nullptr);
    EXPECT_TRUE(r.ok() && r.value() == 0) << rep;
    const auto bytes = testing::ReadAll(dir / (id + ".MSG"));
    return std::string(bytes.begin(), bytes.end());
  }

  QwkWorld w;
  std::string waiting_msg;  // MYBBS.MSG in the waiting packet
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Starts the program again on what the disk holds (the index loaded, the
// export recovered) and checks every reply. Returns how many were sent.
int CheckAfterRestart(Scene& s, const std::string& where) {
  {
    MessageBase base(s.w.data.path());
    MessageList list;
    base.LoadIndex(list);
    RecoverExport(s.w.data.path(), s.w.data / "out", s.w.data / "soup", base, list);
  }
  MessageBase base(s.w.data.path());
  MessageList list;  // as the disk has it after the recovery
  base.LoadIndex(list);

  const std::string mybbs = s.ReplyFile("MYBBS");
  const std::string packets = mybbs + s.ReplyFile("OTHER");
  // The waiting packet is whole: the one before, or it extended.
  EXPECT_EQ(mybbs.compare(0, s.waiting_msg.size(), s.waiting_msg), 0) << where;
  int sent = 0;
  list.ReadEach([&](std::size_t, MessageEntry& e) {
    const std::string subject = e.Subject.Str();
    const std::size_t copies = Count(packets, "body of " + subject);
    EXPECT_LE(copies, 1u) << where << ": " << subject;
    const bool marked = e.IsChronicle() && !e.IsOutgoing() && e.ArchiveOption == kArchiveKeep;
    EXPECT_EQ(marked, copies == 1) << where << ": " << subject;
    EXPECT_EQ(e.IsOutgoing(), copies == 0) << where << ": " << subject;
    sent += marked && subject != "earlier" ? 1 : 0;
  });
  EXPECT_TRUE(s.w.Leftovers().empty()) << where;
  EXPECT_FALSE(std::filesystem::exists(ExportJournalPath(s.w.data.path()))) << where;
  for (const auto& f : std::filesystem::directory_iterator(s.w.data / "out"))
    EXPECT_EQ(f.path().extension(), ".REP") << where << ": " << f.path();
  return sent;
}

// The bugs: a write the disk refused ended the program from inside the
// export, and a refused index save after the packet was written left its
// replies outgoing, so the next export put them in the packet again.
TEST(QwkExportOnAFullDisk, EachReplyEndsInItsPacketOnceOrStaysOutgoing) {
  for (int fail_at = 1;; ++fail_at) {
    ASSERT_LT(fail_at, 200) << "the export never completes";
    Scene s;
    const std::string where = "disk full at change " + std::to_string(fail_at);
    const auto run =
        testing::RunOnAFullDisk(fail_at, s.w.data.path(), [&](const testing::FailingOps& disk) {
          const ExportResult r = QwkExporter(s.w.Services(), Paths(s.w)).ExportReplies();
          return testing::FullDiskOutcome(disk, r.complete(), s.w.notifier.errors());
        });
    // A full disk never ends the program.
    EXPECT_NE(run.exit_code, 1) << where << ": " << run.fatal;
    if (run.exit_code != 0) {
      EXPECT_EQ(run.exit_code, 3) << where;
    }
    const int sent = CheckAfterRestart(s, where);
    if (run.exit_code == 0) {
      EXPECT_EQ(sent, 4);
      break;
    }
  }
}

// The bug: a power cut after the export left a 0-byte reply packet (never
// flushed) while the index already marked its replies exported.
TEST(QwkExportCrash, EachReplyEndsInItsPacketOnceOrStaysOutgoing) {
  for (int crash_at = 1;; ++crash_at) {
    ASSERT_LT(crash_at, 200) << "the export never completes";
    Scene s;
    const std::string where = "power cut at change " + std::to_string(crash_at);
    const auto run = testing::RunAndCrashAt(crash_at, s.w.data.path(), CrashKind::kPowerCut, [&] {
      return QwkExporter(s.w.Services(), Paths(s.w)).ExportReplies().complete() ? 0 : 5;
    });
    const int sent = CheckAfterRestart(s, where);
    if (!run.crashed) {
      EXPECT_EQ(run.exit_code, 0) << where;
      EXPECT_EQ(sent, 4) << where;  // said done: it survives the cut
      break;
    }
  }
}

}  // namespace
}  // namespace qp
