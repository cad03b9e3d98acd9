/*
 * Turns board and conference records between fixed-size bytes and structs, and keeps both in
 * vectors sorted by number, which every lookup by number relies on. A load reads the registry
 * file, then the conference file each board's ID leads to, repairs some values on the way and
 * collects its complaints in one notice. A save writes the conference files first and the registry
 * last. The registry class at the end wraps one such table and puts copying, saving and loading
 * behind its lock or its access functions.
 */
#include "msgbase/registry.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "msgbase/registry_check.h"
#include "util/bytes.h"
#include "util/fatal.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

// BbsEntry offsets.
constexpr std::size_t kBbsNumber = 4;
// Each text field takes one byte more than its capacity, so the offsets follow from the sizes: 8 +
// 9 = 17, 17 + 9 = 26, 26 + 65 = 91.
constexpr std::size_t kKind = 8;
constexpr std::size_t kBbsId = 17;
constexpr std::size_t kUserName = 26;
constexpr std::size_t kControlInfo = 91;
constexpr std::size_t kControlName = 156;
constexpr std::size_t kAddCommand = 221;
constexpr std::size_t kDropCommand = 247;
constexpr std::size_t kResetCommand = 273;
constexpr std::size_t kSoupMarker = 299;
constexpr std::size_t kArchiver = 307;
constexpr std::size_t kMessageCounter = 311;
constexpr std::size_t kBinaryReplies = 315;
constexpr std::size_t kAutoQuote = 316;
// Taken from the reserved bytes, which older files hold as zeros: an empty
// name.
constexpr std::size_t kBoardName = 317;
// These tie the hand-written offsets together, so that a changed field size stops the build
// instead of shifting the file format. The last one adds up to 317 + 65 + 130 = 512 bytes.
static_assert(kResetCommand + 26 == kSoupMarker);
static_assert(kArchiver + 4 == kMessageCounter);
static_assert(kBoardName + 65 + 130 == kBbsEntrySize);

// ConferenceEntry offsets.
constexpr std::size_t kConferenceNumber = 4;
constexpr std::size_t kName = 8;
constexpr std::size_t kMailArea = 73;
constexpr std::size_t kInternet = 74;
constexpr std::size_t kArchiveOption = 75;
// 75 + 1 + 180 makes a record of 256 bytes; the 180 are reserved.
static_assert(kArchiveOption + 1 + 180 == kConferenceEntrySize);

// The value the SOUP source carries at offset 299; never read.
constexpr std::int32_t kSoupMarkerValue = 4;

}  // namespace

// ---- ConferenceEntry ---------------------------------------------------------

ConferenceEntry ConferenceEntry::Decode(std::span<const std::uint8_t, kConferenceEntrySize> b) {
  // Bytes 0 to 3 and the reserved tail are not looked at. Any nonzero flag byte reads as true,
  // though Encode writes only 0 or 1.
  const std::uint8_t* p = b.data();
  ConferenceEntry c;
  c.ConferenceNumber = GetInt32(p + kConferenceNumber);
  c.Name = CountedString<64>::Decode(p + kName);
  c.MailArea = p[kMailArea] != 0;
  c.InternetConference = p[kInternet] != 0;
  c.ArchiveOption = p[kArchiveOption];
  return c;
}

void ConferenceEntry::Encode(std::span<std::uint8_t, kConferenceEntrySize> b) const {
  std::uint8_t* p = b.data();
  // Clears the whole record first, so bytes without a field go out as zeros and not as leftovers
  // of the caller's buffer.
  std::memset(p, 0, kConferenceEntrySize);
  PutInt32(p + kConferenceNumber, ConferenceNumber);
  Name.Encode(p + kName);
  p[kMailArea] = MailArea ? 1 : 0;
  p[kInternet] = InternetConference ? 1 : 0;
  p[kArchiveOption] = ArchiveOption;
}

// ---- ConferenceList ------------------------------------------------------------

