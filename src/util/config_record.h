// ConfigRecord: every user setting, the one 1280-byte record of CONFIG.QP.
//
// Layout (little-endian; CS[n] is a counted string of n + 1 bytes):
//
//   offset width      field
//      0   CS[64]     IncomingQwkPath       "in"
//     65   CS[64]     OutgoingRepPath       "out"
//    130   CS[64]     SoupPath              "soup"
//    195   CS[64]     TaglineProgram
//    260   CS[64]     EditorProgram
//    325   10 x CS[64] FunctionKeys (F2..F9 use elements 1..8)
//    975   CS[32]     HeaderPath            "."
//   1008   CS[31]     TaglineFile           "TAGLINES.QP"
//   1040   CS[16]     ReplyFileName         "REPLY.MSG"
//   1057   CS[16]     OriginalFileName      "ORIGINAL.MSG"
//   1074   9 bytes    reserved (zero)
//   1083   CS[30]     EmailAddress
//   1114   int32      AutoReplyConference
//   1118   int32      AutoReplyBbs          0 = e-mail replies off
//   1122   CS[64]     BrowserProgram
//   1187   CS[64]     SpellChecker
//   1252   28 bytes   reserved (zero)
//
// The record is read at start-up, edited in memory and written at a normal
// exit. The layout is stored: never move a field.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "util/counted_string.h"
#include "util/status.h"

namespace qp {

inline constexpr std::size_t kConfigRecordSize = 1280;
inline constexpr char kConfigFile[] = "CONFIG.QP";

struct ConfigRecord {
  CountedString<64> IncomingQwkPath;
  CountedString<64> OutgoingRepPath;
  CountedString<64> SoupPath;
  CountedString<64> TaglineProgram;
  CountedString<64> EditorProgram;
  std::array<CountedString<64>, 10> FunctionKeys;  // [1]..[8] are F2..F9
  CountedString<32> HeaderPath;
  CountedString<31> TaglineFile;
  CountedString<16> ReplyFileName;
  CountedString<16> OriginalFileName;
  CountedString<30> EmailAddress;
  std::int32_t AutoReplyConference = 0;
  std::int32_t AutoReplyBbs = 0;
  CountedString<64> BrowserProgram;
  CountedString<64> SpellChecker;

  // The record of a first start.
  static ConfigRecord Defaults();

  static ConfigRecord Decode(std::span<const std::uint8_t, kConfigRecordSize> bytes);
  void Encode(std::span<std::uint8_t, kConfigRecordSize> bytes) const;

  friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

struct ConfigLoad {
  ConfigRecord config;
  // Non-empty when CONFIG.QP exists but could not be used; the defaults are
  // in `config` then, and the caller tells the user before anything rewrites
  // the file.
  std::string notice;
};

// Reads CONFIG.QP from `dir`, or the defaults when it does not exist.
ConfigLoad LoadConfig(const std::filesystem::path& dir);

// Creates or overwrites CONFIG.QP in `dir` with the record as its only record.
Status SaveConfig(const std::filesystem::path& dir, const ConfigRecord& config);

}  // namespace qp
