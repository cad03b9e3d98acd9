// Message keys and the base's knowledge of the messages it holds: the rules
// that tell one message from another, the table that finds a key in one
// look-up, and MessageBase::HoldsMessage as loads, stores, failed stores,
// the purge and another thread change the base.
#include "msgbase/message_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/message_base.h"
#include "testing/faulty_disk.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using testing::TempDir;

MessageEntry Message(std::int32_t number, std::string subject, std::int32_t conference = 1,
                     std::int32_t bbs = 1) {
  MessageEntry e = MakeEntry(number, conference, bbs);
  e.FromName = "SYSOP";
  e.ToName = "ALL";
  e.Subject = subject;
  e.Date = PackDate({2024, 1, 15, 10, 30, 0});
  return e;
}

TEST(MessageKeys, WhichMessagesAreTheSameTable) {
  struct Case {
    const char* name;
    DuplicateRule rule;
    std::function<void(MessageEntry&)> change;  // made to the stored copy
    bool same;
  };
  auto id = [](const char* text) { return [text](MessageEntry& e) { e.MessageId = text; }; };
  const Case cases[] = {
      {"QWK: every field agrees", DuplicateRule::kQwk, [](MessageEntry&) {}, true},
      {"QWK: another board", DuplicateRule::kQwk, [](MessageEntry& e) { e.BbsNumber = 2; }, false},
      {"QWK: another conference", DuplicateRule::kQwk,
       [](MessageEntry& e) { e.ConferenceNumber = 2; }, false},
      {"QWK: another number", DuplicateRule::kQwk, [](MessageEntry& e) { e.MessageNumber = 8; },
       false},
      {"QWK: another date", DuplicateRule::kQwk, [](MessageEntry& e) { e.Date += 1; }, false},
      {"QWK: another sender", DuplicateRule::kQwk, [](MessageEntry& e) { e.FromName = "sysop"; },
       false},
      {"QWK: another subject", DuplicateRule::kQwk, [](MessageEntry& e) { e.Subject = "Hi!"; },
       false},
      {"QWK: the recipient does not count", DuplicateRule::kQwk,
       [](MessageEntry& e) { e.ToName = "JOHN DOE"; }, true},
      {"SOUP without Message-ID: the number does not count", DuplicateRule::kSoup,
       [](MessageEntry& e) { e.MessageNumber = 8; }, true},
      {"SOUP without Message-ID: another subject", DuplicateRule::kSoup,
       [](MessageEntry& e) { e.Subject = "Hi!"; }, false},
      {"SOUP without Message-ID: the stored one has one", DuplicateRule::kSoup, id("<a@b>"), false},
  };
  for (const Case& c : cases) {
    const MessageEntry arriving = Message(7, "Hello");
    MessageEntry stored = arriving;
    c.change(stored);
    EXPECT_EQ(SameMessage(c.rule, MessageKeyOf(arriving), stored), c.same) << c.name;
    if (c.same) {
      EXPECT_EQ(KeyHash(arriving), KeyHash(stored)) << c.name;
    }
  }
}

TEST(MessageKeys, ASoupMessageIsTheSameByItsMessageIdInItsConferenceTable) {
  struct Case {
    const char* name;
    std::function<void(MessageEntry&)> change;  // made to the stored copy
    bool same;
  };
  const Case cases[] = {
      {"the same Message-ID", [](MessageEntry&) {}, true},
      {"another subject, date and number",
       [](MessageEntry& e) {
         e.Subject = "Re: x";
         e.Date = 5;
         e.MessageNumber = 99;
       },
       true},
      {"another Message-ID", [](MessageEntry& e) { e.MessageId = "<b@c>"; }, false},
      {"crossposted: another conference", [](MessageEntry& e) { e.ConferenceNumber = 3; }, false},
      {"another board", [](MessageEntry& e) { e.BbsNumber = 4; }, false},
  };
  for (const Case& c : cases) {
    MessageEntry arriving = Message(0, "Hello");
    arriving.MessageId = "<a@b>";
    MessageEntry stored = arriving;
    c.change(stored);
    EXPECT_EQ(SameMessage(DuplicateRule::kSoup, MessageKeyOf(arriving), stored), c.same) << c.name;
    if (c.same) {
      EXPECT_EQ(KeyHash(arriving), KeyHash(stored)) << c.name;
    }
  }
  // The key copies the fields the hash is taken of.
  MessageEntry e = Message(3, "Hello");
  EXPECT_EQ(KeyHash(MessageKeyOf(e)), KeyHash(e));
  e.MessageId = "<a@b>";
  EXPECT_EQ(KeyHash(MessageKeyOf(e)), KeyHash(e));
}