namespace {
// Gives the first entry whose number is not below the wanted one, or end(). That is also the place
// to insert, so callers must still compare the number. The vector must be sorted.
auto LowerByNumber(std::vector<ConferenceEntry>& v, std::int32_t number) {
  return std::lower_bound(v.begin(), v.end(), number, [](const ConferenceEntry& c, std::int32_t n) {
    return c.ConferenceNumber < n;
  });
}
}  // namespace

// Inserts at the sorted place. A number already present is refused and its entry stays as it was,
// so the first one added wins. An insertion can move the entries, which ends the validity of
// pointers from Find.
bool ConferenceList::Add(std::int32_t number, std::string_view name, bool mail_area, bool internet,
                         std::uint8_t archive_option) {
  auto at = LowerByNumber(entries_, number);
  if (at != entries_.end() && at->ConferenceNumber == number) return false;
  ConferenceEntry c;
  c.ConferenceNumber = number;
  c.Name = name;
  c.MailArea = mail_area;
  c.InternetConference = internet;
  c.ArchiveOption = archive_option;
  entries_.insert(at, c);
  return true;
}

ConferenceEntry* ConferenceList::Find(std::int32_t number) {
  auto at = LowerByNumber(entries_, number);
  // Points into the vector itself: use it before the next Add or Remove, and do not change
  // ConferenceNumber through it, or the sort order breaks.
  return (at != entries_.end() && at->ConferenceNumber == number) ? &*at : nullptr;
}

const ConferenceEntry* ConferenceList::Find(std::int32_t number) const {
  // Casting const away is harmless here because the other overload only searches.
  return const_cast<ConferenceList*>(this)->Find(number);
}

// An unknown number gives an empty string, the same as a conference with an empty name.
std::string ConferenceList::Name(std::int32_t number) const {
  const ConferenceEntry* c = Find(number);
  return c != nullptr ? c->Name.Str() : std::string();
}

bool ConferenceList::IsMailArea(std::int32_t number) const {
  const ConferenceEntry* c = Find(number);
  return c != nullptr && c->MailArea;
}

// Both names go through UpperCase before the comparison. When several conferences share a name,
// the lowest number wins, since the entries are in number order; -1 means no match.
std::int32_t ConferenceList::NumberByName(std::string_view name) const {
  const std::string wanted = UpperCase(name);
  for (const ConferenceEntry& c : entries_)
    if (UpperCase(c.Name.View()) == wanted) return c.ConferenceNumber;
  return -1;
}

void ConferenceList::SetName(std::int32_t number, std::string_view name) {
  if (ConferenceEntry* c = Find(number)) {
    c->Name = name;
    return;
  }
  // An unknown number becomes a new conference, neither mail area nor Internet, with archive
  // option 4, the value Load also puts in place of a stored 0.
  Add(number, name, false, false, 4);
}

bool ConferenceList::Remove(std::int32_t number) {
  auto at = LowerByNumber(entries_, number);
  if (at == entries_.end() || at->ConferenceNumber != number) return false;
  entries_.erase(at);
  return true;
}

// ---- BbsEntry -------------------------------------------------------------------

BbsEntry BbsEntry::Decode(std::span<const std::uint8_t, kBbsEntrySize> b) {
  // The conferences are not part of this record; Load adds them from the board's own file.
  const std::uint8_t* p = b.data();
  BbsEntry e;
  e.BbsNumber = GetInt32(p + kBbsNumber);
  e.Kind = CountedString<8>::Decode(p + kKind);
  e.BbsId = CountedString<8>::Decode(p + kBbsId);
  e.UserName = CountedString<64>::Decode(p + kUserName);
  e.ControlInfo = CountedString<64>::Decode(p + kControlInfo);
  e.ControlName = CountedString<64>::Decode(p + kControlName);
  e.AddCommand = CountedString<25>::Decode(p + kAddCommand);
  e.DropCommand = CountedString<25>::Decode(p + kDropCommand);
  e.ResetCommand = CountedString<25>::Decode(p + kResetCommand);
  e.Archiver = CountedString<3>::Decode(p + kArchiver);
  e.MessageCounter = GetInt32(p + kMessageCounter);
  e.BinaryReplies = p[kBinaryReplies] != 0;
  e.AutoQuote = p[kAutoQuote] != 0;
  e.BoardName = CountedString<64>::Decode(p + kBoardName);
  return e;
}

