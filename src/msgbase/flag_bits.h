// The flag word's bits as masks, for code that reads the flag word once
// (MessageEntry::Flags) and tests several bits of it.
//
//   const std::uint16_t f = entry.Flags();
//   if ((f & (qp::flag_bits::kDeleted | qp::flag_bits::kArchived)) == 0) ...
#pragma once

#include <cstdint>

#include "msgbase/message_entry.h"

namespace qp::flag_bits {

constexpr std::uint16_t Bit(MessageFlag f) {
  return static_cast<std::uint16_t>(1u << static_cast<int>(f));
}
inline constexpr std::uint16_t kDeleted = Bit(MessageFlag::kDeleted);
inline constexpr std::uint16_t kArchived = Bit(MessageFlag::kArchived);
inline constexpr std::uint16_t kChronicle = Bit(MessageFlag::kChronicle);
inline constexpr std::uint16_t kOutgoing = Bit(MessageFlag::kOutgoing);
inline constexpr std::uint16_t kInFolder = Bit(MessageFlag::kInFolder);

}  // namespace qp::flag_bits