TEST(KeyTable, FindsEveryValueOfAHashThroughGrowthAndErasing) {
  // Hashes made to clash: every third value shares its whole hash with two
  // others, and a few hundred groups share each upper half (which picks the
  // home slot).
  auto hash_of = [](std::uint64_t v) {
    const std::uint64_t group = v / 3;
    return ((group % 512) * 0x9E3779B97F4A7C15ULL & 0xFFFFFFFF00000000ULL) | (group + 1);
  };
  KeyTable table;
  constexpr std::uint64_t kValues = 5000;
  for (std::uint64_t v = 0; v < kValues; ++v) ASSERT_TRUE(table.Insert(hash_of(v), v));
  EXPECT_EQ(table.size(), kValues);
  auto found = [&](std::uint64_t v) {
    return table.Any(hash_of(v), [&](std::uint64_t value) { return value == v; });
  };
  for (std::uint64_t v = 0; v < kValues; ++v) ASSERT_TRUE(found(v)) << v;
  // Values offered for a hash are its own, and those sharing its upper half.
  int offered = 0;
  table.Any(hash_of(0), [&](std::uint64_t value) {
    EXPECT_EQ(hash_of(value) >> 32, hash_of(0) >> 32);
    ++offered;
    return false;
  });
  EXPECT_GE(offered, 3);

  for (std::uint64_t v = 0; v < kValues; v += 2) ASSERT_TRUE(table.Erase(hash_of(v), v));
  EXPECT_FALSE(table.Erase(hash_of(0), 0));  // once only
  EXPECT_EQ(table.size(), kValues / 2);
  for (std::uint64_t v = 0; v < kValues; ++v) EXPECT_EQ(found(v), v % 2 == 1) << v;
  // Growing again drops the erased slots and keeps the rest.
  for (std::uint64_t v = kValues; v < 4 * kValues; ++v) ASSERT_TRUE(table.Insert(hash_of(v), v));
  for (std::uint64_t v = 1; v < 4 * kValues; v += 2) ASSERT_TRUE(found(v)) << v;

  EXPECT_FALSE(table.Insert(1, KeyTable::kLimit));
  table.Clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(found(1));
}

TEST(PendingKeys, KeepsTheKeysOfTheBatchInHandAndTheOneBefore) {
  PendingKeys pending(DuplicateRule::kQwk);
  auto holds = [&](const MessageEntry& e) { return pending.Contains(e, KeyHash(e)); };
  auto add = [&](const MessageEntry& e) { pending.Add(e, KeyHash(e)); };
  const MessageEntry first = Message(1, "one"), second = Message(2, "two"),
                     third = Message(3, "three");
  add(first);
  EXPECT_TRUE(holds(first));
  EXPECT_FALSE(holds(second));
  // Found by its fields, not by its hash alone.
  EXPECT_FALSE(pending.Contains(Message(1, "ONE"), KeyHash(first)));
  pending.NextBatch();  // the first batch is handed over
  add(second);
  EXPECT_TRUE(holds(first));
  EXPECT_TRUE(holds(second));
  pending.NextBatch();  // the first batch is stored
  add(third);
  EXPECT_FALSE(holds(first));
  EXPECT_TRUE(holds(second));
  EXPECT_TRUE(holds(third));
  pending.ForgetBatch();  // the base held the third batch whole
  EXPECT_TRUE(holds(second));
  EXPECT_FALSE(holds(third));
  add(third);
  pending.Clear();
  EXPECT_FALSE(holds(second));
  EXPECT_FALSE(holds(third));
}

bool Holds(const MessageBase& base, const MessageList& list, const MessageEntry& e,
           DuplicateRule rule = DuplicateRule::kQwk) {
  return base.HoldsMessage(list, e, KeyHash(e), rule);
}

// Two messages of the base stored, one of them the user's own, and saved.
struct Based {
  TempDir dir;
  MessageBase base{dir.path()};
  MessageList list;
  MessageEntry received = Message(10, "Received");
  MessageEntry written = Message(0, "Written");

  Based() {
    base.Create();
    written.SetOutgoing(true);
    base.StoreMessage(list, received, {"a"});
    base.StoreMessage(list, written, {"b"});
    base.SaveIndex(list);
  }
};

TEST(HeldMessages, TheBaseKnowsWhatItLoadedAndStoredButNotTheUsersOwn) {
  Based b;
  EXPECT_TRUE(Holds(b.base, b.list, b.received));
  EXPECT_FALSE(Holds(b.base, b.list, b.written));
  EXPECT_FALSE(Holds(b.base, b.list, Message(11, "Received")));
  // A batch at once; a hash of 0 asks nothing.
  const std::vector<MessageEntry> batch = {b.received, b.written, Message(11, "Received"),
                                           b.received};
  const std::vector<std::uint64_t> hashes = {KeyHash(batch[0]), KeyHash(batch[1]),
                                             KeyHash(batch[2]), 0};
  std::vector<bool> held;
  b.base.FindHeld(b.list, batch, hashes, DuplicateRule::kQwk, held);
  EXPECT_EQ(held, (std::vector<bool>{true, false, false, false}));

  // A new start knows them from the index.
  MessageBase again(b.dir.path());
  MessageList loaded;
  (void)again.LoadIndex(loaded);
  EXPECT_TRUE(Holds(again, loaded, b.received));
  EXPECT_FALSE(Holds(again, loaded, b.written));
  const MessageEntry later = Message(12, "Later");
  EXPECT_FALSE(Holds(again, loaded, later));
  again.StoreMessage(loaded, later, {"c"});
  EXPECT_TRUE(Holds(again, loaded, later));

  // A message marked deleted is still held until the purge takes it out.
  loaded.At(0)->SetDeleted(true);
  EXPECT_TRUE(Holds(again, loaded, b.received));
  ASSERT_TRUE(loaded.Remove(0));
  EXPECT_FALSE(Holds(again, loaded, b.received));

  // A message forgotten (its text was lost) is no longer held either.
  again.ForgetMessage(loaded, 2);
  EXPECT_FALSE(Holds(again, loaded, later));
}