void BbsEntry::Encode(std::span<std::uint8_t, kBbsEntrySize> b) const {
  std::uint8_t* p = b.data();
  std::memset(p, 0, kBbsEntrySize);
  PutInt32(p + kBbsNumber, BbsNumber);
  Kind.Encode(p + kKind);
  BbsId.Encode(p + kBbsId);
  UserName.Encode(p + kUserName);
  ControlInfo.Encode(p + kControlInfo);
  ControlName.Encode(p + kControlName);
  AddCommand.Encode(p + kAddCommand);
  DropCommand.Encode(p + kDropCommand);
  ResetCommand.Encode(p + kResetCommand);
  // For other boards these four bytes keep the zeros of the memset above.
  if (IsSoup()) PutInt32(p + kSoupMarker, kSoupMarkerValue);
  Archiver.Encode(p + kArchiver);
  PutInt32(p + kMessageCounter, MessageCounter);
  p[kBinaryReplies] = BinaryReplies ? 1 : 0;
  p[kAutoQuote] = AutoQuote ? 1 : 0;
  BoardName.Encode(p + kBoardName);
}

// ---- BbsTable ---------------------------------------------------------------------

std::string BoardTitle(const BbsEntry& board) {
  if (board.IsSoup()) return "Usenet";
  // A board name of blanks only counts as none, as does the empty name from older files, and the
  // ID is shown instead.
  const std::string_view name = Trim(board.BoardName.View());
  return name.empty() ? board.BbsId.Str() : std::string(name);
}

std::string FileSafeBbsId(std::string_view id) {
  std::string safe(id);
  // Replaces one character by one, so the length stays: "A:B/C" becomes "A_B_C". Load compares the
  // result with the ID to learn whether anything changed.
  for (char& c : safe) {
    if (c == ':' || c == '\\' || c == '/' || c == '\0') c = '_';
  }
  return safe;
}

namespace {
// Same contract as LowerByNumber, for boards held by pointer: sorted input, and a result that may
// be end() or a higher number.
auto LowerBbs(const std::vector<std::unique_ptr<BbsEntry>>& v, std::int32_t number) {
  return std::lower_bound(
      v.begin(), v.end(), number,
      [](const std::unique_ptr<BbsEntry>& b, std::int32_t n) { return b->BbsNumber < n; });
}

// The contents of a file that must be read whole; nothing when it does not
// exist. Any other failure ends the program: the caller would otherwise go on
// as if the file were empty and later save that over it.
std::optional<std::vector<std::uint8_t>> ReadOrDie(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  if (bytes.ok()) return std::move(bytes.value());
  // Only a file that does not exist is reported back to the caller, who decides what its absence
  // means.
  if (bytes.status().code() == StatusCode::kNotFound) return std::nullopt;
  Fatal(bytes.status().message());
}
}  // namespace

BbsTable::BbsTable(const BbsTable& other) { *this = other; }

BbsTable& BbsTable::operator=(const BbsTable& other) {
  if (this == &other) return *this;
  // The boards are owned through unique_ptr, so each one is copied into a new object. The copy is
  // built aside and moved in last: if an allocation throws, the table keeps its old boards.
  std::vector<std::unique_ptr<BbsEntry>> copy;
  copy.reserve(other.entries_.size());
  for (const auto& b : other.entries_) copy.push_back(std::make_unique<BbsEntry>(*b));
  entries_ = std::move(copy);
  return *this;
}

// The board lives in its own heap object, so unlike a conference pointer this one survives later
// inserts. Assigning to the table destroys the boards it held.
BbsEntry* BbsTable::Find(std::int32_t number) {
  auto at = LowerBbs(entries_, number);
  return (at != entries_.end() && (*at)->BbsNumber == number) ? at->get() : nullptr;
}

const BbsEntry* BbsTable::Find(std::int32_t number) const {
  return const_cast<BbsTable*>(this)->Find(number);
}

