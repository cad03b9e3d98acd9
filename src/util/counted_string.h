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
    const std::uint8_t old = len_;
    len_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    if (len_ > 0) std::memmove(data_.data(), text.data(), len_);  // text may view this
    // The bytes past the text stay 0, so that Encode copies the field whole.
    if (old > len_) std::memset(data_.data() + len_, 0, old - len_);
  }
  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  std::string_view View() const { return std::string_view(data_.data(), len_); }
  std::string Str() const { return std::string(View()); }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }

  // Reads N + 1 stored bytes. A length byte above N (a damaged record) is
  // read as N.
  static CountedString Decode(const std::uint8_t* stored) {
    CountedString s;
    s.len_ = static_cast<std::uint8_t>(std::min<std::size_t>(stored[0], N));
    std::memcpy(s.data_.data(), stored + 1, s.len_);
    return s;
  }

  // Writes N + 1 bytes: the length, the text, then zeros to the field's end
  // (as kept in data_), in one copy of a known size.
  void Encode(std::uint8_t* stored) const {
    std::uint8_t whole[N + 1];
    whole[0] = len_;
    std::memcpy(whole + 1, data_.data(), N);
    std::memcpy(stored, whole, N + 1);
  }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }

 private:
  std::uint8_t len_ = 0;
  std::array<char, N> data_{};
};

}  // namespace qp
