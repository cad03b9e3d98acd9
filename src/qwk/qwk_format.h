// The QWK block format shared by the packet reader and the reply writer.
//
// MESSAGES.DAT (and a reply file <BBSID>.MSG) is a run of 128-byte blocks,
// numbered from 1. Block 1 is the packet's own header block (in a reply file
// the BBS ID, blank-padded). Each message is one header block and its text
// blocks; the header's block count includes the header.
//
// Message header block (text fields blank-padded):
//
//   offset width  field
//      0    1     status: '*' private read, '+' private, '-' public read, ' '
//      1    7     message number, decimal (in a reply: the conference)
//      8    8     date MM-DD-YY (replies write MM/DD/YY)
//     16    5     time HH:MM
//     21   25     To
//     46   25     From
//     71   25     Subject
//     96   12     password
//    108    8     reference message number
//    116    6     block count including the header, decimal
//    122    1     active flag, 0xE1
//    123    2     conference number, uint16 little-endian
//    125    2     logical message number
//    127    1     '*' when the message carries a network tag line
//
// Text: lines each ended by 0xE3, blank-padded to the end of the last block.
//
// Index file *.NDX: 5-byte records
//      0    4     header block number, Microsoft Binary Format single
//      4    1     conference number (unused)
//
//   qp::QwkHeader h = qp::DecodeHeader(block);
//   qp::PackedDate d = qp::HeaderDate(h.date, h.time);
//   std::int64_t at = qp::MbfToInteger(record);      // 00 00 00 82 -> 2
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/counted_string.h"
#include "util/packed_date.h"

namespace qp {

inline constexpr std::size_t kQwkBlockSize = 128;
inline constexpr std::size_t kIndexRecordSize = 5;
inline constexpr std::uint8_t kQwkLineEnd = 0xE3;
inline constexpr std::uint8_t kQwkActive = 0xE1;
inline constexpr std::size_t kQwkFieldWidth = 25;

namespace qwk_offset {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kNumber = 1;
inline constexpr std::size_t kDate = 8;
inline constexpr std::size_t kTime = 16;
inline constexpr std::size_t kTo = 21;
inline constexpr std::size_t kFrom = 46;
inline constexpr std::size_t kSubject = 71;
inline constexpr std::size_t kPassword = 96;
inline constexpr std::size_t kReference = 108;
inline constexpr std::size_t kBlocks = 116;
inline constexpr std::size_t kActive = 122;
inline constexpr std::size_t kConference = 123;
inline constexpr std::size_t kLogical = 125;
inline constexpr std::size_t kNetTag = 127;
}  // namespace qwk_offset
static_assert(qwk_offset::kNetTag + 1 == kQwkBlockSize);
static_assert(qwk_offset::kBlocks + 6 == qwk_offset::kActive);
static_assert(qwk_offset::kSubject + kQwkFieldWidth == qwk_offset::kPassword);

struct QwkHeader {
  char status = ' ';
  std::int32_t message_number = 0;
  CountedString<10> date;
  CountedString<10> time;
  CountedString<80> to;
  CountedString<80> from;
  CountedString<80> subject;
  CountedString<12> password;
  std::int32_t block_count = 0;
  std::int32_t conference_number = 0;
  bool network_tag = false;
};

QwkHeader DecodeHeader(std::span<const std::uint8_t, kQwkBlockSize> block);

// The parts of "MM-DD-YY" and "HH:MM[:SS]": a part that is not a number
// reads 0; years below 49 are 20YY, the others 19YY.
DateTimeParts HeaderDateParts(std::string_view date, std::string_view time);
// Those parts packed. A year before 1980 cannot be packed and gives
// 1 January 1980 at the given time.
PackedDate HeaderDate(std::string_view date, std::string_view time);

// What a reply header carries; the writer fills the rest with blanks.
struct ReplyHeader {
  char status = ' ';
  std::int32_t conference_number = 0;
  PackedDate date = 0;
  std::string_view to;  // the first 25 characters are written
  std::string_view from;
  std::string_view subject;
  std::int32_t block_count = 0;
};

void EncodeReplyHeader(const ReplyHeader& h, std::span<std::uint8_t, kQwkBlockSize> block);

// The status character of a message from its Private flag and whether it
// has been read; and back.
char StatusFor(bool is_private, bool is_read);

// Microsoft Binary Format single, as index files store block numbers.
std::int64_t MbfToInteger(std::span<const std::uint8_t, 4> bytes);
// The MBF bytes of a positive whole number below 2^24 (for making packets).
void IntegerToMbf(std::uint32_t value, std::span<std::uint8_t, 4> out);

}  // namespace qp