BbsEntry* BbsTable::FindById(std::string_view id) {
  BbsEntry* found = nullptr;
  for (auto& b : entries_)
    if (b->BbsId.View() == id) found = b.get();
  // The loop does not stop at the first hit: with equal IDs, the board with the highest number is
  // returned.
  return found;
}

const BbsEntry* BbsTable::FindById(std::string_view id) const {
  return const_cast<BbsTable*>(this)->FindById(id);
}

std::int32_t BbsTable::NextBbsNumber() const {
  // The sort order puts the highest number last. Gaps are not filled: after boards 1 and 5 comes
  // 6.
  return entries_.empty() ? 1 : entries_.back()->BbsNumber + 1;
}

BbsEntry* BbsTable::Insert(BbsEntry entry) {
  auto at = LowerBbs(entries_, entry.BbsNumber);
  // On a number already taken the new entry is dropped and null returned; Load uses this to count
  // only the boards it really added.
  if (at != entries_.end() && (*at)->BbsNumber == entry.BbsNumber) return nullptr;
  return entries_.insert(at, std::make_unique<BbsEntry>(std::move(entry)))->get();
}

Status BbsTable::Save(const std::filesystem::path& dir) const {
  std::vector<std::uint8_t> bbs_bytes(entries_.size() * kBbsEntrySize);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const BbsEntry& b = *entries_[i];
    // Record i starts at i * 512, in board number order.
    b.Encode(std::span<std::uint8_t, kBbsEntrySize>(bbs_bytes.data() + i * kBbsEntrySize,
                                                    kBbsEntrySize));
    const auto& confs = b.conferences.entries();
    std::vector<std::uint8_t> conf_bytes(confs.size() * kConferenceEntrySize);
    for (std::size_t j = 0; j < confs.size(); ++j)
      confs[j].Encode(std::span<std::uint8_t, kConferenceEntrySize>(
          conf_bytes.data() + j * kConferenceEntrySize, kConferenceEntrySize));
    // The first failure ends the save before the registry file is touched. Conference files
    // written up to then stay written.
    if (Status s = WriteFileBytes(dir / b.ConferenceFileName(), conf_bytes); !s.ok()) return s;
  }
  return WriteFileBytes(dir / kRegistryFile, bbs_bytes);
}

