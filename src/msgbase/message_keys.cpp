/*
 * Finds messages an import has already taken, by a hash look-up confirmed through a comparison of
 * fields. KeyTable maps hashes to values by linear probing, and PendingKeys uses one table per
 * batch to index its vector of keys. Look-ups ask the current batch, then the one before.
 */
#include "msgbase/message_keys.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace qp {

MessageKey MessageKeyOf(const MessageEntry& entry) {
  MessageKey key;
  key.BbsNumber = entry.BbsNumber;
  key.ConferenceNumber = entry.ConferenceNumber;
  key.MessageNumber = entry.MessageNumber;
  key.Date = entry.Date;
  key.FromName = entry.FromName;
  key.Subject = entry.Subject;
  key.MessageId = entry.MessageId;
  return key;
}

// ---- KeyTable ----------------------------------------------------------------

void KeyTable::Reserve(std::size_t count) {
  // Erased slots count too, since they fill the table until a rehash. For 20 values and none
  // erased, 40 rounds up to 64 slots.
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, 2 * (count + erased_)));
  if (wanted > slots_.size()) Rehash(wanted);
}

bool KeyTable::Insert(std::uint64_t hash, std::uint64_t value) {
  if (value >= kLimit) return false;
  // At most half the slots in use (erased ones count until the rehash
  // drops them).
  if (2 * (used_ + erased_ + 1) > slots_.size()) {
    // Sized by live values only: 8 used in 16 slots grow to 64 on the next insert, while 3 used
    // and 5 erased are rehashed at 16.
    Rehash(std::bit_ceil(std::max<std::size_t>(16, 4 * (used_ + 1))));
  }
  const std::uint32_t mark = Mark(hash);
  Place(mark & mask_, Slot{mark, static_cast<std::uint32_t>(value)});
  ++used_;
  return true;
}

bool KeyTable::Erase(std::uint64_t hash, std::uint64_t value) {
  if (slots_.empty() || value >= kLimit) return false;
  const std::uint32_t mark = Mark(hash);
  // Ends without a counter because at least half of the slots are empty.
  for (std::size_t i = mark & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.value == kEmpty) return false;
    if (s.value == value && s.mark == mark) {
      // Left as a marker, so that a look-up goes on past it.
      s.value = kErased;
      --used_;
      ++erased_;
      return true;
    }
  }
}

void KeyTable::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  erased_ = 0;
}

// Needs an empty slot somewhere, or it would loop forever; erased slots are not reused.
void KeyTable::Place(std::size_t home, Slot slot) {
  for (std::size_t i = home;; i = (i + 1) & mask_) {
    if (slots_[i].value == kEmpty) {
      slots_[i] = slot;
      return;
    }
  }
}

void KeyTable::Rehash(std::size_t capacity) {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  mask_ = capacity - 1;
  erased_ = 0;
  for (const Slot& s : old) {
    // The mark is enough to find the new home, so the full hash need not be stored.
    if (s.value != kEmpty && s.value != kErased) Place(s.mark & mask_, s);
  }
}

// ---- PendingKeys --------------------------------------------------------------

bool PendingKeys::Batch::Contains(DuplicateRule rule, const MessageEntry& arriving,
                                  std::uint64_t hash) const {
  return table.Any(hash, [&](std::uint64_t i) { return SameMessage(rule, arriving, keys[i]); });
}

bool PendingKeys::Contains(const MessageEntry& arriving, std::uint64_t hash) const {
  return current_.Contains(rule_, arriving, hash) || before_.Contains(rule_, arriving, hash);
}

void PendingKeys::Add(const MessageEntry& arriving, std::uint64_t hash) {
  // The index is the size before push_back, so this line has to come first.
  current_.table.Insert(hash, current_.keys.size());
  current_.keys.push_back(MessageKeyOf(arriving));
}

void PendingKeys::NextBatch() {
  // After the swap current_ holds the older batch, so clearing it forgets the right keys.
  std::swap(before_, current_);
  current_.Clear();
}

void PendingKeys::Clear() {
  current_.Clear();
  before_.Clear();
}

}  // namespace qp
