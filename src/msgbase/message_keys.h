// Message keys: what tells an arriving message from the messages already in
// the base, so that an import stores a message it brought once before only
// once.
//
//   QWK   the same message when board, conference, message number, date,
//         sender and subject agree.
//   SOUP  the same message when the Message-ID agrees within the same board
//         and conference (an article posted to two newsgroups stays in
//         each); without a Message-ID, when board, conference, date, sender
//         and subject agree (its number is given here when it is stored, so
//         it tells nothing).
//
// A key is looked up by a 64-bit hash (KeyHash) and a hit is always
// confirmed by comparing the fields (SameMessage): two messages whose
// hashes collide are both stored. The hash leaves the message number out,
// so that both rules find a stored message by the same hash: a message
// with a Message-ID by board, conference and Message-ID, any other by
// board, conference, date, sender and subject.
//
//   const std::uint64_t hash = qp::KeyHash(entry);
//   if (pending.Contains(entry, hash)) skip(entry);    // taken from this packet before
//   else pending.Add(entry, hash);
//   ...
//   base.FindHeld(list, batch, hashes, qp::DuplicateRule::kQwk, held);  // held[i]: skip
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "msgbase/message_entry.h"

namespace qp {

enum class DuplicateRule : std::uint8_t {
  kQwk,   // board, conference, number, date, sender, subject
  kSoup,  // board, conference, Message-ID; without one: board, conference,
          // date, sender, subject
};

// The fields of a message that the rules compare, copied from its entry.
struct MessageKey {
  std::int32_t BbsNumber = 0;
  std::int32_t ConferenceNumber = 0;
  std::int32_t MessageNumber = 0;
  PackedDate Date = 0;
  CountedString<64> FromName;
  CountedString<64> Subject;
  CountedString<64> MessageId;
};

MessageKey MessageKeyOf(const MessageEntry& entry);

namespace keys_internal {

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDULL;
}

inline std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

inline std::uint64_t TextHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace keys_internal

// The hash of a message's key; never 0. `Message` is MessageEntry or
// MessageKey (the same field names).
template <class Message>
std::uint64_t KeyHash(const Message& m) {
  using namespace keys_internal;
  std::uint64_t h = Mix(static_cast<std::uint32_t>(m.BbsNumber), 0);
  h = Mix(h, static_cast<std::uint32_t>(m.ConferenceNumber));
  if (!m.MessageId.empty()) {
    h = Mix(h, 1);
    h = Mix(h, TextHash(m.MessageId.View()));
  } else {
    h = Mix(h, 2);
    h = Mix(h, m.Date);
    h = Mix(h, TextHash(m.FromName.View()));
    h = Mix(h, TextHash(m.Subject.View()));
  }
  h = Finish(h);
  return h == 0 ? 1 : h;
}

// True when `stored` is the message `arriving` stands for, by `rule`. Each
// is a MessageEntry or a MessageKey.
template <class Arriving, class Stored>
bool SameMessage(DuplicateRule rule, const Arriving& arriving, const Stored& stored) {
  if (arriving.BbsNumber != stored.BbsNumber ||
      arriving.ConferenceNumber != stored.ConferenceNumber)
    return false;
  if (rule == DuplicateRule::kSoup && !arriving.MessageId.empty())
    return arriving.MessageId == stored.MessageId;
  if (rule == DuplicateRule::kQwk && arriving.MessageNumber != stored.MessageNumber) return false;
  return stored.MessageId.empty() && arriving.Date == stored.Date &&
         arriving.FromName == stored.FromName && arriving.Subject == stored.Subject;
}

// KeyTable: key hashes, each with a value it stands for (a list position,
// an index), several values allowed for one hash. Open addressing: one
// 8-byte slot per value, holding the upper half of its hash (which also
// picks its home slot) and the value; at most half of the slots in use, so
// a look-up reads one or two. A value is found by its hash; values whose
// hashes share the upper half with it are offered too, which the caller's
// comparison turns away.
//
// Not safe for concurrent use: its owner says what guards it.
class KeyTable {
 public:
  // Values at or above this cannot be kept (they mark empty and erased
  // slots).
  static constexpr std::uint32_t kLimit = 0xFFFFFFFEu;

  std::size_t size() const { return used_; }

  // Room for `count` values in all without growing.
  void Reserve(std::size_t count);
  // Adds `value` under `hash`; false (nothing kept) for a value at or
  // above kLimit.
  bool Insert(std::uint64_t hash, std::uint64_t value);
  // Takes out one slot of `value` under `hash`; false when there is none.
  bool Erase(std::uint64_t hash, std::uint64_t value);
  // Empties the table, keeping its room.
  void Clear();

  // Asks the processor to fetch the slot where a look-up of `hash` starts,
  // so that a look-up a little later finds it in the cache.
  void Prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Mark(hash) & mask_]);
  }

  // Calls f(value) for every value under `hash` (and perhaps a few others)
  // until f returns true; returns whether it did.
  template <class F>
  bool Any(std::uint64_t hash, F&& f) const {
    if (slots_.empty()) return false;
    const std::uint32_t mark = Mark(hash);
    for (std::size_t i = mark & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value == kEmpty) return false;
      if (s.value != kErased && s.mark == mark && f(std::uint64_t{s.value})) return true;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kErased = 0xFFFFFFFEu;
  struct Slot {
    std::uint32_t mark = 0;  // the hash's upper half
    std::uint32_t value = kEmpty;
  };
  static_assert(sizeof(Slot) == 8);

  static std::uint32_t Mark(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  // Moves every value into a table of `capacity` slots (a power of two, at
  // most 2^32), leaving erased slots behind.
  void Rehash(std::size_t capacity);
  void Place(std::size_t home, Slot slot);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;    // slots holding a value
  std::size_t erased_ = 0;  // slots erased since the last rehash
};

// PendingKeys: the keys of the messages an import has taken from its
// packet and handed on for storing, not yet known to be stored. They are
// kept by batch: the keys added since the last NextBatch, and those of the
// batch before (which may still be being stored). One thread's.
//
//   pending.Add(key, hash);              // while a batch is read
//   if (storer.Store(batch).ok())        // the batch before is now stored
//     pending.NextBatch();               // its keys are in the base
class PendingKeys {
 public:
  explicit PendingKeys(DuplicateRule rule) : rule_(rule) {}

  bool Contains(const MessageEntry& arriving, std::uint64_t hash) const;
  void Add(const MessageEntry& arriving, std::uint64_t hash);
  // The batch before the last is stored: its keys are forgotten, and the
  // keys added so far become the batch before.
  void NextBatch();
  // Forgets the keys added since the last NextBatch: none of their messages
  // is on its way (the base held them all).
  void ForgetBatch() { current_.Clear(); }
  // Forgets every key.
  void Clear();

 private:
  struct Batch {
    std::vector<MessageKey> keys;
    KeyTable table;  // hash → index in keys
    bool Contains(DuplicateRule rule, const MessageEntry& arriving, std::uint64_t hash) const;
    void Clear() {
      keys.clear();
      table.Clear();
    }
  };
  DuplicateRule rule_;
  Batch current_;
  Batch before_;
};

}  // namespace qp