RegistryLoad BbsTable::Load(const std::filesystem::path& dir, std::string_view email_address,
                            const BoardsInUse& in_use) {
  // The table is not cleared first: boards already in it stay, and win over records with the same
  // number.
  RegistryLoad result;
  auto note = [&](const std::string& line) {
    if (!result.notice.empty()) result.notice += "\n";
    result.notice += line;
  };
  const auto bytes = ReadOrDie(dir / kRegistryFile);
  // A missing registry file is no error in itself, as on a first start; it is told only when
  // MissingBoards finds boards that ought to be there.
  if (!bytes) {
    if (const std::string lost = MissingBoards(*this, in_use, dir); !lost.empty())
      note("BBSCFG.DAT, the list of boards, is missing, but " + lost + ".");
    return result;
  }

  // Takes whole records only. A file of 1100 bytes gives those at 0 and 512; the 76 bytes left
  // over are reported after the loop.
  for (std::size_t at = 0; at + kBbsEntrySize <= bytes->size(); at += kBbsEntrySize) {
    const std::string record =
        "BBSCFG.DAT record " + IntToText(static_cast<long long>(at / kBbsEntrySize + 1));
    BbsEntry entry = BbsEntry::Decode(
        std::span<const std::uint8_t, kBbsEntrySize>(bytes->data() + at, kBbsEntrySize));
    // The ID names the conference file: it must stay a plain name in the
    // data directory.
    if (entry.BbsId.empty()) {
      note(record + " (BBS " + IntToText(entry.BbsNumber) +
           ") has no BBS ID to name its conference file; it was left out.");
      continue;
    }
    // This must come before the conference file is read, because the file's name is built from the
    // ID.
    const std::string safe_id = FileSafeBbsId(entry.BbsId.View());
    if (safe_id != entry.BbsId.View()) {
      note(record + " (BBS " + IntToText(entry.BbsNumber) +
           ") has a BBS ID that cannot name a file; it is read as \"" + safe_id + "\".");
      entry.BbsId = safe_id;
    }
    // Trimmed before the comparison below, so that blanks around the name alone do not count as a
    // different address.
    entry.UserName = Trim(entry.UserName.View());
    if (entry.IsSoup()) {
      // A SOUP board takes its user name from the caller's address, whatever the file says, and
      // its counter does not start below zero.
      if (entry.UserName.View() != email_address) entry.UserName = email_address;
      if (entry.MessageCounter < 0) entry.MessageCounter = 0;
    }
    const auto confs = ReadOrDie(dir / entry.ConferenceFileName());
    // The board itself is still loaded, with an empty conference list.
    if (!confs) {
      note("The conference file " + entry.ConferenceFileName() + " of " + entry.BbsId.Str() +
           " is missing; the BBS starts with no conferences.");
    } else {
      std::vector<std::string> problems;
      // With 600 bytes, two records are whole and 88 bytes are torn; the whole ones are still
      // read.
      if (const std::size_t torn = confs->size() % kConferenceEntrySize; torn != 0)
        problems.push_back(PartialRecord(torn, confs->size() / kConferenceEntrySize));
      for (std::size_t c = 0; c + kConferenceEntrySize <= confs->size();
           c += kConferenceEntrySize) {
        const ConferenceEntry conf =
            ConferenceEntry::Decode(std::span<const std::uint8_t, kConferenceEntrySize>(
                confs->data() + c, kConferenceEntrySize));
        // Add sorts the records whatever their order in the file and ignores repeated numbers, so
        // the count reported below can be smaller than the number of records.
        entry.conferences.Add(conf.ConferenceNumber, conf.Name.View(), conf.MailArea,
                              conf.InternetConference,
                              conf.ArchiveOption == 0 ? 4 : conf.ArchiveOption);
      }
      // Needs the filled conference list, and has to run before entry is moved into the table.
      if (const std::string lost = ConferencesBeyondTheLast(entry, in_use); !lost.empty())
        problems.push_back(lost);
      if (!problems.empty()) {
        note(DamagedFile(
            dir / entry.ConferenceFileName(), problems,
            CountOf(entry.conferences.size(), "conference was", "conferences were") + " read."));
        result.damaged.push_back(entry.ConferenceFileName());
      }
    }
    if (Insert(std::move(entry)) != nullptr) ++result.loaded;
  }

  std::vector<std::string> problems;
  if (const std::size_t torn = bytes->size() % kBbsEntrySize; torn != 0)
    problems.push_back(PartialRecord(torn, bytes->size() / kBbsEntrySize));
  // Asked only after the loop, when every board that could be read is in the table.
  if (const std::string lost = MissingBoards(*this, in_use, dir); !lost.empty())
    problems.push_back(lost);
  if (!problems.empty()) {
    // size() counts the whole table, including boards it held before this load, while
    // result.loaded counts only the new ones.
    note(DamagedFile(dir / kRegistryFile, problems,
                     CountOf(size(), "board was", "boards were") + " read."));
    result.damaged.emplace_back(kRegistryFile);
  }
  return result;
}

// ---- Registry ----------------------------------------------------------------------

BbsTable Registry::Snapshot() const {
  // The lambda returns by value, which makes a deep copy: the caller can change the snapshot
  // without touching the shared table.
  return Read([](const BbsTable& t) { return t; });
}

Status Registry::Save(const std::filesystem::path& dir) const {
  // The lock is created without taking the mutex, which is left to LockTellingWait. It is released
  // on return, so it covers the writing of all the files.
  std::unique_lock lock(mutex_, std::defer_lock);
  LockTellingWait(lock, hooks_.write_waits);
  return table_.Save(dir);
}

RegistryLoad Registry::Load(const std::filesystem::path& dir, std::string_view email_address,
                            const BoardsInUse& in_use) {
  return Write([&](BbsTable& t) { return t.Load(dir, email_address, in_use); });
}

}  // namespace qp