TEST(HeldMessages, AHashThatCollidesFindsNoOtherMessage) {
  Based b;
  // Asked with the hash of a message the base holds, a message that is not
  // there is still not found: the fields are compared.
  const MessageEntry other = Message(10, "Not received");
  EXPECT_FALSE(b.base.HoldsMessage(b.list, other, KeyHash(b.received), DuplicateRule::kQwk));
  EXPECT_TRUE(b.base.HoldsMessage(b.list, b.received, KeyHash(b.received), DuplicateRule::kQwk));
}

TEST(HeldMessages, AStoreTheDiskRefusedLeavesNoKey) {
  Based b;
  const MessageEntry refused = Message(20, "Refused");
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    SCOPED_TRACE("the disk is full from change " + std::to_string(fail_at));
    testing::FailingOps full(fail_at, ENOSPC);
    {
      ScopedFileOps use(full);
      Result<std::size_t> stored = b.base.TryStoreMessage(b.list, refused, {"lost"});
      if (stored.ok()) continue;  // that change was not the store's
    }
    EXPECT_FALSE(Holds(b.base, b.list, refused));
  }
  // Once there is room, it is stored, and known.
  ASSERT_TRUE(b.base.TryStoreMessage(b.list, refused, {"kept"}).ok());
  EXPECT_TRUE(Holds(b.base, b.list, refused));
}

TEST(HeldMessagesThreaded, OneThreadStoresWhileAnotherAsks) {
  // An import asks on its reading thread while its batches are stored on
  // another. Whatever a store has returned is found from then on, and
  // nothing is found before it is stored.
  TempDir dir;
  MessageBase base(dir.path());
  base.Create();
  MessageList list;
  constexpr int kBatches = 40;
  constexpr int kPerBatch = 50;
  auto message = [](int i) { return Message(i, "Message " + std::to_string(i), i % 5); };
  std::atomic<int> stored{0};  // messages whose store has returned
  std::atomic<int> passes{0};  // the asking thread's passes over every message
  // Each batch enters the list only once the asking thread has made one
  // more pass: the two threads take turns on purpose, not by luck.
  MessageBaseHooks hooks;
  int appended = 0;  // the storing thread's
  hooks.records_appended = [&] {
    ++appended;
    while (passes.load() < appended) std::this_thread::yield();
  };
  base.SetHooksForTesting(std::move(hooks));
  std::thread storer([&] {
    MessageBase::Turn turn = base.OpenTextFile();
    for (int b = 0; b < kBatches; ++b) {
      std::vector<MessageEntry> entries;
      std::vector<TextLines> texts;
      for (int i = b * kPerBatch; i < (b + 1) * kPerBatch; ++i) {
        entries.push_back(message(i));
        texts.push_back({"text " + std::to_string(i)});
      }
      base.StoreMessages(turn, list, entries, texts);
      stored.store((b + 1) * kPerBatch, std::memory_order_release);
    }
  });
  int missed = 0, invented = 0;
  while (stored.load(std::memory_order_acquire) < kBatches * kPerBatch) {
    const int known = stored.load(std::memory_order_acquire);
    for (int i = 0; i < kBatches * kPerBatch; i += 7) {
      if (i < known && !Holds(base, list, message(i))) ++missed;
      if (Holds(base, list, Message(i, "Never stored", i % 5))) ++invented;
    }
    // The same, a batch at a time.
    const int known_now = stored.load(std::memory_order_acquire);
    std::vector<MessageEntry> asked;
    std::vector<std::uint64_t> hashes;
    for (int i = 0; i < known_now; i += 3) {
      asked.push_back(message(i));
      hashes.push_back(KeyHash(asked.back()));
    }
    std::vector<bool> held;
    base.FindHeld(list, asked, hashes, DuplicateRule::kQwk, held);
    missed += static_cast<int>(std::count(held.begin(), held.end(), false));
    ++passes;
  }
  storer.join();
  EXPECT_GE(passes.load(), kBatches);
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(invented, 0);
  for (int i = 0; i < kBatches * kPerBatch; ++i) EXPECT_TRUE(Holds(base, list, message(i))) << i;
}

}  // namespace
}  // namespace qp
