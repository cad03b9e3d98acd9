// The folder table: the user's folders, kept in FOLDERS.QP.
//
// A message filed in a folder carries InFolder and the folder's Number in
// its FolderNumber. A folder's number never changes; deleting a folder closes
// the gap, so positions and numbers differ after a deletion.
//
// Folder, 69 bytes, the record of FOLDERS.QP (no header; the file holds the
// folders in table order, so its size divided by 69 is the folder count):
//
//   offset width    field
//      0   CS[64]   Description   the name shown to the user
//     65   int32    Number        unique, from 1; stored in MessageEntry's
//                                 FolderNumber, so never renumbered
//
// The layouts are stored: never move a field.
//
//   qp::FolderTable folders;
//   std::string notice = folders.Load(dir);         // start-up; tell the user
//   qp::Result<std::int32_t> n = folders.Add(dir, "Recipes");  // saves
//   std::string title = folders.Description(entry.FolderNumber);
//   folders.SaveAtExit(dir);                        // shut-down
//
// Used by the main thread only. Positions are 0-based here (the first folder
// is at position 0).
//
// Choices made for this program:
// - The table holds at most 255 folders; Add on a full table is refused with
//   kInvalid. A FOLDERS.QP of more than 255 records loads the first 255 and
//   says so.
// - A FOLDERS.QP that cannot be read, or is not a whole number of records
//   long, gives a notice and the whole records; the old file is renamed to
//   FOLDERS.BAD the next time the table is written, never lost.
// - At shut-down an empty table leaves FOLDERS.QP as it is, unless folders
//   were deleted since it was last read or written: then FOLDERS.QP is
//   written empty, so that a deleted last folder does not come back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/counted_string.h"
#include "util/status.h"

namespace qp {

inline constexpr std::size_t kFolderRecordSize = 69;
inline constexpr std::size_t kMaxFolders = 255;
inline constexpr char kFoldersFile[] = "FOLDERS.QP";

struct Folder {
  CountedString<64> Description;
  std::int32_t Number = 0;

  static Folder Decode(std::span<const std::uint8_t, kFolderRecordSize> bytes);
  void Encode(std::span<std::uint8_t, kFolderRecordSize> bytes) const;
  friend bool operator==(const Folder&, const Folder&) = default;
};

class FolderTable {
 public:
  FolderTable() = default;
  FolderTable(const FolderTable&) = delete;
  FolderTable& operator=(const FolderTable&) = delete;

  // Empties the table and reads FOLDERS.QP of `dir` when it exists. Returns a
  // notice for the user, empty when the file was missing or read whole.
  [[nodiscard]] std::string Load(const std::filesystem::path& dir);
  // Writes FOLDERS.QP anew with every folder in table order; a failure ends
  // the program.
  void Save(const std::filesystem::path& dir);
  // The shut-down save: writes FOLDERS.QP when the table holds a folder, or
  // when it was emptied by deletions; otherwise leaves the file untouched.
  Status SaveAtExit(const std::filesystem::path& dir);

  // Adds {description cut to 64, highest number + 1 (1 when empty)} at the
  // end and saves the table. Returns the new number; kInvalid when the table
  // is full or no number is left; kIo (naming the file and the reason) when
  // FOLDERS.QP cannot be written, and then the table is as it was.
  Result<std::int32_t> Add(const std::filesystem::path& dir, std::string_view description);
  // Gives the folder at `position` a new description (cut to 64); reaches
  // the file with the next save. False when there is no such position.
  bool SetDescription(std::size_t position, std::string_view description);
  // Removes the folder at `position`; the folders behind it move up. Its
  // messages are the caller's business. False when there is no such position.
  bool RemoveAt(std::size_t position);

  // The first folder with `number`, or null.
  const Folder* Find(std::int32_t number) const;
  // The description of the folder with `number`; empty when there is none.
  std::string Description(std::int32_t number) const;

  const std::vector<Folder>& folders() const { return folders_; }
  std::size_t size() const { return folders_.size(); }
  bool empty() const { return folders_.empty(); }

 private:
  Status TrySave(const std::filesystem::path& dir);

  std::vector<Folder> folders_;         // table order
  bool deleted_since_written_ = false;  // a folder was removed after the last load or save
  bool keep_old_copy_ = false;          // FOLDERS.QP was not read whole: keep it on next write
};

}  // namespace qp
