// The registry of mail sources (BBSes) and their conferences.
//
// BbsEntry, 512 bytes, the record of BBSCFG.DAT (CS[n]: n + 1 bytes):
//
//   offset width    field
//      0   4        reserved
//      4   int32    BbsNumber            unique, from 1; the sort key
//      8   CS[8]    Kind                 "QWK" or "SOUP"
//     17   CS[8]    BbsId                QWK BBS ID, "Usenet" for SOUP; names
//                                        the conference file <BbsId>.BBS
//     26   CS[64]   UserName
//     91   CS[64]   ControlInfo
//    156   CS[64]   ControlName
//    221   CS[25]   AddCommand           "ADD" or empty
//    247   CS[25]   DropCommand          "DROP" or empty
//    273   CS[25]   ResetCommand         "RESET" or empty
//    299   int32    reserved             4 for the SOUP source
//    303   4        Conferences          meaningless on disk, written 0
//    307   CS[3]    Archiver             ArchiverEntry name
//    311   int32    MessageCounter       SOUP: last message number given
//    315   bool     BinaryReplies
//    316   bool     AutoQuote
//    317   195      reserved
//
// ConferenceEntry, 256 bytes, the record of a conference file:
//
//      0   4        reserved
//      4   int32    ConferenceNumber     the sort key within its BBS
//      8   CS[64]   Name
//     73   bool     MailArea
//     74   bool     InternetConference
//     75   uint8    ArchiveOption        1 Discard, 2 Keep, 4 Expire; 0 reads as 4
//     76   180      reserved
//
// Reserved bytes are written as zero, except the SOUP source's 4 at 299.
//
//   qp::Registry reg;
//   qp::RegistryLoad r = reg.Load(dir, config.EmailAddress.View());
//   qp::BbsEntry* bbs = reg.FindById("MYBBS");
//   bbs->conferences.SetName(3, "Local chat");
//   reg.Save(dir);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/counted_string.h"

namespace qp {

inline constexpr std::size_t kBbsEntrySize = 512;
inline constexpr std::size_t kConferenceEntrySize = 256;
inline constexpr char kRegistryFile[] = "BBSCFG.DAT";
inline constexpr char kKindQwk[] = "QWK";
inline constexpr char kKindSoup[] = "SOUP";
inline constexpr char kSoupBbsId[] = "Usenet";

struct ConferenceEntry {
  std::int32_t ConferenceNumber = 0;
  CountedString<64> Name;
  bool MailArea = false;
  bool InternetConference = false;
  std::uint8_t ArchiveOption = 4;

  // Decodes the record as stored; ArchiveOption 0 stays 0 here (the loader
  // reads it as Expire).
  static ConferenceEntry Decode(std::span<const std::uint8_t, kConferenceEntrySize> bytes);
  void Encode(std::span<std::uint8_t, kConferenceEntrySize> bytes) const;
  friend bool operator==(const ConferenceEntry&, const ConferenceEntry&) = default;
};

// The conferences of one BBS, sorted by number, no duplicates.
class ConferenceList {
 public:
  // Inserts a conference (name cut to 64); false when the number exists.
  bool Add(std::int32_t number, std::string_view name, bool mail_area, bool internet,
           std::uint8_t archive_option);
  ConferenceEntry* Find(std::int32_t number);
  const ConferenceEntry* Find(std::int32_t number) const;
  // The name, or the empty text when there is no such conference.
  std::string Name(std::int32_t number) const;
  // MailArea, or false when there is no such conference.
  bool IsMailArea(std::int32_t number) const;
  // The first conference, in list order, whose name equals `name` with a-z
  // upper-cased; -1 when none.
  std::int32_t NumberByName(std::string_view name) const;
  // Renames the conference, or adds it (not a mail area, not Internet,
  // archive option Expire) when it does not exist.
  void SetName(std::int32_t number, std::string_view name);
  bool Remove(std::int32_t number);

  const std::vector<ConferenceEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<ConferenceEntry> entries_;  // sorted by ConferenceNumber
};

struct BbsEntry {
  std::int32_t BbsNumber = 0;
  CountedString<8> Kind;
  CountedString<8> BbsId;
  CountedString<64> UserName;
  CountedString<64> ControlInfo;
  CountedString<64> ControlName;
  CountedString<25> AddCommand;
  CountedString<25> DropCommand;
  CountedString<25> ResetCommand;
  CountedString<3> Archiver;
  std::int32_t MessageCounter = 0;
  bool BinaryReplies = false;
  bool AutoQuote = false;

  ConferenceList conferences;  // in memory only

  bool IsSoup() const { return Kind.View() == kKindSoup; }

  // Decodes the 512 stored bytes; the conference list stays empty.
  static BbsEntry Decode(std::span<const std::uint8_t, kBbsEntrySize> bytes);
  void Encode(std::span<std::uint8_t, kBbsEntrySize> bytes) const;

  // The conference file's name: BbsId followed by ".BBS".
  std::string ConferenceFileName() const { return BbsId.Str() + ".BBS"; }
};

struct RegistryLoad {
  std::size_t loaded = 0;
  // For the user, one line per problem (a missing conference file, a torn
  // record); empty when all was read.
  std::string notice;
};

// The registry: BBSes sorted by number, duplicates refused. It is changed by
// an import's worker thread and by the dialogs, never both at once (the busy
// flags keep the dialogs closed while an import runs).
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  BbsEntry* Find(std::int32_t number);
  const BbsEntry* Find(std::int32_t number) const;
  // Exact, case-sensitive comparison with BbsId; the last match wins.
  BbsEntry* FindById(std::string_view id);
  // The highest BbsNumber plus 1; 1 when empty.
  std::int32_t NextBbsNumber() const;
  // Sorted insertion; null (and the entry dropped) when the number exists.
  BbsEntry* Insert(BbsEntry entry);

  std::size_t size() const { return entries_.size(); }
  // In registry (number) order.
  const std::vector<std::unique_ptr<BbsEntry>>& entries() const { return entries_; }

  // Writes BBSCFG.DAT and every conference file.
  void Save(const std::filesystem::path& dir) const;
  // Reads BBSCFG.DAT (nothing when missing) into the empty registry; trims
  // UserName, sets the SOUP source's UserName to `email_address` and a
  // negative MessageCounter to 0, reads ArchiveOption 0 as Expire. A missing
  // conference file leaves that BBS with no conferences and is told in the
  // notice; the file is not written until the user has been told.
  RegistryLoad Load(const std::filesystem::path& dir, std::string_view email_address);

 private:
  std::vector<std::unique_ptr<BbsEntry>> entries_;  // sorted by BbsNumber
};

}  // namespace qp
