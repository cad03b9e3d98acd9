// The address book: addressees the user writes to often, kept in ADDRBOOK.QP.
//
// AddressEntry, 138 bytes, the record of ADDRBOOK.QP (no header; the entries
// in book order):
//
//   offset width    field
//      0   CS[64]   Name              the sort key; the entry dialog allows 32
//     65   CS[64]   Address           written into a reply's ToName
//    130   int32    BbsNumber         BbsEntry.BbsNumber of the BBS to post in
//    134   int32    ConferenceNumber  the conference to post in
//
// The layouts are stored: never move a field.
//
// The book is sorted by Name, compared byte by byte as unsigned values and
// case-sensitive ("Zoe" before "adam"; a name that is a prefix of another
// comes first). Names are unique: inserting a name already present leaves
// the book unchanged.
//
//   qp::AddressBook book;
//   std::string notice = book.Load(dir);            // start-up; tell the user
//   qp::AddressEntry ann;
//   ann.Name = "Ann";
//   ann.Address = "ann@example.org";
//   book.Insert(ann);
//   if (auto at = book.Find("Ann")) use(book.entries()[*at]);
//   book.SaveAtExit(dir);                           // shut-down
//
// Used by the main thread only. Positions are 0-based.
//
// Choices made for this program:
// - The book starts with room for 16 entries and grows as the vector does;
//   there is no upper limit.
// - Entries can be deleted (RemoveAt). At shut-down an empty book leaves
//   ADDRBOOK.QP as it is, unless entries were deleted since it was last read
//   or written: then ADDRBOOK.QP is written empty, so they do not come back.
// - An edited entry (Replace) moves to its sorted place; a new name that
//   another entry already has is refused and the entry stays as it was.
// - An ADDRBOOK.QP that cannot be read, is not a whole number of records
//   long, or repeats a name gives a notice (the whole records are used, the
//   first of equal names kept); the old file is renamed to ADDRBOOK.BAD the
//   next time the book is written, never lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/counted_string.h"
#include "util/status.h"

namespace qp {

inline constexpr std::size_t kAddressEntrySize = 138;
inline constexpr char kAddressBookFile[] = "ADDRBOOK.QP";

struct AddressEntry {
  CountedString<64> Name;
  CountedString<64> Address;
  std::int32_t BbsNumber = 0;
  std::int32_t ConferenceNumber = 0;

  static AddressEntry Decode(std::span<const std::uint8_t, kAddressEntrySize> bytes);
  void Encode(std::span<std::uint8_t, kAddressEntrySize> bytes) const;
  friend bool operator==(const AddressEntry&, const AddressEntry&) = default;
};

// The book's order: negative when `a` comes before `b`, 0 when equal.
int CompareAddressNames(std::string_view a, std::string_view b);

class AddressBook {
 public:
  AddressBook();
  AddressBook(const AddressBook&) = delete;
  AddressBook& operator=(const AddressBook&) = delete;

  // Empties the book and reads ADDRBOOK.QP of `dir` when it exists,
  // inserting each record. Returns a notice for the user, empty when the
  // file was missing or read whole.
  [[nodiscard]] std::string Load(const std::filesystem::path& dir);
  // Writes ADDRBOOK.QP anew with every entry in book order.
  Status Save(const std::filesystem::path& dir);
  // The shut-down save: writes ADDRBOOK.QP when the book holds an entry, or
  // when it was emptied by deletions; otherwise leaves the file untouched.
  Status SaveAtExit(const std::filesystem::path& dir);

  // Inserts at the sorted place and returns the position; nullopt (book
  // unchanged) when the name is already present.
  std::optional<std::size_t> Insert(const AddressEntry& entry);
  // The position of the entry named exactly `name`.
  std::optional<std::size_t> Find(std::string_view name) const;
  // Replaces the entry at `position` (an edit) and moves it to its sorted
  // place; returns the new position. kInvalid when there is no such position
  // or another entry has the new name (the book is then unchanged).
  Result<std::size_t> Replace(std::size_t position, const AddressEntry& entry);
  // False when there is no such position.
  bool RemoveAt(std::size_t position);

  const std::vector<AddressEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  // The first position whose name does not come before `name`.
  std::size_t LowerBound(std::string_view name) const;

  std::vector<AddressEntry> entries_;   // sorted by Name, names unique
  bool deleted_since_written_ = false;  // an entry was removed after the last load or save
  bool keep_old_copy_ = false;          // ADDRBOOK.QP was not read whole: keep it on next write
};

}  // namespace qp
