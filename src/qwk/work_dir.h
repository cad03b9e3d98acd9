// Work directories of the import and the export: named from the clock,
// created new and private, and emptied and removed by a scope guard.
//
// The name is n = ((day mod 10) * 86400 + hour * 3600 + minute * 60 +
// second) * 100 + hundredths, written as exactly 7 lower-case hexadecimal
// digits. Creating refuses a directory that already exists (nothing of
// somebody else's is ever used or removed); removing deletes only what is
// inside the directory, then the directory, without following links.
//
// A work directory outlives its program when the program is killed or the
// power fails. So that such a one does not keep the disk full, every work
// directory is written down in a ledger of the data directory, WORKDIRS.QP,
// while it exists, and the next start removes those the ledger still names
// (RemoveLeftoverWorkDirectories). Only what the ledger names is removed:
// never a directory of somebody else's in a shared TMP.
//
//   qp::WorkDirectory::UseLedger(data_dir);              // at start
//   qp::RemoveLeftoverWorkDirectories(data_dir);
//   auto dir = qp::WorkDirectory::Create(qp::ImportWorkParent(data_dir));
//   if (!dir.ok()) return dir.status();
//   unpack_into(dir->path());
//   // leaving the scope removes it
//
// Threads: Create and Remove may run on any thread; the ledger is guarded
// by a lock of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/packed_date.h"
#include "util/status.h"

namespace qp {

std::string MakeWorkDirectoryName(const DateTimeParts& now, int hundredths);

// The name for this moment: CurrentClock() with the hundredths of the
// system clock.
std::string MakeWorkDirectoryName();

// Where the import makes its work directory: the TMP directory (`tmp`, or
// the environment's TMP when not given), or the data directory when TMP is
// unset or empty (the data directory is the program's current directory).
std::filesystem::path ImportWorkParent(const std::filesystem::path& data_dir,
                                       const std::optional<std::filesystem::path>& tmp);

inline constexpr char kWorkLedgerFile[] = "WORKDIRS.QP";

// Removes the work directories a ledger in `data_dir` names (left by a run
// that was killed), and the ledger; returns the paths removed.
std::vector<std::string> RemoveLeftoverWorkDirectories(const std::filesystem::path& data_dir);

class WorkDirectory {
 public:
  // Work directories created from now on are written down in the ledger of
  // `data_dir` (none: in no ledger, as in tests).
  static void UseLedger(std::optional<std::filesystem::path> data_dir);

  // Creates <parent>/<MakeWorkDirectoryName()> with mode 0700; kIo when it
  // exists already or cannot be made.
  static Result<WorkDirectory> Create(const std::filesystem::path& parent);
  static Result<WorkDirectory> CreateNamed(const std::filesystem::path& path);

  WorkDirectory(WorkDirectory&& other) noexcept;
  WorkDirectory& operator=(WorkDirectory&&) = delete;
  WorkDirectory(const WorkDirectory&) = delete;
  ~WorkDirectory();

  const std::filesystem::path& path() const { return path_; }
  // Removes what is inside, then the directory; failures are ignored.
  void Remove();

 private:
  explicit WorkDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty once removed or moved from
};

}  // namespace qp
