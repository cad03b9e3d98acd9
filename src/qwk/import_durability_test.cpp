// The import when the machine fails under it: a full disk, a kill, a power
// cut at any step, and packets that are no files or archivers that hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "msgbase/filters.h"
#include "msgbase/import_gate.h"
#include "msgbase/import_journal.h"
#include "qwk/qwk_import.h"
#include "qwk/work_dir.h"
#include "testing/faulty_disk.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"
#include "tools/packet_maker.h"
#include "util/file.h"
#include "util/file_ops.h"

namespace qp {
namespace {

namespace fs = std::filesystem;

// The packet every run imports: three batches' worth over three
// conferences, each message's text naming it.
const fs::path& PacketTemplate() {
  static testing::TempDir* dir = new testing::TempDir;
  static const fs::path packet = [] {
    PacketPlan plan;
    plan.conferences = {{0, "Main"}, {1, "Chat"}, {7, "Code"}};
    for (int i = 0; i < 1100; ++i) {
      MadeMessage m;
      m.conference = i % 3 == 2 ? 7 : i % 3;
      m.number = 1000 + i;
      m.subject = "Subject " + std::to_string(i);
      m.lines = {"Text of message " + std::to_string(m.number), "second line"};
      plan.messages.push_back(m);
    }
    PosixSessionRunner runner;
    const fs::path p = dir->path() / "MYBBS.QWK";
    EXPECT_TRUE(MakeQwkPacket(plan, p, runner).ok());
    return p;
  }();
  return packet;
}

// A data directory as the program keeps it, with the packet waiting in in/
// and the work directories made under tmp/ inside it, so a power cut
// forgets them as well.
struct Disk {
  testing::TempDir root;
  fs::path data = root / "data";

