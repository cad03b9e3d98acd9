/*
 * Checks that positions survive removal, that shared ownership outlasts a slot, and that walks
 * pass over empty slots. The last test runs two appending threads and a removing one against a
 * reader, then compares the totals once all have joined.
 */
#include "msgbase/message_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qp {
namespace {

TEST(MessageListTest, PositionsStayStableWhenSlotsAreEmptied) {
  MessageList list;
  // With 1024 slots to a chunk, 2500 entries fill two chunks and part of a third.
  for (int i = 0; i < 2500; ++i) EXPECT_EQ(list.Append(MakeEntry(i, 1, 1)), std::size_t(i));
  EXPECT_TRUE(list.Remove(10));
  EXPECT_FALSE(list.Remove(10));
  EXPECT_FALSE(list.Remove(99999));
  EXPECT_EQ(list.At(10), nullptr);
  EXPECT_EQ(list.At(2499)->MessageNumber, 2499);
  EXPECT_EQ(list.At(2500), nullptr);
  EXPECT_EQ(list.Append(MakeEntry(7777, 1, 1)), 2500u);
  std::size_t visited = 0;
  list.ForEach([&](std::size_t pos, MessageEntry& e) {
    if (pos < 2500) {
      EXPECT_EQ(e.MessageNumber, static_cast<int>(pos));
    }
    ++visited;
  });
  // 2500 entries less the one removed, plus the one appended at position 2500.
  EXPECT_EQ(visited, 2500u);
}

TEST(MessageListTest, AnEntryHeldElsewhereOutlivesItsSlot) {
  MessageList list;
  std::vector<MessageEntry> batch{MakeEntry(1, 1, 1), MakeEntry(2, 1, 1)};
  list.AppendAll(std::move(batch));
  // Both entries share the batch's single allocation, so this pointer keeps that storage alive
  // after both slots are emptied.
  EntryPtr held = list.At(1);
  list.Remove(0);
  list.Remove(1);
  EXPECT_EQ(held->MessageNumber, 2);  // still valid (ASan would catch a free)
}

TEST(MessageListTest, ProcessAllSkipsEmptySlots) {
  MessageList list;
  MessageEntry discard = MakeEntry(1, 1, 1);
  discard.ArchiveOption = kArchiveDiscard;
  MessageEntry keep = MakeEntry(2, 1, 1);
  keep.ArchiveOption = kArchiveKeep;
  list.Append(discard);
  list.Append(MakeEntry(3, 1, 1));
  list.Append(keep);
  // Leaves a gap between the two marked entries, which the walk must pass to reach position 2.
  list.Remove(1);
  ProcessAll(list);
  EXPECT_TRUE(list.At(0)->IsDeleted());
  EXPECT_TRUE(list.At(2)->IsArchived());
}

TEST(MessageListThreaded, AppendReadAndRemoveAtOnce) {
  MessageList list;
  constexpr int kPerWriter = 5000;
  std::atomic<bool> done{false};
  std::thread writer1([&] {
    for (int i = 0; i < kPerWriter; ++i) list.Append(MakeEntry(i, 1, 1));
  });
  std::thread writer2([&] {
    for (int i = 0; i < kPerWriter; ++i) {
      MessageEntry e = MakeEntry(i, 2, 1);
      // Set before the append, so the purger sees the final flag as soon as the entry is in the
      // list.
      e.SetDeleted(i % 2 == 0);
      list.Append(std::move(e));
    }
  });
  std::thread purger([&] {
    while (!done.load()) {
      // Entries appended after this count wait for the purger's next pass.
      const std::size_t n = list.Count();
      for (std::size_t i = 0; i < n; ++i)
        if (auto e = list.At(i); e && e->IsDeleted()) list.Remove(i);
    }
  });
  // Reads while the writers append, and at least once after an append (the
  // writers may be done before the first read).
  std::size_t seen = 0;
  while (list.Count() < 2 * kPerWriter || seen == 0) {
    list.ForEach([&](std::size_t, MessageEntry& e) { seen += e.ConferenceNumber > 0; });
    // The slot may already be emptied, hence the null check; the pointer keeps the entry alive
    // even if the purger removes it meanwhile.
    if (auto e = list.At(list.Count() / 2)) e->SetArchived(true);
  }
  writer1.join();
  writer2.join();
  // Set only after both writers have ended, so the purger runs throughout their appends.
  done = true;
  purger.join();
  EXPECT_EQ(list.Count(), std::size_t(2 * kPerWriter));
  // Only deleted entries were removed: every live one is still there.
  std::size_t live = 0;
  list.ForEach([&](std::size_t, MessageEntry& e) { live += !e.IsDeleted(); });
  // All 5000 of the first writer and the 2500 odd-numbered ones of the second. Deleted entries the
  // purger had not reached are left out by their flag.
  EXPECT_EQ(live, std::size_t(kPerWriter + kPerWriter / 2));
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace qp
