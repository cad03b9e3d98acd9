// The SOUP import at a kill or a power cut at any step: each message file was
// deleted while the texts it gave were still only in the system's cache, and
// an import cut short stored its messages again the next time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "internet/soup_import.h"
#include "msgbase/import_journal.h"
#include "testing/faulty_disk.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;

constexpr int kPerArea = 700;  // more than one batch

std::string Rnews(const std::string& text) {
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// Two news areas, each message naming itself in its Message-ID and text.
void WriteSoupPacket(const fs::path& soup) {
  fs::create_directories(soup);
  testing::WriteAll(soup / "AREAS", "A1\tcomp.one\tun\nA2\tcomp.two\tun\n");
  for (const std::string area : {"A1", "A2"}) {
    std::string file;
    for (int i = 0; i < kPerArea; ++i) {
      const std::string id = area + "-" + std::to_string(i);
      file += Rnews("From: w@x.org\nSubject: s" + std::to_string(i % 5) +
                    "\nDate: 6 Mar 1996 14:03:08 GMT\nMessage-ID: <" + id + "@x>\n\nText of " + id +
                    "\n");
    }
    testing::WriteAll(soup / (area + ".MSG"), file);
  }
}

// One run of the import on the data directory, as the command runs it.
void ImportOnce(const fs::path& data) {
  RemoveLeftoverTempFiles(data);
  (void)ImportJournal(data).Prune();
  MessageBase base(data);
  MessageList list;
  Registry registry;
  (void)base.LoadIndex(list);
  (void)registry.Load(data, "me@example.org");
  SoupImportTarget target{base, list, registry, "me@example.org"};
  ImportGate gate;
  RunSoupImport(target, gate, data / "soup");
}

// Each Message-ID of the base, counted; unreadable texts counted apart.
std::map<std::string, int> Held(const fs::path& data, int& unreadable) {
  MessageBase base(data);
  MessageList list;
  (void)base.LoadIndex(list);
  std::map<std::string, int> held;
  unreadable = 0;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const EntryPtr e = list.At(i);
    if (!e || e->IsDeleted()) continue;
    TextLines lines;
    if (!base.ReadMessageText(*e, lines).whole()) ++unreadable;
    ++held[e->MessageId.Str()];
  }
  return held;
}

TEST(SoupImportDurability, AKillOrAPowerCutAnywhereLosesNoMessageAndDoublesNone) {
  testing::ScopedClock clock({2026, 12, 16, 10, 0, 0});
  for (const auto kind : {testing::CrashKind::kPowerCut, testing::CrashKind::kKill}) {
    int crash_at = 1;
    for (;; ++crash_at) {
      SCOPED_TRACE((kind == testing::CrashKind::kKill ? "kill" : "power cut") +
                   std::string(" at change ") + std::to_string(crash_at));
      testing::TempDir root;
      const fs::path data = root / "data";
      fs::create_directories(data);
      MessageBase(data).Create();
      WriteSoupPacket(data / "soup");
      const testing::CrashRun run = testing::RunAndCrashAt(crash_at, data, kind, [&] {
        ImportOnce(data);
        return 0;
      });
      ImportOnce(data);  // the next start imports what is left
      int unreadable = 0;
      const std::map<std::string, int> held = Held(data, unreadable);
      EXPECT_EQ(unreadable, 0);
      EXPECT_EQ(held.size(), 2u * kPerArea);
      int doubled = 0;
      for (const auto& [id, n] : held) doubled += n != 1;
      EXPECT_EQ(doubled, 0);
      EXPECT_TRUE(fs::is_empty(data / "soup"));
      EXPECT_FALSE(fs::exists(data / kImportJournalFile));
      if (::testing::Test::HasFailure() || !run.crashed) break;
    }
    EXPECT_GT(crash_at, 20);
  }
}

}  // namespace
}  // namespace qp
