/*
 * Converts a message between its 512-byte index record and its in-memory entry, and applies the
 * flag, archive and expiry rules to that entry. Decode and Encode work from one table of offsets
 * and must change together. Flag changes on an existing entry end in FlagRef, whose atomic
 * operations let several threads change different bits. ProcessMessage and ExpireIfDue turn the
 * archive option into flag bits and leave the option itself alone.
 */
#include "msgbase/message_entry.h"

#include <cstring>

#include "util/bytes.h"

namespace qp {

namespace {

// Byte offsets into the record. A counted string takes 65 bytes, one for the count and 64 for the
// text, so ToName at 21 puts FromName at 86.
constexpr std::size_t kTag = 0;
constexpr std::size_t kBbsNumber = 5;
constexpr std::size_t kConferenceNumber = 9;
constexpr std::size_t kMessageNumber = 13;
constexpr std::size_t kFolderNumber = 17;
constexpr std::size_t kToName = 21;
constexpr std::size_t kFromName = 86;
constexpr std::size_t kSubject = 151;
constexpr std::size_t kReplyAddress = 216;
constexpr std::size_t kMessageId = 281;
constexpr std::size_t kFlags = 346;
constexpr std::size_t kArchiveOption = 348;
constexpr std::size_t kDate = 350;
constexpr std::size_t kReadDate = 354;
constexpr std::size_t kExpiryDate = 362;
constexpr std::size_t kLineCount = 370;
constexpr std::size_t kTextSize = 374;
constexpr std::size_t kTextOffset = 378;
constexpr std::size_t kReplyViaConference = 486;
constexpr std::size_t kReplyViaBbs = 490;

// The fields and reserved bytes fill the record without a gap.
static_assert(kTag + 5 == kBbsNumber && kFolderNumber + 4 == kToName);
static_assert(kToName + 65 == kFromName && kFromName + 65 == kSubject &&
              kSubject + 65 == kReplyAddress && kReplyAddress + 65 == kMessageId);
static_assert(kMessageId + 65 == kFlags);
static_assert(kReadDate + 4 + 4 == kExpiryDate && kExpiryDate + 4 + 4 == kLineCount);
static_assert(kTextOffset + 4 + 104 == kReplyViaConference);
// 490 + 4 + 18 = 512, so the reserved tail ends exactly with the record.
static_assert(kReplyViaBbs + 4 + 18 == kMessageEntrySize);

// Only access through this reference is atomic; touching flags_ directly is sound only while no
// other thread can reach the entry.
std::atomic_ref<std::uint16_t> FlagRef(const std::uint16_t& flags) {
  // The flag word is never a genuinely const object: entries live in the
  // message list or in locals.
  return std::atomic_ref<std::uint16_t>(const_cast<std::uint16_t&>(flags));
}

}  // namespace

// Written out because std::atomic cannot be copied, which would delete the implicit copy. A new
// field has to be added here, in operator=, and in Decode and Encode if it is stored.
// ArchiveOption and the flags are loaded separately, so they are not one snapshot.
MessageEntry::MessageEntry(const MessageEntry& other)
    : BbsNumber(other.BbsNumber),
      ConferenceNumber(other.ConferenceNumber),
      MessageNumber(other.MessageNumber),
      FolderNumber(other.FolderNumber),
      ToName(other.ToName),
      FromName(other.FromName),
      Subject(other.Subject),
      ReplyAddress(other.ReplyAddress),
      MessageId(other.MessageId),
      ArchiveOption(other.ArchiveOption.load()),
      Date(other.Date),
      ReadDate(other.ReadDate),
      ExpiryDate(other.ExpiryDate),
      LineCount(other.LineCount),
      TextSize(other.TextSize),
      TextOffset(other.TextOffset),
      ReplyViaConference(other.ReplyViaConference),
      ReplyViaBbs(other.ReplyViaBbs),
      flags_(other.Flags()) {}

MessageEntry& MessageEntry::operator=(const MessageEntry& other) {
  if (this == &other) return *this;
  BbsNumber = other.BbsNumber;
  ConferenceNumber = other.ConferenceNumber;
  MessageNumber = other.MessageNumber;
  FolderNumber = other.FolderNumber;
  ToName = other.ToName;
  FromName = other.FromName;
  Subject = other.Subject;
  ReplyAddress = other.ReplyAddress;
  MessageId = other.MessageId;
  ArchiveOption = other.ArchiveOption.load();
  Date = other.Date;
  ReadDate = other.ReadDate;
  ExpiryDate = other.ExpiryDate;
  LineCount = other.LineCount;
  TextSize = other.TextSize;
  TextOffset = other.TextOffset;
  ReplyViaConference = other.ReplyViaConference;
  ReplyViaBbs = other.ReplyViaBbs;
  SetFlags(other.Flags());
  return *this;
}

// The fixed-size span settles the length at compile time, so no offset needs a bounds check. The
// tag and the reserved bytes are not looked at.
MessageEntry MessageEntry::Decode(std::span<const std::uint8_t, kMessageEntrySize> b) {
  const std::uint8_t* p = b.data();
  MessageEntry e;
  e.BbsNumber = GetInt32(p + kBbsNumber);
  e.ConferenceNumber = GetInt32(p + kConferenceNumber);
  e.MessageNumber = GetInt32(p + kMessageNumber);
  e.FolderNumber = GetInt32(p + kFolderNumber);
  e.ToName = CountedString<64>::Decode(p + kToName);
  e.FromName = CountedString<64>::Decode(p + kFromName);
  e.Subject = CountedString<64>::Decode(p + kSubject);
  e.ReplyAddress = CountedString<64>::Decode(p + kReplyAddress);
  e.MessageId = CountedString<64>::Decode(p + kMessageId);
  // A plain write is enough, since e is still a local that no other thread can reach. Bits 8 to 15
  // are kept as read.
  e.flags_ = GetUint16(p + kFlags);
  e.ArchiveOption = GetUint16(p + kArchiveOption);
  e.Date = GetUint32(p + kDate);
  e.ReadDate = GetUint32(p + kReadDate);
  e.ExpiryDate = GetUint32(p + kExpiryDate);
  e.LineCount = GetInt32(p + kLineCount);
  e.TextSize = GetInt32(p + kTextSize);
  e.TextOffset = GetInt32(p + kTextOffset);
  e.ReplyViaConference = GetInt32(p + kReplyViaConference);
  e.ReplyViaBbs = GetInt32(p + kReplyViaBbs);
  return e;
}

void MessageEntry::Encode(std::span<std::uint8_t, kMessageEntrySize> b) const {
  // Every byte is written once: the fields, and 0 in the reserved ones.
  std::uint8_t* p = b.data();
  PutUint32(p + kTag, kRecordTag);
  p[kTag + 4] = 0;
  PutInt32(p + kBbsNumber, BbsNumber);
  PutInt32(p + kConferenceNumber, ConferenceNumber);
  PutInt32(p + kMessageNumber, MessageNumber);
  PutInt32(p + kFolderNumber, FolderNumber);
  ToName.Encode(p + kToName);
  FromName.Encode(p + kFromName);
  Subject.Encode(p + kSubject);
  ReplyAddress.Encode(p + kReplyAddress);
  MessageId.Encode(p + kMessageId);
  PutUint16(p + kFlags, Flags());
  PutUint16(p + kArchiveOption, ArchiveOption);
  PutUint32(p + kDate, Date);
  PutUint32(p + kReadDate, ReadDate);
  std::memset(p + kReadDate + 4, 0, 4);
  PutUint32(p + kExpiryDate, ExpiryDate);
  std::memset(p + kExpiryDate + 4, 0, 4);
  PutInt32(p + kLineCount, LineCount);
  PutInt32(p + kTextSize, TextSize);
  PutInt32(p + kTextOffset, TextOffset);
  std::memset(p + kTextOffset + 4, 0, 104);
  PutInt32(p + kReplyViaConference, ReplyViaConference);
  PutInt32(p + kReplyViaBbs, ReplyViaBbs);
  std::memset(p + kReplyViaBbs + 4, 0, 18);
}

// Relaxed order keeps the word itself whole but orders no other field: seeing a flag set does not
// mean another thread's other writes to the entry are visible.
std::uint16_t MessageEntry::Flags() const {
  return FlagRef(flags_).load(std::memory_order_relaxed);
}

void MessageEntry::SetFlags(std::uint16_t flags) {
  FlagRef(flags_).store(flags, std::memory_order_relaxed);
}

// The range check comes before the shift, because shifting by a negative or too large count is
// undefined. The word can hold bits 8 to 15, but they are not reported here.
bool MessageEntry::TestFlag(int bit) const {
  if (bit < 0 || bit > 7) return false;
  return (Flags() >> bit) & 1u;
}

// One read-modify-write step, so another thread's change to a different bit is not lost, as it
// could be with Flags followed by SetFlags. Bit 3 ors in 0x0008.
void MessageEntry::SetFlag(int bit) {
  if (bit < 0 || bit > 7) return;
  FlagRef(flags_).fetch_or(static_cast<std::uint16_t>(1u << bit), std::memory_order_relaxed);
}

// The cast trims the inverted mask to 16 bits: bit 3 gives 0xFFF7, which leaves the other bits as
// they were.
void MessageEntry::ClearFlag(int bit) {
  if (bit < 0 || bit > 7) return;
  FlagRef(flags_).fetch_and(static_cast<std::uint16_t>(~(1u << bit)), std::memory_order_relaxed);
}

// The arguments run from message to board, the reverse of the record order, and share one type, so
// the compiler does not catch a swap.
MessageEntry MakeEntry(std::int32_t message_number, std::int32_t conference_number,
                       std::int32_t bbs_number) {
  MessageEntry e;
  e.MessageNumber = message_number;
  e.ConferenceNumber = conference_number;
  e.BbsNumber = bbs_number;
  e.FolderNumber = 0;
  return e;
}

// Only sets bits, so an Archived or Deleted flag left by an earlier option stays. A value outside
// the enum, such as 3, changes nothing.
void ProcessMessage(MessageEntry& entry) {
  switch (entry.ArchiveOption) {
    case kArchiveKeep:
    case kArchiveExpire:
      entry.SetArchived(true);
      break;
    case kArchiveDiscard:
      entry.SetDeleted(true);
      break;
    default:
      break;
  }
}

bool IsExpired(const MessageEntry& entry, PackedDate now) {
  // A reply not yet sent never expires: only the user's Discard deletes it.
  return entry.ArchiveOption == kArchiveExpire && now >= entry.ExpiryDate && !entry.IsOutgoing();
}

// Answers true again for an entry already Deleted, since IsExpired does not look at that flag.
bool ExpireIfDue(MessageEntry& entry, PackedDate now) {
  if (!IsExpired(entry, now)) return false;
  entry.SetDeleted(true);
  return true;
}

}  // namespace qp
