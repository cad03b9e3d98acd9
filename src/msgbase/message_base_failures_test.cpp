// The message base when the machine refuses a write: a full disk, a
// read-only one, an I/O error. Each used to end the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "msgbase/message_base.h"
#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

// A base of three messages, saved.
struct Stored {
  TempDir dir;
  MessageBase base{dir.path()};
  MessageList list;

  Stored() {
    base.Create();
    for (int i = 1; i <= 3; ++i)
      base.StoreMessage(list, MakeEntry(i, 1, 1), {"text " + std::to_string(i)});
    base.SaveIndex(list);
  }

  // What a restart finds: each message's number and first line.
  std::vector<std::string> Reloaded() {
    MessageBase again(dir.path());
    MessageList loaded;
    const IndexLoad load = again.LoadIndex(loaded);
    EXPECT_EQ(load.torn_bytes, 0);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < loaded.Count(); ++i) {
      TextLines lines;
      if (!again.ReadMessageText(*loaded.At(i), lines).whole()) lines = {"<unreadable>"};
      out.push_back(std::to_string(loaded.At(i)->MessageNumber) + ":" + lines.front());
    }
    return out;
  }
};

const std::vector<std::string> kThree = {"1:text 1", "2:text 2", "3:text 3"};

// On a read-only disk, reading a message used to end the program (its turn
// writes the open marker); a store and a save now say why and change nothing.
TEST(MessageBaseFailures, ReadOnlyDiskReadsButRefusesStoresAndSaves) {
  Stored s;
  const auto text_before = ReadAll(s.dir / "MSGTXT.DAT");
  const auto index_before = ReadAll(s.dir / "MSGIDX.DAT");
  testing::FailingOps read_only(1, EROFS);
  {
    ScopedFileOps use(read_only);
    TextLines lines;
    EXPECT_TRUE(s.base.ReadMessageText(*s.list.At(1), lines).whole());
    EXPECT_EQ(lines.front(), "text 2");
    const Result<std::size_t> stored = s.base.TryStoreMessage(s.list, MakeEntry(4, 1, 1), {"new"});
    ASSERT_FALSE(stored.ok());
    EXPECT_NE(stored.status().message().find(std::strerror(EROFS)), std::string::npos);
    EXPECT_EQ(s.list.Count(), 3u);
    s.list.At(0)->SetDeleted(true);  // a change the save cannot write
    const Status saved = s.base.TrySaveIndex(s.list);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message().find("MSGIDX"), std::string::npos) << saved.message();
  }
  EXPECT_EQ(ReadAll(s.dir / "MSGTXT.DAT"), text_before);
  EXPECT_EQ(ReadAll(s.dir / "MSGIDX.DAT"), index_before);
  EXPECT_EQ(s.Reloaded(), kThree);
}

// A store or a save that fails at any step leaves a base that loads whole,
// with every message stored before, and the next store works.
TEST(MessageBaseFailures, AFailureAtAnyStepOfAStoreOrSaveKeepsTheBaseWhole) {
  for (const int error : {ENOSPC, EIO}) {
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at change " + std::to_string(fail_at));
      Stored s;
      testing::FailingOps disk(fail_at, error, /*sticky=*/false);
      Result<std::size_t> stored = Status::Ok();
      Status saved;
      {
        ScopedFileOps use(disk);
        std::vector<MessageEntry> batch = {MakeEntry(4, 1, 1), MakeEntry(5, 1, 1)};
        const std::vector<TextLines> texts = {{"text 4"}, {"text 5"}};
        MessageBase::Turn turn = s.base.OpenTextFile();
        stored = s.base.TryStoreMessages(turn, s.list, batch, texts);
        turn.Close();
        s.list.At(0)->SetDeleted(true);  // makes the save write the index anew
        saved = s.base.TrySaveIndex(s.list);
      }
      if (!disk.failed()) {
        EXPECT_TRUE(stored.ok() && saved.ok());
        EXPECT_EQ(s.Reloaded(),
                  (std::vector<std::string>{"2:text 2", "3:text 3", "4:text 4", "5:text 5"}));
        break;
      }
      EXPECT_EQ(s.list.Count(), stored.ok() ? 5u : 3u);
      // Whatever failed, a restart finds a whole base: the old one, or the
      // new one when only the save's last steps failed.
      const std::vector<std::string> now = s.Reloaded();
      const bool old_base = now == kThree;
      const bool stored_unsaved =
          now ==
          std::vector<std::string>{"1:text 1", "2:text 2", "3:text 3", "4:text 4", "5:text 5"};
      const bool saved_base =
          now == std::vector<std::string>{"2:text 2", "3:text 3", "4:text 4", "5:text 5"};
      const bool saved_unstored = now == std::vector<std::string>{"2:text 2", "3:text 3"};
      EXPECT_TRUE(old_base || stored_unsaved || saved_base || saved_unstored)
          << ::testing::PrintToString(now);
      EXPECT_FALSE(std::filesystem::exists(s.dir / kIndexTempFile));
      // And the next store and save go through.
      const Result<std::size_t> next =
          s.base.TryStoreMessage(s.list, MakeEntry(6, 1, 1), {"text 6"});
      EXPECT_TRUE(next.ok());
      EXPECT_TRUE(s.base.TrySaveIndex(s.list).ok());
      EXPECT_EQ(s.Reloaded().back(), "6:text 6");
    }
  }
}

}  // namespace
}  // namespace qp
