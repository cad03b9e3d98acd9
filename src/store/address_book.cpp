/*
 * Keeps the address book as one vector sorted by name and moves it to and from 138-byte records on
 * disk. Load passes every record through Insert, so a file in any order ends up sorted and without
 * repeated names, and Save writes the vector back in that order. Insert, Find and Replace depend
 * on LowerBound's binary search, which works only while the order holds. Two flags carry news to
 * the next save: whether an empty book must still be written, and whether the old file has to be
 * kept.
 */
#include "store/address_book.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "store/record_file.h"
#include "util/bytes.h"

namespace qp {
namespace {

constexpr std::size_t kName = 0;
constexpr std::size_t kAddress = 65;
constexpr std::size_t kBbsNumber = 130;
constexpr std::size_t kConferenceNumber = 134;
// A stored string takes a count byte and 64 characters, so Address starts at 65 and the numbers at
// 65 + 65 = 130. A changed width stops the build instead of shifting fields in existing files.
static_assert(kName + CountedString<64>::kStoredSize == kAddress);
static_assert(kAddress + CountedString<64>::kStoredSize == kBbsNumber);
static_assert(kConferenceNumber + 4 == kAddressEntrySize);

// The book starts with room for 16 entries (it then grows as needed).
constexpr std::size_t kInitialCapacity = 16;

}  // namespace

AddressEntry AddressEntry::Decode(std::span<const std::uint8_t, kAddressEntrySize> b) {
  AddressEntry e;
  e.Name = CountedString<64>::Decode(b.data() + kName);
  e.Address = CountedString<64>::Decode(b.data() + kAddress);
  e.BbsNumber = GetInt32(b.data() + kBbsNumber);
  e.ConferenceNumber = GetInt32(b.data() + kConferenceNumber);
  return e;
}

void AddressEntry::Encode(std::span<std::uint8_t, kAddressEntrySize> b) const {
  Name.Encode(b.data() + kName);
  Address.Encode(b.data() + kAddress);
  PutInt32(b.data() + kBbsNumber, BbsNumber);
  PutInt32(b.data() + kConferenceNumber, ConferenceNumber);
}

int CompareAddressNames(std::string_view a, std::string_view b) {
  // With an empty name `common` is 0 and memcmp is skipped, because an empty view may hold a null
  // pointer; the lengths then decide.
  const std::size_t common = std::min(a.size(), b.size());
  // memcmp compares as unsigned char, so bytes above 127 sort last.
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

AddressBook::AddressBook() { entries_.reserve(kInitialCapacity); }

std::string AddressBook::Load(const std::filesystem::path& dir) {
  entries_.clear();
  deleted_since_written_ = false;
  const RecordFileRead r = ReadRecordFile(dir / kAddressBookFile, kAddressEntrySize);
  std::size_t repeated = 0;
  for (std::size_t i = 0; i < r.record_count; ++i) {
    const AddressEntry e =
        AddressEntry::Decode(std::span<const std::uint8_t, kAddressEntrySize>(r.Record(i)));
    // Insert refuses a name already present, so the earliest record in the file wins.
    if (!Insert(e)) ++repeated;
  }
  std::string notice = r.notice;
  if (repeated > 0) {
    if (!notice.empty()) notice += " ";
    notice += std::string(kAddressBookFile) + " holds names more than once: the first entry " +
              "of each name is used and " + std::to_string(repeated) +
              " repeated ones are left out.";
  }
  keep_old_copy_ = !notice.empty();
  if (keep_old_copy_) {
    notice += " The file will be kept as " + KeptCopyPath(kAddressBookFile).string() +
              " when the address book is next saved.";
  }
  return notice;
}

Status AddressBook::Save(const std::filesystem::path& dir) {
  std::vector<std::uint8_t> bytes(entries_.size() * kAddressEntrySize);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].Encode(std::span<std::uint8_t, kAddressEntrySize>(
        bytes.data() + i * kAddressEntrySize, kAddressEntrySize));
  }
  Status saved = TryWriteRecordFile(dir / kAddressBookFile, bytes, keep_old_copy_);
  // The flags are cleared only after a successful write, so a retry still keeps the old file and
  // still remembers deletions.
  if (!saved.ok()) return saved;
  keep_old_copy_ = false;
  deleted_since_written_ = false;
  return saved;
}

Status AddressBook::SaveAtExit(const std::filesystem::path& dir) {
  // A book left empty by a failed read has no deletions either, so the file it could not read is
  // not overwritten.
  if (!entries_.empty() || deleted_since_written_) return Save(dir);
  return Status::Ok();
}

std::size_t AddressBook::LowerBound(std::string_view name) const {
  const auto it = std::partition_point(
      entries_.begin(), entries_.end(),
      [name](const AddressEntry& e) { return CompareAddressNames(e.Name.View(), name) < 0; });
  return static_cast<std::size_t>(it - entries_.begin());
}

std::optional<std::size_t> AddressBook::Insert(const AddressEntry& entry) {
  // The lower bound is the one place where an equal name could stand, so a single comparison finds
  // a repeat.
  const std::size_t at = LowerBound(entry.Name.View());
  if (at < entries_.size() && entries_[at].Name == entry.Name) return std::nullopt;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entry);
  return at;
}

std::optional<std::size_t> AddressBook::Find(std::string_view name) const {
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && entries_[at].Name.View() == name) return at;
  return std::nullopt;
}

Result<std::size_t> AddressBook::Replace(std::size_t position, const AddressEntry& entry) {
  if (position >= entries_.size()) return Status::Invalid("No address book entry is selected.");
  // Checked before anything is erased, so a refusal leaves the book unchanged. Finding the name at
  // `position` itself is an edit that keeps the name.
  const std::optional<std::size_t> same = Find(entry.Name.View());
  if (same && *same != position) {
    return Status::Invalid("The address book already has an entry named \"" + entry.Name.Str() +
                           "\".");
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // No other entry has this name, so Insert cannot return nullopt here.
  return *Insert(entry);
}

bool AddressBook::RemoveAt(std::size_t position) {
  if (position >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  deleted_since_written_ = true;
  return true;
}

}  // namespace qp
