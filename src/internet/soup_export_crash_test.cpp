// The SOUP export under a full disk and under power cuts at every change it
// makes: after the next start each reply is in a reply file REPLIES lists,
// once, and marked sent, or outgoing and in none; REPLIES is never damaged.
#include <gtest/gtest.h>

#include <cerrno>

#include "internet/soup_reply_writer.h"
#include "qwk/export_journal.h"
#include "qwk/qwk_export.h"
#include "testing/faulty_disk.h"
#include "testing/qwk_test_world.h"
#include "util/fatal.h"
#include "util/text.h"

namespace qp {
namespace {

using testing::CrashKind;
using testing::QwkWorld;

void AddOutgoing(QwkWorld& w, std::int32_t conference, const std::string& subject) {
  MessageEntry e = MakeEntry(0, conference, 1);
  e.ToName = conference == 0 ? "bob@example.com" : "All";
  e.FromName = "Jane Doe";
  e.Subject = subject;
  e.SetOutgoing(true);
  w.base.StoreMessage(w.list, std::move(e), {"body of " + subject});
}

ExportPaths Paths(QwkWorld& w) {
  return ExportPaths{w.data / "out", w.data / "soup", MakeSoupReplySinkFactory()};
}

// One SOUP site whose packet holds one reply exported earlier; a mail and a
// news reply new.
struct Scene {
  Scene() {
    BbsEntry site;
    site.BbsNumber = 1;
    site.Kind = kKindSoup;
    site.BbsId = kSoupBbsId;
    site.UserName = "jane@example.org";
    site.conferences.Add(0, "Mail", /*mail_area=*/true, true, 4);
    site.conferences.Add(1, "comp.misc", /*mail_area=*/false, true, 4);
    w.registry.Write([&](BbsTable& boards) { boards.Insert(std::move(site)); });
    AddOutgoing(w, 1, "earlier");
    EXPECT_EQ(QwkExporter(w.Services(), Paths(w)).ExportReplies().sent, 1);
    replies_before = testing::ReadText(w.data / "soup" / "REPLIES");
    AddOutgoing(w, 0, "mailed");
    AddOutgoing(w, 1, "posted");
  }
  QwkWorld w;
  std::string replies_before;
};

// Restarts on what the disk holds and checks every reply; returns how many
// of the new ones were sent.
int CheckAfterRestart(Scene& s, const std::string& where) {
  const auto soup = s.w.data / "soup";
  {
    MessageBase base(s.w.data.path());
    MessageList list;
    base.LoadIndex(list);
    RecoverExport(s.w.data.path(), s.w.data / "out", soup, base, list);
  }
  MessageBase base(s.w.data.path());
  MessageList list;
  base.LoadIndex(list);

  const std::string replies = testing::ReadText(soup / "REPLIES");
  EXPECT_EQ(replies.compare(0, s.replies_before.size(), s.replies_before), 0) << where;
  std::string packet;
  std::set<std::string> listed;
  for (std::string_view line : SplitTextLines(replies)) {
    if (line.empty()) continue;
    const std::string name = std::string(line.substr(0, line.find('\t'))) + ".MSG";
    listed.insert(name);
    packet += testing::ReadText(soup / name);  // a listed file is there
  }
  for (const auto& f : std::filesystem::directory_iterator(soup)) {
    const std::string name = f.path().filename().string();
    EXPECT_TRUE(name == "REPLIES" || listed.contains(name)) << where << ": " << name;
  }
  int sent = 0;
  list.ReadEach([&](std::size_t, MessageEntry& e) {
    const std::string subject = e.Subject.Str();
    std::size_t copies = 0;
    for (auto at = packet.find("body of " + subject); at != std::string::npos;
         at = packet.find("body of " + subject, at + 1))
      ++copies;
    EXPECT_LE(copies, 1u) << where << ": " << subject;
    const bool marked = e.IsChronicle() && !e.IsOutgoing() && e.ArchiveOption == kArchiveKeep;
    EXPECT_EQ(marked, copies == 1) << where << ": " << subject;
    EXPECT_EQ(e.IsOutgoing(), copies == 0) << where << ": " << subject;
    sent += marked && subject != "earlier" ? 1 : 0;
  });
  for (const auto& left : s.w.Leftovers()) EXPECT_EQ(left, soup) << where;
  EXPECT_FALSE(std::filesystem::exists(ExportJournalPath(s.w.data.path()))) << where;
  return sent;
}

// The bugs: a full disk while writing a SOUP reply file ended the program,
// and a power cut after the export could leave REPLIES naming reply files
// never flushed while the index marked their replies sent.
TEST(SoupExportFaults, EachReplyEndsInThePacketOnceOrStaysOutgoing) {
  for (bool power_cut : {false, true}) {
    for (int at = 1;; ++at) {
      ASSERT_LT(at, 200) << "the export never completes";
      Scene s;
      const std::string where =
          std::string(power_cut ? "power cut" : "disk full") + " at change " + std::to_string(at);
      testing::CrashRun run;
      if (power_cut) {
        run = testing::RunAndCrashAt(at, s.w.data.path(), CrashKind::kPowerCut, [&] {
          return QwkExporter(s.w.Services(), Paths(s.w)).ExportReplies().complete() ? 0 : 5;
        });
      } else {
        const auto full =
            testing::RunOnAFullDisk(at, s.w.data.path(), [&](const testing::FailingOps& disk) {
              const ExportResult r = QwkExporter(s.w.Services(), Paths(s.w)).ExportReplies();
              return testing::FullDiskOutcome(disk, r.complete(), s.w.notifier.errors());
            });
        // A full disk never ends the program.
        EXPECT_NE(full.exit_code, 1) << where << ": " << full.fatal;
        if (full.exit_code != 0) {
          EXPECT_EQ(full.exit_code, 3) << where;
        }
        run.exit_code = full.exit_code;
        run.crashed = run.exit_code != 0;
      }
      const int sent = CheckAfterRestart(s, where);
      if (!run.crashed) {
        EXPECT_EQ(run.exit_code, 0) << where;
        EXPECT_EQ(sent, 2) << where;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace qp
