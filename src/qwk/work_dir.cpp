#include "qwk/work_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "util/file.h"
#include "util/file_ops.h"
#include "util/text.h"

namespace qp {

std::string MakeWorkDirectoryName(const DateTimeParts& now, int hundredths) {
  const long n =
      ((static_cast<long>(now.day % 10) * 86400 + now.hour * 3600 + now.minute * 60 + now.second) *
           100 +
       hundredths) %
      0x10000000L;
  char text[16];
  std::snprintf(text, sizeof text, "%07lx", n);
  return text;
}

std::string MakeWorkDirectoryName() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto centis =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() / 10;
  return MakeWorkDirectoryName(CurrentClock().Now(), static_cast<int>(centis % 100));
}

std::filesystem::path ImportWorkParent(const std::filesystem::path& data_dir,
                                       const std::optional<std::filesystem::path>& tmp) {
  std::filesystem::path parent;
  if (tmp) {
    parent = *tmp;
  } else if (const char* env = std::getenv("TMP"); env != nullptr) {
    parent = env;
  }
  if (parent.empty()) return data_dir;
  // A relative TMP is taken from the program's current directory, which is
  // the data directory.
  return parent.is_absolute() ? parent : data_dir / parent;
}

Result<WorkDirectory> WorkDirectory::Create(const std::filesystem::path& parent) {
  return CreateNamed(parent / MakeWorkDirectoryName());
}

namespace {

struct Ledger {
  std::mutex mutex;
  std::optional<std::filesystem::path> file;  // guarded by mutex
  std::vector<std::string> open;              // guarded by mutex: what it names
};

Ledger& TheLedger() {
  static Ledger ledger;
  return ledger;
}

std::vector<std::string> ReadLedger(const std::filesystem::path& file) {
  std::vector<std::string> paths;
  auto bytes = ReadFileBytes(file);
  if (!bytes.ok()) return paths;
  const std::string text(bytes->begin(), bytes->end());
  for (std::string_view line : SplitTextLines(text))
    if (!line.empty()) paths.emplace_back(line);
  return paths;
}

// Writes the ledger as `open` names it (deleted when empty); the lock is held.
Status WriteLedger(const Ledger& ledger) {
  if (!ledger.file) return Status::Ok();
  if (ledger.open.empty()) {
    Status s = RemoveFile(*ledger.file);
    SyncDirectory(ledger.file->parent_path());
    return s;
  }
  std::string text;
  for (const std::string& p : ledger.open) text += p + "\n";
  return WriteFileBytes(*ledger.file,
                        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

void WorkDirectory::UseLedger(std::optional<std::filesystem::path> data_dir) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  ledger.file.reset();
  if (data_dir) ledger.file = *data_dir / kWorkLedgerFile;
  ledger.open.clear();
}

std::vector<std::string> RemoveLeftoverWorkDirectories(const std::filesystem::path& data_dir) {
  const std::filesystem::path file = data_dir / kWorkLedgerFile;
  std::vector<std::string> removed;
  for (const std::string& p : ReadLedger(file)) {
    std::error_code ec;
    // Only a directory that is still there, not a link put in its place.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p, ec))) continue;
    RemoveTree(p);
    removed.push_back(p);
  }
  (void)RemoveFile(file);
  return removed;
}

Result<WorkDirectory> WorkDirectory::CreateNamed(const std::filesystem::path& path) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  const std::string absolute = std::filesystem::absolute(path).string();
  if (ledger.file) {
    // Written down before it exists: a kill right after leaves no directory
    // the next start does not know of.
    ledger.open.push_back(absolute);
    if (Status s = WriteLedger(ledger); !s.ok()) {
      ledger.open.pop_back();
      return Status::Io("The work directory " + path.string() +
                        " cannot be created: " + s.message() + ".");
    }
  }
  if (Ops().MakeDirectory(path.c_str(), 0700) != 0) {
    const int err = errno;
    if (ledger.file) {
      ledger.open.pop_back();
      (void)WriteLedger(ledger);
    }
    return Status::Io("The work directory " + path.string() +
                      " cannot be created: " + std::strerror(err) + ".");
  }
  return WorkDirectory(path);
}

WorkDirectory::WorkDirectory(WorkDirectory&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

WorkDirectory::~WorkDirectory() { Remove(); }

void WorkDirectory::Remove() {
  if (path_.empty()) return;
  RemoveTree(path_);  // links are removed, not followed
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  const std::string absolute = std::filesystem::absolute(path_).string();
  if (auto it = std::find(ledger.open.begin(), ledger.open.end(), absolute);
      it != ledger.open.end() && !std::filesystem::exists(path_)) {
    ledger.open.erase(it);
    (void)WriteLedger(ledger);
  }
  path_.clear();
}

}  // namespace qp
