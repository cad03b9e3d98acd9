/*
 * Converts between raw 128-byte QWK header blocks and C++ values, and between index-file floats
 * and whole numbers. DecodeHeader cuts a block into fixed-width fields and reports no errors, so
 * callers must check the results. Its date and time texts can go on to HeaderDate for packing.
 * EncodeReplyHeader is the opposite path, laying text over a blank-filled block.
 */
#include "qwk/qwk_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/bytes.h"
#include "util/text.h"

namespace qp {
namespace {

// The view points into the block itself and must not outlive it; the range is not checked.
std::string_view Field(std::span<const std::uint8_t, kQwkBlockSize> b, std::size_t at,
                       std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(b.data()) + at, width);
}

std::string_view TrimRight(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// A decimal part of a date or time text: every character a digit, else 0.
int NumberPart(std::string_view s) {
  if (s.empty()) return 0;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Cuts text that is too long and leaves the rest of a short field untouched, so the block must be
// blank-filled first.
void Put(std::span<std::uint8_t, kQwkBlockSize> b, std::size_t at, std::size_t width,
         std::string_view text) {
  const std::size_t n = std::min(width, text.size());
  std::memcpy(b.data() + at, text.data(), n);
}

}  // namespace

QwkHeader DecodeHeader(std::span<const std::uint8_t, kQwkBlockSize> b) {
  QwkHeader h;
  h.status = static_cast<char>(b[qwk_offset::kStatus]);
  std::int64_t number = 0;
  // Characters other than digits are skipped, so "12A34  " reads 1234; seven digits fit 32 bits.
  for (char c : Field(b, qwk_offset::kNumber, 7)) {
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  h.message_number = static_cast<std::int32_t>(number);
  h.date = TrimRight(Field(b, qwk_offset::kDate, 8));
  h.time = TrimRight(Field(b, qwk_offset::kTime, 5));
  h.to = TrimRight(Field(b, qwk_offset::kTo, kQwkFieldWidth));
  h.from = TrimRight(Field(b, qwk_offset::kFrom, kQwkFieldWidth));
  h.subject = TrimRight(Field(b, qwk_offset::kSubject, kQwkFieldWidth));
  h.password = TrimRight(Field(b, qwk_offset::kPassword, 12));
  // Trailing blanks removed, leading blanks skipped, then digits only.
  const std::string_view blocks = Trim(Field(b, qwk_offset::kBlocks, 6));
  // Stricter than the message number: one stray character, as in "2x", makes the whole count 0,
  // which ImportAt refuses.
  std::int32_t count = 0;
  for (char c : blocks) {
    if (c < '0' || c > '9') {
      count = 0;
      break;
    }
    count = count * 10 + (c - '0');
  }
  h.block_count = count;
  h.conference_number = GetUint16(b.data() + qwk_offset::kConference);
  h.network_tag = b[qwk_offset::kNetTag] == '*';
  return h;
}

DateTimeParts HeaderDateParts(std::string_view date, std::string_view time) {
  DateTimeParts p;
  // Parts are taken by position and the separators are not looked at, so 03/05/01 reads like
  // 03-05-01.
  p.month = NumberPart(Left(date, 2));
  p.day = NumberPart(Left(Right(date, 3), 2));
  const int yy = NumberPart(Left(Right(date, 6), 2));
  p.year = yy < 49 ? 2000 + yy : 1900 + yy;
  p.hour = NumberPart(Left(time, 2));
  p.minute = NumberPart(Left(Right(time, 3), 2));
  p.second = NumberPart(Left(Right(time, 6), 2));
  return p;
}

PackedDate HeaderDate(std::string_view date, std::string_view time) {
  DateTimeParts p = HeaderDateParts(date, time);
  if (p.year < 1980) {
    p.year = 1980;
    p.month = 1;
    p.day = 1;
  }
  return PackDate(p);
}

void EncodeReplyHeader(const ReplyHeader& h, std::span<std::uint8_t, kQwkBlockSize> b) {
  std::fill(b.begin(), b.end(), static_cast<std::uint8_t>(' '));
  b[qwk_offset::kStatus] = static_cast<std::uint8_t>(h.status);
  // The conference goes out twice: as decimal text here, and in binary at kConference, where
  // DecodeHeader reads it.
  Put(b, qwk_offset::kNumber, 7, IntToText(h.conference_number));
  const DateTimeParts p = UnpackDate(h.date);
  Put(b, qwk_offset::kDate, 8,
      TwoDigits(p.month) + "/" + TwoDigits(p.day) + "/" + TwoDigits(p.year % 100));
  Put(b, qwk_offset::kTime, 5, TwoDigits(p.hour) + ":" + TwoDigits(p.minute));
  Put(b, qwk_offset::kTo, kQwkFieldWidth, h.to);
  Put(b, qwk_offset::kFrom, kQwkFieldWidth, h.from);
  Put(b, qwk_offset::kSubject, kQwkFieldWidth, h.subject);
  Put(b, qwk_offset::kBlocks, 6, IntToText(h.block_count));
  b[qwk_offset::kActive] = kQwkActive;
  PutUint16(b.data() + qwk_offset::kConference, static_cast<std::uint16_t>(h.conference_number));
}

char StatusFor(bool is_private, bool is_read) {
  if (is_private) return is_read ? '*' : '+';
  return is_read ? '-' : ' ';
}

// The top byte is the exponent, bit 23 the sign, and the leading 1 of the 24-bit mantissa is
// implied. For 00 00 00 82, e is 130 and s is -22, so 0x800000 >> 22 gives 2. Fractions are cut
// toward zero, as the sign is applied last; a value too large to shift gives 0.
std::int64_t MbfToInteger(std::span<const std::uint8_t, 4> bytes) {
  const std::uint32_t v = GetUint32(bytes.data());
  const int e = static_cast<int>(v >> 24);
  if (e == 0) return 0;
  const std::int64_t m = (v & 0x7FFFFF) | 0x800000;
  const int s = e - 152;
  std::int64_t value = s >= 0 ? (s > 38 ? 0 : m << s) : (-s > 31 ? 0 : m >> -s);
  if (v & 0x800000) value = -value;
  return value;
}

void IntegerToMbf(std::uint32_t value, std::span<std::uint8_t, 4> out) {
  if (value == 0) {
    PutUint32(out.data(), 0);
    return;
  }
  const int bits = std::bit_width(value);  // 1..24
  // Moves the highest set bit to bit 23, where the mask below drops it and leaves the sign clear.
  // For 3, bits is 2, the mantissa 0xC00000 and the exponent 130: bytes 00 00 40 82.
  const std::uint32_t mantissa = value << (24 - bits);
  const std::uint32_t exponent = static_cast<std::uint32_t>(128 + bits);
  PutUint32(out.data(), (exponent << 24) | (mantissa & 0x7FFFFF));
}

}  // namespace qp
