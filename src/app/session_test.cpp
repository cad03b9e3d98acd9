#include "app/session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

TEST(SessionTest, FirstRunCreatesTheBaseAndWritesEveryFileAtExit) {
  TempDir dir;
  WriteAll(dir / "MSGTXT.DAT", "old text file without an index");
  {
    Session s(dir.path());
    EXPECT_TRUE(s.LoadSettings().empty());
    EXPECT_EQ(s.config.IncomingQwkPath.View(), "in");
    // (A first run: MSGIDX.DAT does not exist.)
    const Session::Opened o = s.OpenMessageBase(false);
    EXPECT_FALSE(o.not_closed);
    EXPECT_FALSE(o.packets_waiting);
    EXPECT_EQ(ReadAll(dir / "MSGTXT.DAT").size(), 3u);
    // The texts the new base replaced were dropped without a word; they
    // are kept aside now, and the user is told.
    EXPECT_EQ(testing::ReadText(dir / "MSGTXT.BAD"), "old text file without an index");
    ASSERT_EQ(o.notices.size(), 2u);  // the other one: no ARCHIVER.QP
    EXPECT_EQ(o.notices[0],
              "MSGIDX.DAT, the message index, is missing, but MSGTXT.DAT holds message texts; a "
              "new, empty message base was made. A copy of it was kept as MSGTXT.BAD.");
    EXPECT_EQ(s.current_bbs, 0);
    s.SaveAll();
  }
  EXPECT_EQ(ReadAll(dir / "CONFIG.QP").size(), 1280u);
  EXPECT_TRUE(std::filesystem::exists(dir / "MSGIDX.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "BBSCFG.DAT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "FILTERS.QP"));
  EXPECT_EQ(ReadAll(dir / "FONTS.QP").size(), 372u);
  // Empty folder table and address book: their files are not written.
  EXPECT_FALSE(std::filesystem::exists(dir / "FOLDERS.QP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ADDRBOOK.QP"));
}

TEST(SessionTest, SeesWaitingPacketsOpenMarkerAndTheOnlyBbs) {
  TempDir dir;
  {
    Session s(dir.path());
    (void)s.LoadSettings();
    (void)s.OpenMessageBase(true);
    BbsEntry b;
    b.BbsNumber = 1;
    b.Kind = "QWK";
    b.BbsId = "ONLY";
    s.registry.Write([&](BbsTable& boards) { boards.Insert(b); });
    s.SaveAll();
  }
  std::filesystem::create_directory(dir / "in");
  WriteAll(dir / "in" / "ONLY.qwk", "PK");
  WriteAll(dir / "templ.hdr", "x");
  WriteAll(dir / "REPLY.HDR", "x");
  WriteAll(dir / "notes.txt", "x");
  {
    auto text = ReadAll(dir / "MSGTXT.DAT");
    text[0] = 1;  // the last run ended with the text file open
    WriteAll(dir / "MSGTXT.DAT", std::string(text.begin(), text.end()));
  }
  Session s(dir.path());
  (void)s.LoadSettings();
  EXPECT_EQ(s.header_templates.names(), (std::vector<std::string>{"REPLY.HDR", "templ.hdr"}));
  const Session::Opened o = s.OpenMessageBase(false);
  EXPECT_TRUE(o.not_closed);
  EXPECT_TRUE(o.packets_waiting);
  EXPECT_EQ(s.current_bbs, 1);

  // With arguments the incoming directory is not looked at.
  Session with_args(dir.path());
  (void)with_args.LoadSettings();
  EXPECT_FALSE(with_args.OpenMessageBase(true).packets_waiting);
}

// The files the shut-down writes.
const char* const kSavedFiles[] = {"MSGIDX.DAT", "ADDRBOOK.QP", "FONTS.QP",   "BBSCFG.DAT",
                                   "MYBBS.BBS",  "FILTERS.QP",  "FOLDERS.QP", "CONFIG.QP"};

using Contents = std::map<std::string, std::vector<unsigned char>>;

Contents SavedFiles(const std::filesystem::path& dir) {
  Contents c;
  for (const char* name : kSavedFiles) {
    if (std::filesystem::exists(dir / name)) c[name] = ReadAll(dir / name);
  }
  return c;
}