  Disk() {
    fs::create_directories(data / "in");
    fs::create_directories(data / "tmp");
    MessageBase(data).Create();
    fs::copy_file(PacketTemplate(), data / "in" / "MYBBS.QWK");
  }
};

// One run of the program on the data directory: the start's clean-up, the
// index and registry loaded, then every waiting packet imported (and the
// index saved) as the Import command does. Returns what the user was told.
std::vector<std::string> ImportAsAtStart(const fs::path& data) {
  RemoveLeftoverTempFiles(data);
  RemoveLeftoverWorkDirectories(data);
  WorkDirectory::UseLedger(data);
  (void)ImportJournal(data).Prune();
  MessageBase base(data);
  MessageList list;
  Registry registry;
  (void)base.LoadIndex(list);
  (void)registry.Load(data, "");
  const ArchiverTable archivers = ParseArchivers(BuiltInArchiverText()).table;
  PosixSessionRunner runner;
  testing::RecordingNotifier notifier;
  FilterLists filters;
  QwkImporter importer(
      {data, registry, base, list, archivers, runner, notifier, &filters, data / "tmp"});
  ImportGate gate;
  importer.ImportAllQwkPackets(gate, data / "in");
  WorkDirectory::UseLedger(std::nullopt);
  return notifier.errors();
}

// What the base holds after a start: each message of the packet by its
// number, counted, and whether every one of them reads whole.
struct Holding {
  std::map<std::int32_t, int> count;
  int unreadable = 0;
};

Holding Held(const fs::path& data) {
  MessageBase base(data);
  MessageList list;
  (void)base.LoadIndex(list);
  Holding h;
  TextLines lines;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const EntryPtr e = list.At(i);
    if (!e || e->IsDeleted()) continue;
    ++h.count[e->MessageNumber];
    lines.clear();
    if (!base.ReadMessageText(*e, lines).whole() ||
        lines.front() != "Text of message " + std::to_string(e->MessageNumber))
      ++h.unreadable;
  }
  return h;
}

void ExpectEveryMessageOnce(const Holding& h) {
  EXPECT_EQ(h.unreadable, 0);
  EXPECT_EQ(h.count.size(), 1100u);
  int doubled = 0;
  for (const auto& [number, n] : h.count) doubled += n != 1;
  EXPECT_EQ(doubled, 0);
}

// The packet used to be deleted while the texts it gave were still in the
// system's cache: a power cut then lost thousands of messages. And an import
// cut short left its work directory and stored every message again the next
// time. Now, wherever it stops, the next start and import end with every
// message exactly once, whole, and nothing left behind.
TEST(ImportDurability, AKillOrAPowerCutAnywhereLosesNoMessageAndDoublesNone) {
  for (const auto kind : {testing::CrashKind::kPowerCut, testing::CrashKind::kKill}) {
    int crash_at = 1;
    for (;; ++crash_at) {
      SCOPED_TRACE((kind == testing::CrashKind::kKill ? "kill" : "power cut") +
                   std::string(" at change ") + std::to_string(crash_at));
      Disk disk;
      const testing::CrashRun run = testing::RunAndCrashAt(crash_at, disk.data, kind, [&] {
        ImportAsAtStart(disk.data);
        return 0;
      });
      ASSERT_EQ(run.exit_code, run.crashed ? 86 : 0);
      // The next start imports what is still waiting.
      ImportAsAtStart(disk.data);
      ExpectEveryMessageOnce(Held(disk.data));
      EXPECT_FALSE(fs::exists(disk.data / "in" / "MYBBS.QWK"));
      EXPECT_TRUE(fs::is_empty(disk.data / "tmp"));
      EXPECT_FALSE(fs::exists(disk.data / kImportJournalFile));
      EXPECT_FALSE(fs::exists(disk.data / kWorkLedgerFile));
      if (::testing::Test::HasFailure() || !run.crashed) break;
    }
    EXPECT_GT(crash_at, 30);  // the loop went through the whole import
  }
}

// A full disk used to end the program; now the import stops, says so, and
// keeps the packet under its name, and the next import stores the rest.
TEST(ImportDurability, AFullDiskAnywhereStopsTheImportAndTheNextStoresTheRest) {
  for (int fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("disk full from change " + std::to_string(fail_at));
    Disk disk;
    testing::FailingOps full(fail_at, ENOSPC);
    std::vector<std::string> told;
    {
      ScopedFileOps use(full);
      told = ImportAsAtStart(disk.data);
    }
    if (!full.failed()) break;
    if (fs::exists(disk.data / "in" / "MYBBS.QWK")) {
      ASSERT_FALSE(told.empty());
      EXPECT_NE(told.front().find("No space left on device"), std::string::npos) << told.front();
    }
    EXPECT_FALSE(fs::exists(disk.data / "in" / "MYBBS.QWK.BAD"));
    ImportAsAtStart(disk.data);
    ExpectEveryMessageOnce(Held(disk.data));
    if (::testing::Test::HasFailure()) break;
  }
}

// A name in in/ that is no packet file used to be passed over without a
// word (and a pipe would hold the import up for good).
TEST(ImportDurability, WhatIsNoPacketFileIsSkippedAndSaid) {
  Disk disk;
  const fs::path in = disk.data / "in";
  fs::remove(in / "MYBBS.QWK");
  fs::create_directory(in / "DIR.QWK");
  ASSERT_EQ(::mkfifo((in / "PIPE.QWK").c_str(), 0600), 0);
  fs::create_symlink(in / "nothing", in / "GONE.QWK");
  fs::create_symlink("/dev/zero", in / "DEV.QWK");
  const std::vector<std::string> told = ImportAsAtStart(disk.data);
  ASSERT_EQ(told.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DEV.QWK", "a device"},
      {"DIR.QWK", "a directory"},
      {"GONE.QWK", "a link to nothing"},
      {"PIPE.QWK", "a pipe"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(told[i].rfind(expected[i].first, 0), 0u) << told[i];
    EXPECT_NE(told[i].find("it is " + expected[i].second + ", not a packet file"),
              std::string::npos)
        << told[i];
  }
}

// An archiver that never ended kept a headless import waiting for ever.
TEST(ImportDurability, AnArchiverThatHangsIsStoppedAndThePacketKept) {
  Disk disk;
  const fs::path hang = disk.root / "hang.sh";
  std::ofstream(hang) << "#!/bin/sh\nsleep 60 &\nsleep 60\n";
  fs::permissions(hang, fs::perms::owner_all);
  ASSERT_EQ(::setenv("QUILLPOST_ARCHIVER_TIME_LIMIT", "1", 1), 0);
  std::string text(BuiltInArchiverText());
  text.replace(text.find("unzip -o -qq %a -d %f"), 21, hang.string() + " %a %f");
  const ArchiverTable archivers = ParseArchivers(text).table;
  MessageBase base(disk.data);
  MessageList list;
  Registry registry;
  PosixSessionRunner runner;
  testing::RecordingNotifier notifier;
  QwkImporter importer(
      {disk.data, registry, base, list, archivers, runner, notifier, nullptr, disk.data / "tmp"});
  const auto started = std::chrono::steady_clock::now();
  auto r = importer.ImportQwkPacket(disk.data / "in" / "MYBBS.QWK");
  ::unsetenv("QUILLPOST_ARCHIVER_TIME_LIMIT");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(
      r.status().message().find("still running after its time limit of 1 second and was stopped"),
      std::string::npos)
      << r.status().message();
  EXPECT_TRUE(fs::exists(disk.data / "in" / "MYBBS.QWK"));
  EXPECT_TRUE(fs::is_empty(disk.data / "tmp"));
}

}  // namespace
}  // namespace qp
