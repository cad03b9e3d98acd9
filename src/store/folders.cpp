/*
 * Converts the folder list to and from fixed 69-byte records and keeps it in step with its file.
 * Load replaces the table and sets the flags that later saves consult. Every write goes through
 * TrySave, which clears the flags only after the write has succeeded. Add saves at once and undoes
 * itself on failure, while edits and removals stay in memory until a save.
 */
#include "store/folders.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "store/record_file.h"
#include "util/bytes.h"
#include "util/fatal.h"

namespace qp {
namespace {

constexpr std::size_t kDescription = 0;
constexpr std::size_t kNumber = 65;
static_assert(kDescription + CountedString<64>::kStoredSize == kNumber);
static_assert(kNumber + 4 == kFolderRecordSize);

}  // namespace

Folder Folder::Decode(std::span<const std::uint8_t, kFolderRecordSize> b) {
  Folder f;
  f.Description = CountedString<64>::Decode(b.data() + kDescription);
  f.Number = GetInt32(b.data() + kNumber);
  return f;
}

void Folder::Encode(std::span<std::uint8_t, kFolderRecordSize> b) const {
  Description.Encode(b.data() + kDescription);
  PutInt32(b.data() + kNumber, Number);
}

std::string FolderTable::Load(const std::filesystem::path& dir) {
  folders_.clear();
  deleted_since_written_ = false;
  const RecordFileRead r = ReadRecordFile(dir / kFoldersFile, kFolderRecordSize);
  // Records past the 255th are not decoded, but r.record_count still counts them, so the notice
  // can name the file's full number.
  const std::size_t count = std::min(r.record_count, kMaxFolders);
  for (std::size_t i = 0; i < count; ++i) {
    folders_.push_back(
        Folder::Decode(std::span<const std::uint8_t, kFolderRecordSize>(r.Record(i))));
  }
  std::string notice = r.notice;
  if (r.record_count > kMaxFolders) {
    if (!notice.empty()) notice += " ";
    notice += std::string(kFoldersFile) + " holds " + std::to_string(r.record_count) +
              " folders; only the first " + std::to_string(kMaxFolders) + " are used.";
  }
  // A notice means the table may lack something the file holds, so the next write has to set the
  // old file aside.
  keep_old_copy_ = !notice.empty();
  if (keep_old_copy_) {
    notice += " The file will be kept as " + KeptCopyPath(kFoldersFile).string() +
              " when the folders are next saved.";
  }
  return notice;
}

Status FolderTable::TrySave(const std::filesystem::path& dir) {
  std::vector<std::uint8_t> bytes(folders_.size() * kFolderRecordSize);
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    folders_[i].Encode(std::span<std::uint8_t, kFolderRecordSize>(
        bytes.data() + i * kFolderRecordSize, kFolderRecordSize));
  }
  Status s = TryWriteRecordFile(dir / kFoldersFile, bytes, keep_old_copy_);
  // After a failure both flags stay as they were: a later try still keeps the old file, and an
  // emptied table still gets written.
  if (!s.ok()) return s;
  keep_old_copy_ = false;
  deleted_since_written_ = false;
  return s;
}

void FolderTable::Save(const std::filesystem::path& dir) {
  const Status s = TrySave(dir);
  if (!s.ok()) Fatal(s.message());
}

Status FolderTable::SaveAtExit(const std::filesystem::path& dir) {
  if (!folders_.empty() || deleted_since_written_) return TrySave(dir);
  return Status::Ok();
}

Result<std::int32_t> FolderTable::Add(const std::filesystem::path& dir,
                                      std::string_view description) {
  if (folders_.size() >= kMaxFolders) {
    return Status::Invalid("There are already " + std::to_string(kMaxFolders) +
                           " folders. Delete a folder before creating a new one.");
  }
  // Takes the maximum because file order need not follow the numbers: records numbered 3 and 1
  // give 4. An empty table gives 1.
  std::int32_t highest = 0;
  for (const Folder& f : folders_) highest = std::max(highest, f.Number);
  // Must come before the + 1 below, which would overflow a signed integer.
  if (highest == std::numeric_limits<std::int32_t>::max()) {
    return Status::Invalid("No folder number is left for a new folder.");
  }
  Folder f;
  f.Description = description;
  f.Number = highest + 1;
  folders_.push_back(f);
  Status saved = TrySave(dir);
  if (!saved.ok()) {
    // The new folder is the last element, so this removes exactly that one and its number can be
    // given out again.
    folders_.pop_back();
    return saved;
  }
  return f.Number;
}

bool FolderTable::SetDescription(std::size_t position, std::string_view description) {
  if (position >= folders_.size()) return false;
  folders_[position].Description = description;
  return true;
}

bool FolderTable::RemoveAt(std::size_t position) {
  if (position >= folders_.size()) return false;
  folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(position));
  // Decides something only once the table is empty, since SaveAtExit writes a table with folders
  // anyway.
  deleted_since_written_ = true;
  return true;
}

// The pointer leads into folders_, so adding, removing or loading folders can leave it dangling.
const Folder* FolderTable::Find(std::int32_t number) const {
  for (const Folder& f : folders_) {
    if (f.Number == number) return &f;
  }
  return nullptr;
}

std::string FolderTable::Description(std::int32_t number) const {
  const Folder* f = Find(number);
  return f ? f->Description.Str() : std::string();
}

}  // namespace qp