// A session of the program on `dir`: opened, given one generation of
// settings (every saved file changes from one to the next), not yet saved.
// (`without_threads`: the base's files are loaded as the start loads them,
// but no purge thread is started: a forked child of this multi-threaded
// test program must start none.)
struct Generation {
  explicit Generation(const std::filesystem::path& dir, int n, bool without_threads = false)
      : s(dir) {
    (void)s.LoadSettings();
    if (without_threads) {
      (void)s.base.LoadIndex(s.list);
      (void)s.registry.Load(dir, s.config.EmailAddress.View());
    } else {
      (void)s.OpenMessageBase(true);
    }
    const std::string tag = std::to_string(n);
    AddressEntry a;
    a.Name = "Name " + tag;
    a.Address = "someone" + tag + "@example.org";
    s.address_book.Insert(a);
    s.fonts.record().Reading.SetFont("Face " + tag, 10 + n);
    BbsEntry b;
    b.BbsNumber = 1;
    b.Kind = "QWK";
    b.BbsId = "MYBBS";
    b.UserName = "User " + tag;
    s.registry.Write([&](BbsTable& boards) {
      BbsEntry* board = boards.Find(1);
      if (board == nullptr) board = boards.Insert(b);
      board->UserName = b.UserName;
      board->conferences.Add(n, "Conference " + tag, false, false, kArchiveExpire);
    });
    s.filters.Add(FilterKind::kSubject, "spam " + tag);
    EXPECT_TRUE(s.folders.Add(dir, "Folder " + tag).ok());
    s.config.EmailAddress = "me" + tag + "@example.org";
  }
  Session s;
};

// The shut-down's saves used to truncate each file and write it again in
// place: a full disk left ADDRBOOK.QP empty, a kill BBSCFG.DAT empty, and
// nothing was said. Now a failure at any step keeps every file whole (old or
// new) and names what could not be saved.
TEST(SessionTest, AFullDiskAtAnySaveKeepsEveryFileWholeAndNamesIt) {
  TempDir reference;
  { Generation(reference.path(), 1).s.SaveAll(); }
  const Contents old_files = SavedFiles(reference.path());
  { Generation(reference.path(), 2).s.SaveAll(); }
  const Contents new_files = SavedFiles(reference.path());
  ASSERT_EQ(old_files.size(), std::size(kSavedFiles));
  for (const auto& [name, bytes] : old_files) {
    if (name != "MSGIDX.DAT") {  // (there are no messages)
      EXPECT_NE(bytes, new_files.at(name)) << name;
    }
  }

  for (const int error : {ENOSPC, EROFS}) {
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " from change " + std::to_string(fail_at));
      TempDir dir;
      { Generation(dir.path(), 1).s.SaveAll(); }
      Generation second(dir.path(), 2);
      testing::FailingOps disk(fail_at, error);
      std::vector<std::string> failures;
      {
        ScopedFileOps use(disk);
        failures = second.s.SaveAll();
      }
      const Contents now = SavedFiles(dir.path());
      for (const auto& [name, bytes] : now) {
        EXPECT_TRUE(bytes == old_files.at(name) || bytes == new_files.at(name)) << name;
      }
      EXPECT_EQ(now.size(), std::size(kSavedFiles));
      if (!disk.failed()) {
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(now, new_files);
        break;
      }
      ASSERT_FALSE(failures.empty());
      for (const std::string& f : failures)
        EXPECT_NE(f.find(std::strerror(error)), std::string::npos) << f;
      // Each save that left a file old is named: the registry's by the
      // file it stopped at (its conference files come before BBSCFG.DAT).
      for (const auto& [name, bytes] : now) {
        if (bytes == new_files.at(name)) continue;
        const std::vector<std::string> group =
            name == "BBSCFG.DAT" ? std::vector<std::string>{"BBSCFG.DAT", "MYBBS.BBS"}
                                 : std::vector<std::string>{name};
        bool named = false;
        for (const std::string& f : failures)
          for (const std::string& g : group) named |= f.find(g) != std::string::npos;
        EXPECT_TRUE(named) << name << " is old and was not named";
      }
    }
  }
}

// The same at a power cut: every file is whole, old or new, and the next
// start finds them so.
TEST(SessionTest, APowerCutAtAnySaveLeavesEveryFileWhole) {
  TempDir reference;
  { Generation(reference.path(), 1).s.SaveAll(); }
  const Contents old_files = SavedFiles(reference.path());
  { Generation(reference.path(), 2).s.SaveAll(); }
  const Contents new_files = SavedFiles(reference.path());

  for (int crash_at = 1;; ++crash_at) {
    SCOPED_TRACE("power cut at change " + std::to_string(crash_at));
    TempDir root;
    const auto dir = root / "data";
    std::filesystem::create_directory(dir);
    { Generation(dir, 1).s.SaveAll(); }
    const auto run = testing::RunAndCrashAt(crash_at, dir, testing::CrashKind::kPowerCut, [&] {
      Generation second(dir, 2, /*without_threads=*/true);
      return second.s.SaveAll().empty() ? 0 : 1;
    });
    {
      Session next(dir);  // the next start clears what the cut left
      (void)next.LoadSettings();
      (void)next.OpenMessageBase(true);
    }
    const Contents now = SavedFiles(dir);
    EXPECT_EQ(now.size(), std::size(kSavedFiles));
    for (const auto& [name, bytes] : now)
      EXPECT_TRUE(bytes == old_files.at(name) || bytes == new_files.at(name)) << name;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_FALSE(e.path().string().ends_with(kTempFileSuffix)) << e.path();
    if (!run.crashed) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(now, new_files);
      break;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace qp
