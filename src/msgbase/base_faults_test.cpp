// Pack and verification on a disk that fails: at every change of a file they
// make, the change is refused (a full disk) or the power is cut there, and
// the message base found afterwards must be whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "msgbase/message_base.h"
#include "msgbase/pack.h"
#include "msgbase/verify.h"
#include "testing/faulty_disk.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::TempDir;

// A message by its board, conference and number.
using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
using Texts = std::map<Key, TextLines>;

Key KeyOf(const MessageEntry& e) { return {e.BbsNumber, e.ConferenceNumber, e.MessageNumber}; }

// A base with work for the pack (blocks of deleted messages, a replaced
// text) and for the verification (a message whose offset leads into another
// block). Returns every message of the index with its text.
Texts BuildBase(const std::filesystem::path& dir, bool misplaced_offset) {
  MessageBase base(dir);
  base.Create();
  MessageList list;
  Texts texts;
  for (int i = 0; i < 12; ++i) {
    MessageEntry e = MakeEntry(i + 1, 1 + i % 2, 1);
    if (i % 4 == 0) e.SetOutgoing(true);
    TextLines lines{"Message " + std::to_string(i + 1), "", "line three"};
    const std::size_t at = base.StoreMessage(list, std::move(e), lines);
    texts[KeyOf(*list.At(at))] = lines;
  }
  for (std::size_t gone : {2u, 7u}) {
    texts.erase(KeyOf(*list.At(gone)));
    list.At(gone)->SetDeleted(true);
  }
  base.ReplaceMessageText(list, *list.At(5), {"replaced"});
  texts[KeyOf(*list.At(5))] = {"replaced"};
  if (misplaced_offset) list.At(9)->TextOffset = list.At(3)->TextOffset + 4;
  base.SaveIndex(list);
  return texts;
}

// The base in `dir` as the next start finds it holds each message of
// `texts` once, none besides, and every text whole once a verification has
// run; that verification finds nothing missing. `stage` names the failure.
// Returns what the load found.
IndexLoad ExpectWholeBase(const std::filesystem::path& dir, const Texts& texts,
                          const std::string& stage) {
  MessageBase base(dir);
  MessageList list;
  const IndexLoad load = base.LoadIndex(list);
  EXPECT_FALSE(std::filesystem::exists(dir / kPackTempFile)) << stage;
  std::map<Key, int> seen;
  list.ForEach([&](std::size_t, const MessageEntry& e) { ++seen[KeyOf(e)]; });
  EXPECT_EQ(seen.size(), texts.size()) << stage << load.notice;
  for (const auto& [key, count] : seen) {
    EXPECT_EQ(count, 1) << stage;
    EXPECT_TRUE(texts.contains(key)) << stage;
  }
  PurgeThread purge(base, list);
  testing::RecordingNotifier log;
  const Statistics s = RunVerify(base, list, purge, log);
  EXPECT_EQ(s.missing, 0) << stage;
  EXPECT_EQ(s.total, static_cast<std::int32_t>(texts.size())) << stage;
  EXPECT_TRUE(log.errors().empty()) << stage;
  list.ForEach([&](std::size_t, const MessageEntry& e) {
    TextLines lines;
    EXPECT_TRUE(base.ReadMessageText(e, lines).whole()) << stage;
    if (texts.contains(KeyOf(e))) {
      EXPECT_EQ(lines, texts.at(KeyOf(e))) << stage;
    }
  });
  return load;
}

enum class Work { kPack, kVerify };

// Runs the work on the base in `dir` as the program does; true when it
// reported no error.
bool RunWork(Work work, MessageBase& base, MessageList& list, testing::RecordingNotifier& log) {
  PurgeThread purge(base, list);
  if (work == Work::kPack) return RunPack(base, list, purge, log).status.ok();
  RunVerify(base, list, purge, log);
  return log.errors().empty();
}

struct Case {
  const char* name;
  Work work;
};
const Case kCases[] = {{"pack", Work::kPack}, {"verify", Work::kVerify}};

// A full disk during a pack or verification took the fatal path, and a
// failed pack left MSGTXT.$$$ behind and the entries pointing into it. Now
// the failure is an error naming the file and the reason, the files stay
// as they were, and the messages in memory still read their texts.
TEST(BaseFaults, AFullDiskAtAnyChangeLeavesTheBaseWhole) {
  for (const Case& r : kCases) {
    for (int fail_at = 1;; ++fail_at) {
      const std::string stage = std::string(r.name) + " failing at " + std::to_string(fail_at);
      TempDir dir;
      const Texts texts = BuildBase(dir.path(), r.work == Work::kVerify);
      MessageBase base(dir.path());
      MessageList list;
      base.LoadIndex(list);
      testing::RecordingNotifier log;
      testing::FailingOps full(fail_at, ENOSPC);
      bool ok = false;
      {
        ScopedFileOps use(full);
        ok = RunWork(r.work, base, list, log);
      }
      if (!full.failed()) {
        EXPECT_TRUE(ok) << stage;
        ExpectWholeBase(dir.path(), texts, stage);
        break;
      }
      // A refused flush of the directory after a rename, or of the marker
      // of a closed text file, leaves nothing to tell.
      if (ok) {
        EXPECT_TRUE(log.errors().empty()) << stage;
      } else {
        ASSERT_EQ(log.errors().size(), 1u) << stage;
        EXPECT_NE(log.errors()[0].find(std::strerror(ENOSPC)), std::string::npos) << stage;
        EXPECT_NE(log.errors()[0].find(dir.path().string()), std::string::npos) << stage;
      }
      // What is in memory still reads from the files on the disk.
      list.ForEach([&](std::size_t, const MessageEntry& e) {
        if (e.IsDeleted() || !texts.contains(KeyOf(e))) return;
        TextLines lines;
        if (base.ReadMessageText(e, lines)) {
          EXPECT_EQ(lines, texts.at(KeyOf(e))) << stage;
        }
      });
      // MSGTXT.$$$ is removed at once, unless the index on the disk had come
      // to belong to it and could not be put back: the next start then
      // finishes the pack.
      const bool left = std::filesystem::exists(dir / kPackTempFile);
      const IndexLoad load = ExpectWholeBase(dir.path(), texts, stage);
      if (left) {
        EXPECT_TRUE(load.finished_pack) << stage;
      }
    }
  }
}

// A power cut between the pack's index save and its rename left an index
// whose offsets belonged to MSGTXT.$$$ while MSGTXT.DAT was the old file:
// every text read as missing. The next start now finishes such a pack, and
// removes the MSGTXT.$$$ of one cut earlier.
TEST(BaseFaults, APowerCutAtAnyChangeLeavesTheBaseWhole) {
  for (const Case& r : kCases) {
    for (int crash_at = 1;; ++crash_at) {
      const std::string stage = std::string(r.name) + " cut at " + std::to_string(crash_at);
      TempDir dir;
      const auto data = dir / "data";
      std::filesystem::create_directory(data);
      const Texts texts = BuildBase(data, r.work == Work::kVerify);
      const auto run = testing::RunAndCrashAt(crash_at, data, testing::CrashKind::kPowerCut, [&] {
        MessageBase base(data);
        MessageList list;
        base.LoadIndex(list);
        testing::RecordingNotifier log;
        return RunWork(r.work, base, list, log) ? 0 : 1;
      });
      ExpectWholeBase(data, texts, stage);
      if (!run.crashed) {
        EXPECT_EQ(run.exit_code, 0) << stage;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace qp
