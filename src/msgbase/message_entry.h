// MessageEntry: one message of the message base, the 512-byte record of
// MSGIDX.DAT and its in-memory form.
//
// Layout (little-endian; CS[n] is a counted string of n + 1 bytes):
//
//   offset width    field
//      0   4        RecordTag (kRecordTag written, never interpreted on reading)
//      4   1        reserved
//      5   int32    BbsNumber
//      9   int32    ConferenceNumber
//     13   int32    MessageNumber         0 for messages written here
//     17   int32    FolderNumber          meaningful with InFolder
//     21   CS[64]   ToName
//     86   CS[64]   FromName
//    151   CS[64]   Subject
//    216   CS[64]   ReplyAddress          received: reply address; written: tagline
//    281   CS[64]   MessageId             Internet Message-ID (SOUP imports)
//    346   uint16   Flags                 bits below
//    348   uint16   ArchiveOption         0 none, 1 Discard, 2 Keep, 4 Expire
//    350   uint32   Date                  packed date and time
//    354   uint32   ReadDate              non-zero = read
//    358   4        reserved
//    362   uint32   ExpiryDate            packed; 0 = not set
//    366   4        reserved
//    370   int32    LineCount
//    374   int32    TextSize              sum of (line length + 1)
//    378   int32    TextOffset            text block offset in MSGTXT.DAT
//    382   104      reserved
//    486   int32    ReplyViaConference    0 = the message's own
//    490   int32    ReplyViaBbs           0 = the message's own
//    494   18       reserved
//
// Reserved bytes are always written as zero.
//
// Flags may be read and changed by several threads at once (views set
// Deleted while the purge thread looks for it), so every access to them goes
// through the flag accessors below, which are atomic. The other fields are
// filled by the thread that creates the entry before it is appended to the
// message list; once it is there, they change only under the list's edit
// lock (MessageList::Edit, whose header gives the rules).
//
//   qp::MessageEntry e = qp::MakeEntry(17, 3, 1);
//   e.Subject = "Hello";
//   e.SetPrivate(true);
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "util/counted_string.h"
#include "util/packed_date.h"

namespace qp {

inline constexpr std::size_t kMessageEntrySize = 512;

// The tag written at offset 0 of every index record ("QPMX"). Stored: never
// change it.
inline constexpr std::uint32_t kRecordTag = 0x584D5051;

// Flag bits of MessageEntry::Flags. Stored on disk: never renumber.
enum class MessageFlag : int {
  kPrivate = 0,
  kInFolder = 1,
  kChronicle = 2,
  kDeleted = 3,
  kReserved4 = 4,
  kArchived = 5,
  kOutgoing = 6,
  kNewMessage = 7,
};

// Values of MessageEntry::ArchiveOption and ConferenceEntry::ArchiveOption.
// Stored on disk: never renumber.
enum ArchiveOptionValue : std::uint16_t {
  kArchiveNone = 0,
  kArchiveDiscard = 1,
  kArchiveKeep = 2,
  kArchiveExpire = 4,
};

struct MessageEntry {
  std::int32_t BbsNumber = 0;
  std::int32_t ConferenceNumber = 0;
  std::int32_t MessageNumber = 0;
  std::int32_t FolderNumber = 0;
  CountedString<64> ToName;
  CountedString<64> FromName;
  CountedString<64> Subject;
  CountedString<64> ReplyAddress;
  CountedString<64> MessageId;
  // Atomic like the flags: the export marks messages sent (Keep) on its
  // worker while the window thread reads the option without the lock.
  std::atomic<std::uint16_t> ArchiveOption = kArchiveNone;
  PackedDate Date = 0;
  PackedDate ReadDate = 0;
  PackedDate ExpiryDate = 0;
  std::int32_t LineCount = 0;
  std::int32_t TextSize = 0;
  std::int32_t TextOffset = 0;
  std::int32_t ReplyViaConference = 0;
  std::int32_t ReplyViaBbs = 0;

  MessageEntry() = default;
  MessageEntry(const MessageEntry& other);
  MessageEntry& operator=(const MessageEntry& other);

  static MessageEntry Decode(std::span<const std::uint8_t, kMessageEntrySize> bytes);
  void Encode(std::span<std::uint8_t, kMessageEntrySize> bytes) const;

  // The whole flag word, read and written atomically.
  std::uint16_t Flags() const;
  void SetFlags(std::uint16_t flags);

  // Bit n of Flags; any n outside 0..7 answers false and changes nothing.
  bool TestFlag(int bit) const;
  void SetFlag(int bit);
  void ClearFlag(int bit);
  void SetFlag(MessageFlag f, bool on) {
    on ? SetFlag(static_cast<int>(f)) : ClearFlag(static_cast<int>(f));
  }
  bool TestFlag(MessageFlag f) const { return TestFlag(static_cast<int>(f)); }

  bool IsPrivate() const { return TestFlag(MessageFlag::kPrivate); }
  bool IsInFolder() const { return TestFlag(MessageFlag::kInFolder); }
  bool IsChronicle() const { return TestFlag(MessageFlag::kChronicle); }
  bool IsDeleted() const { return TestFlag(MessageFlag::kDeleted); }
  bool IsArchived() const { return TestFlag(MessageFlag::kArchived); }
  bool IsOutgoing() const { return TestFlag(MessageFlag::kOutgoing); }
  bool IsNewMessage() const { return TestFlag(MessageFlag::kNewMessage); }
  void SetPrivate(bool on) { SetFlag(MessageFlag::kPrivate, on); }
  void SetInFolder(bool on) { SetFlag(MessageFlag::kInFolder, on); }
  void SetChronicle(bool on) { SetFlag(MessageFlag::kChronicle, on); }
  void SetDeleted(bool on) { SetFlag(MessageFlag::kDeleted, on); }
  void SetArchived(bool on) { SetFlag(MessageFlag::kArchived, on); }
  void SetOutgoing(bool on) { SetFlag(MessageFlag::kOutgoing, on); }
  void SetNewMessage(bool on) { SetFlag(MessageFlag::kNewMessage, on); }

 private:
  alignas(std::atomic_ref<std::uint16_t>::required_alignment) std::uint16_t flags_ = 0;
};

// A zeroed entry with the three numbers set and FolderNumber 0; not yet in
// any list. Importers fill the rest, store its text and then append it.
MessageEntry MakeEntry(std::int32_t message_number, std::int32_t conference_number,
                       std::int32_t bbs_number);

// Applies the archive option: Keep or Expire set Archived, Discard sets
// Deleted, none changes nothing.
void ProcessMessage(MessageEntry& entry);

// True when the entry is to be deleted by the expiry rule: archive option
// Expire and `now` at or after ExpiryDate (0 counts as long past). Never for
// an outgoing message: a reply not yet sent leaves only by the user's Discard.
bool IsExpired(const MessageEntry& entry, PackedDate now);

// The expiry check views apply: an expired entry gets Deleted and the
// answer is true (the caller skips it).
bool ExpireIfDue(MessageEntry& entry, PackedDate now);

}  // namespace qp
