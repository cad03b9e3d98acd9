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
// Threads. The registry is changed by the import workers (a new board, new
// conferences, the SOUP source's counter) while the window thread reads it
// (views, dialogs) and may change it (the BBS configuration), and the
// search and export workers read it.
// So the boards live in a BbsTable that only the Registry's lock reaches:
//   - every change, on any thread, happens inside Write();
//   - a reader holds the lock for the whole read (Read(), which must not
//     outlast a short piece of work: no dialog, no external program, no
//     text-file turn inside it) or works on a copy (Snapshot()), as a dialog
//     that lists the boards does;
//   - no pointer or reference into the table is kept past the Read() or
//     Write() that gave it.
// Save() and Load() take the lock themselves.
//
//   qp::Registry registry;
//   qp::RegistryLoad r = registry.Load(dir, config.EmailAddress.View());
//   registry.Write([](qp::BbsTable& t) {
//     if (qp::BbsEntry* bbs = t.FindById("MYBBS")) bbs->conferences.SetName(3, "Local chat");
//   });
//   qp::BbsTable boards = registry.Snapshot();   // for a dialog's list
//   registry.Save(dir);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/counted_string.h"
#include "util/lock_hook.h"
#include "util/status.h"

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
  // The board's own name (CONTROL.DAT's first line), renewed by every
  // import; empty for the SOUP source and for boards registered before it
  // was kept. Stored at offset 317 (CountedString[64]) in what was the
  // record's reserved tail; bytes 382-511 stay reserved.
  CountedString<64> BoardName;

  ConferenceList conferences;  // in memory only

  bool IsSoup() const { return Kind.View() == kKindSoup; }

  // Decodes the 512 stored bytes; the conference list stays empty.
  static BbsEntry Decode(std::span<const std::uint8_t, kBbsEntrySize> bytes);
  void Encode(std::span<std::uint8_t, kBbsEntrySize> bytes) const;

  // The conference file's name: BbsId followed by ".BBS".
  std::string ConferenceFileName() const { return BbsId.Str() + ".BBS"; }
};

// The board as the user knows it: its name, "Usenet" for the SOUP source,
// or its ID when it has no name.
std::string BoardTitle(const BbsEntry& board);

// A BBS ID as it can name a file in the data directory: every ":", "\",
// "/" and 0 byte made "_". The QWK import cleans the ID of CONTROL.DAT this
// way, and loading BBSCFG.DAT cleans what it reads.
std::string FileSafeBbsId(std::string_view id);

struct RegistryLoad {
  std::size_t loaded = 0;
  // For the user, one line per problem (a missing conference file, a
  // damaged file, a BBS ID mended or refused); empty when all was read.
  std::string notice;
  // The files found damaged, each kept aside as <NAME>.BAD before the
  // registry was read from it.
  std::vector<std::string> damaged;
};

class MessageList;

// The boards and conferences the messages of the index belong to, with how
// many messages each: BBS number → conference number → messages. The
// registry load checks its files against them.
using BoardsInUse = std::map<std::int32_t, std::map<std::int32_t, std::size_t>>;

// The boards of the messages not Deleted (BBS number 0, no board, left out).
BoardsInUse BoardsOfMessages(const MessageList& list);

// The boards: BBSes sorted by number, duplicates refused. No lock of its
// own: reached through a Registry's Read and Write, or owned as a copy.
class BbsTable {
 public:
  BbsTable() = default;
  BbsTable(const BbsTable& other);  // copies every board and its conferences
  BbsTable& operator=(const BbsTable& other);
  BbsTable(BbsTable&&) = default;
  BbsTable& operator=(BbsTable&&) = default;

  BbsEntry* Find(std::int32_t number);
  const BbsEntry* Find(std::int32_t number) const;
  // Exact, case-sensitive comparison with BbsId; the last match wins.
  BbsEntry* FindById(std::string_view id);
  const BbsEntry* FindById(std::string_view id) const;
  // The highest BbsNumber plus 1; 1 when empty.
  std::int32_t NextBbsNumber() const;
  // Sorted insertion; null (and the entry dropped) when the number exists.
  BbsEntry* Insert(BbsEntry entry);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // In registry (number) order.
  const std::vector<std::unique_ptr<BbsEntry>>& entries() const { return entries_; }

  // Writes every conference file, then BBSCFG.DAT, each replaced whole
  // (WriteFileBytes). A failure names the file and the reason; the files
  // not yet written keep their old contents.
  Status Save(const std::filesystem::path& dir) const;
  // Reads BBSCFG.DAT (nothing when missing) into the empty table; trims
  // UserName, sets the SOUP source's UserName to `email_address` and a
  // negative MessageCounter to 0, reads ArchiveOption 0 as Expire.
  //
  // A BbsId that cannot name a file as it stands is cleaned (FileSafeBbsId);
  // a record with no BbsId is left out. Both are told in the notice. A
  // missing conference file leaves that BBS with no conferences and is told
  // in the notice; the file is not written until the user has been told.
  // A BBSCFG.DAT or conference file that exists but cannot be read takes the
  // fatal path: an empty registry would be saved over the user's boards.
  //
  // A damaged file is told in the notice, kept aside as <NAME>.BAD
  // (util/damaged_file.h), and its whole records are read. BBSCFG.DAT is
  // damaged when it ends in a partial record, when it lacks a board whose
  // conference file is here (no board is ever removed), or one that
  // messages of `in_use` belong to. A conference file is damaged when it
  // ends in a partial record, or when messages of its board are in
  // conferences numbered above its last one (its records are sorted, so a
  // file cut short loses the highest); the next save writes it back with
  // what was read.
  RegistryLoad Load(const std::filesystem::path& dir, std::string_view email_address,
                    const BoardsInUse& in_use = {});

 private:
  std::vector<std::unique_ptr<BbsEntry>> entries_;  // sorted by BbsNumber
};

// Calls a threaded test makes to learn where the registry's users stand.
struct RegistryHooks {
  // Write() (or Save, Load) found the lock held elsewhere and is about to
  // wait for it.
  std::function<void()> write_waits;
};

// The registry: the one BbsTable of the program and the lock that guards it
// (the rules are at the top of this file). Any thread may call any function.
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Runs f(const BbsTable&) holding the lock shared; returns what f returns.
  // f must not call this Registry.
  template <typename F>
  decltype(auto) Read(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(std::as_const(table_));
  }

  // Runs f(BbsTable&) holding the lock alone; returns what f returns. f may
  // save the table (BbsTable::Save) but must not call this Registry.
  template <typename F>
  decltype(auto) Write(F&& f) {
    std::unique_lock lock(mutex_, std::defer_lock);
    LockTellingWait(lock, hooks_.write_waits);
    return std::forward<F>(f)(table_);
  }

  // A copy of the table, taken under the lock.
  BbsTable Snapshot() const;

  // BbsTable::Save under the lock (held alone, so two saves never mix their
  // writes).
  Status Save(const std::filesystem::path& dir) const;
  // BbsTable::Load into the empty registry, under the lock.
  RegistryLoad Load(const std::filesystem::path& dir, std::string_view email_address,
                    const BoardsInUse& in_use = {});

  // Before any other thread uses the registry.
  void SetHooksForTesting(RegistryHooks hooks) { hooks_ = std::move(hooks); }

 private:
  mutable std::shared_mutex mutex_;
  BbsTable table_;       // guarded by mutex_
  RegistryHooks hooks_;  // set before other threads start, then only read
};

}  // namespace qp
