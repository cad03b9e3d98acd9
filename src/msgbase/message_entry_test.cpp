/*
 * Checks the stored record layout, the flag accessors and the archive and expiry rules of a
 * message entry. The layout tests build records with PutText and PutLe at literal offsets,
 * independent of the codec's own constants, then pass them through Decode and Encode. The rule
 * tests run small tables of cases, each on a fresh entry, so no flag carries over from one case to
 * the next.
 */
#include "msgbase/message_entry.h"

#include <gtest/gtest.h>

#include <array>

namespace qp {
namespace {

using Record = std::array<std::uint8_t, kMessageEntrySize>;

// Writes the count byte, then the text; the rest of the field keeps what the record held. The text
// must fit the field, at most 64 characters, as nothing here checks it.
void PutText(Record& r, std::size_t at, std::string_view s) {
  r[at] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), r.begin() + static_cast<long>(at) + 1);
}
// Lowest byte first: 0x11223344 is stored as 44 33 22 11. A width of 2 writes only the low half.
void PutLe(Record& r, std::size_t at, std::uint32_t v, int width = 4) {
  for (int i = 0; i < width; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A record made by hand, byte by byte, pins every field's offset.
TEST(MessageEntryTest, EveryFieldAtItsOffset) {
  Record image{};
  PutLe(image, 0, kRecordTag);
  PutLe(image, 5, 7);
  PutLe(image, 9, 12);
  PutLe(image, 13, 3456);
  PutLe(image, 17, 2);
  PutText(image, 21, "All");
  PutText(image, 86, "Sysop");
  PutText(image, 151, "Re: Hello");
  PutText(image, 216, "user@example.org");
  PutText(image, 281, "<1@x>");
  // 0x0041 is bits 0 and 6, which the checks below expect as private and outgoing.
  PutLe(image, 346, 0x0041, 2);
  PutLe(image, 348, 4, 2);
  PutLe(image, 350, 0x11223344);
  PutLe(image, 354, 0x55667788);
  PutLe(image, 362, 0x99AABBCC);
  PutLe(image, 370, 3);
  PutLe(image, 374, 42);
  PutLe(image, 378, 1003);
  PutLe(image, 486, 9);
  // All bits set must read back as -1, which shows that the field is signed.
  PutLe(image, 490, 0xFFFFFFFF);

  const MessageEntry e = MessageEntry::Decode(image);
  EXPECT_EQ(e.BbsNumber, 7);
  EXPECT_EQ(e.ConferenceNumber, 12);
  EXPECT_EQ(e.MessageNumber, 3456);
  EXPECT_EQ(e.FolderNumber, 2);
  EXPECT_EQ(e.ToName.View(), "All");
  EXPECT_EQ(e.FromName.View(), "Sysop");
  EXPECT_EQ(e.Subject.View(), "Re: Hello");
  EXPECT_EQ(e.ReplyAddress.View(), "user@example.org");
  EXPECT_EQ(e.MessageId.View(), "<1@x>");
  EXPECT_EQ(e.Flags(), 0x0041);
  EXPECT_TRUE(e.IsPrivate());
  EXPECT_TRUE(e.IsOutgoing());
  EXPECT_EQ(e.ArchiveOption, kArchiveExpire);
  EXPECT_EQ(e.Date, 0x11223344u);
  EXPECT_EQ(e.ReadDate, 0x55667788u);
  EXPECT_EQ(e.ExpiryDate, 0x99AABBCCu);
  EXPECT_EQ(e.LineCount, 3);
  EXPECT_EQ(e.TextSize, 42);
  EXPECT_EQ(e.TextOffset, 1003);
  EXPECT_EQ(e.ReplyViaConference, 9);
  EXPECT_EQ(e.ReplyViaBbs, -1);

  Record again;
  // Filled with a non-zero pattern first, so a byte that Encode failed to write would differ from
  // the image, whose reserved bytes are 0.
  again.fill(0xAB);
  e.Encode(again);
  EXPECT_EQ(again, image);
}

TEST(MessageEntryTest, ReservedBytesAndForeignTagAreNotKept) {
  Record image;
  image.fill(0);
  PutLe(image, 0, 0xDEADBEEF);  // a tag of another writer: read as any record
  // Marks at least one byte in each of the five reserved stretches, among them 485 and 494, which
  // border the two reply fields. All must come out as 0.
  for (std::size_t at : {4u, 358u, 359u, 366u, 400u, 485u, 494u, 511u}) image[at] = 0x77;
  Record out;
  MessageEntry::Decode(image).Encode(out);
  Record expected{};
  PutLe(expected, 0, kRecordTag);
  EXPECT_EQ(out, expected);
}

TEST(MessageEntryTest, FlagAccessorsAndBitsAboveSeven) {
  MessageEntry e = MakeEntry(5, 6, 7);
  EXPECT_EQ(e.Flags(), 0);
  // Sets just the upper eight bits, so a false answer below comes from the range check and not
  // from a clear bit.
  e.SetFlags(0xFF00);
  for (int bit = 8; bit < 16; ++bit) EXPECT_FALSE(e.TestFlag(bit)) << bit;
  EXPECT_FALSE(e.TestFlag(-1));
  e.SetFlags(0);
  e.SetFlag(8);  // outside the flag bits: changes nothing
  EXPECT_EQ(e.Flags(), 0);
  e.SetDeleted(true);
  e.SetArchived(true);
  // Bits 3 and 5 give 0x28. Clearing Deleted afterwards must leave 0x20, the Archived bit alone.
  EXPECT_EQ(e.Flags(), (1 << 3) | (1 << 5));
  e.SetDeleted(false);
  EXPECT_EQ(e.Flags(), 1 << 5);
  // The copy constructor takes the flags over explicitly, which this checks.
  const MessageEntry copy = e;
  EXPECT_TRUE(copy.IsArchived());
}

TEST(MessageEntryTest, ProcessMessageFollowsTheArchiveOption) {
  struct Case {
    std::uint16_t option;
    bool archived;
    bool deleted;
  } cases[] = {{kArchiveNone, false, false},
               {kArchiveDiscard, false, true},
               {kArchiveKeep, true, false},
               {kArchiveExpire, true, false}};
  for (const auto& c : cases) {
    MessageEntry e = MakeEntry(1, 1, 1);
    e.ArchiveOption = c.option;
    ProcessMessage(e);
    EXPECT_EQ(e.IsArchived(), c.archived) << c.option;
    EXPECT_EQ(e.IsDeleted(), c.deleted) << c.option;
    // The option must survive, since IsExpired reads it later.
    EXPECT_EQ(e.ArchiveOption, c.option);
  }
}

TEST(MessageEntryTest, ExpiryCheck) {
  // A fixed time instead of the clock keeps the cases repeatable; the other two dates lie one day
  // to each side.
  const PackedDate now = PackDate({2026, 12, 16, 12, 0, 0});
  const PackedDate yesterday = PackDate({2026, 12, 15, 12, 0, 0});
  const PackedDate tomorrow = PackDate({2026, 12, 17, 12, 0, 0});
  struct Case {
    std::uint16_t option;
    PackedDate expiry;
    bool expired;
    bool outgoing = false;
  } cases[] = {{kArchiveExpire, yesterday, true},
               {kArchiveExpire, now, true},
               {kArchiveExpire, 0, true},
               {kArchiveExpire, tomorrow, false},
               {kArchiveKeep, yesterday, false},
               // A reply not yet sent was deleted by the expiry check of a
               // view or of the export, a week after the reader passed it.
               {kArchiveExpire, yesterday, false, true},
               {kArchiveExpire, 0, false, true}};
  for (const auto& c : cases) {
    MessageEntry e;
    e.ArchiveOption = c.option;
    e.ExpiryDate = c.expiry;
    e.SetOutgoing(c.outgoing);
    // The answer and the Deleted flag must agree, so an entry that is not due has to stay unmarked
    // as well.
    EXPECT_EQ(ExpireIfDue(e, now), c.expired);
    EXPECT_EQ(e.IsDeleted(), c.expired);
  }
}

}  // namespace
}  // namespace qp
