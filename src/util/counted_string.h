// CountedString<N>: a text of at most N bytes, stored as one length byte
// followed by N character bytes (N + 1 bytes in all).
//
// Cutting a text to N bytes happens here and nowhere else.
//
//   qp::CountedString<8> id("MYBBS");
//   std::array<std::uint8_t, 9> stored{};
//   id.Encode(stored.data());            // 05 'M' 'Y' 'B' 'B' 'S' 00 00 00
//   auto back = qp::CountedString<8>::Decode(stored.data());
//
// The bytes are kept exactly as stored; no code page is applied.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qp {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string's length must fit in its length byte");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  CountedString() = default;
  // Implicit on purpose: a record field is assigned from any text, cut to N.
  CountedString(std::string_view text) { Assign(text); }  // NOLINT

  void Assign(std::string_view text) {
    const std::size_t old = std::min(size(), N);  // never more; said for the compiler
    const std::size_t n = std::min(text.size(), N);
    if (n > 0) std::memmove(bytes_.data() + 1, text.data(), n);  // text may view this
    bytes_[0] = static_cast<std::uint8_t>(n);
    // The bytes past the text stay 0, so that Encode copies the field whole.
    // Cleared sixteen at a time (past the old text they are 0 already):
    // a clearing of unknown length would become a slow string instruction.
    // A field narrower than a block is cleared byte by byte: its block loop
    // could only run if at + 16 wrapped, a path the compiler would otherwise
    // see as a write before the field.
    static constexpr std::uint8_t kZeros[16] = {};
    std::size_t at = 1 + n;
    if constexpr (N + 1 >= 16) {
      for (; at < 1 + old && at + 16 <= N + 1; at += 16) {
        std::memcpy(bytes_.data() + at, kZeros, 16);
      }
    }
    for (; at < 1 + old; ++at) bytes_[at] = 0;
  }
  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data() + 1), size());
  }
  std::string Str() const { return std::string(View()); }
  std::size_t size() const { return bytes_[0]; }
  bool empty() const { return bytes_[0] == 0; }

  // Reads N + 1 stored bytes. A length byte above N (a damaged record) is
  // read as N.
  static CountedString Decode(const std::uint8_t* stored) {
    CountedString s;
    const std::size_t n = std::min<std::size_t>(stored[0], N);
    s.bytes_[0] = static_cast<std::uint8_t>(n);
    std::memcpy(s.bytes_.data() + 1, stored + 1, n);
    return s;
  }

  // Writes N + 1 bytes: the length, the text, then zeros to the field's end
  // (as kept), in one straight copy of a known size.
  void Encode(std::uint8_t* stored) const { std::memcpy(stored, bytes_.data(), N + 1); }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }

 private:
  // The field as stored: the length byte, then the text and zeros.
  std::array<std::uint8_t, N + 1> bytes_{};
};

}  // namespace qp
