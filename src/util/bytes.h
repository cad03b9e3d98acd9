// Little-endian integer coding for the program's fixed-layout records.
//
// Every stored record is decoded and encoded field by field through these
// helpers; no struct is ever laid over file bytes.
//
//   std::array<std::uint8_t, 4> b{};
//   qp::PutInt32(b.data(), -2);
//   assert(qp::GetInt32(b.data()) == -2);
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace qp {

using Byte = std::uint8_t;

inline std::uint16_t GetUint16(const Byte* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetUint32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t GetInt32(const Byte* p) { return static_cast<std::int32_t>(GetUint32(p)); }

inline void PutUint16(Byte* p, std::uint16_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}

inline void PutUint32(Byte* p, std::uint32_t v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  p[2] = static_cast<Byte>(v >> 16);
  p[3] = static_cast<Byte>(v >> 24);
}

inline void PutInt32(Byte* p, std::int32_t v) { PutUint32(p, static_cast<std::uint32_t>(v)); }

}  // namespace qp
