// Disks that fail for the tests: every change of the program's files goes
// through Ops() (util/file_ops.h), and these FileOps make the Nth change
// fail, or end the process there and forget what was not flushed.
//
//   qp::testing::FailingOps full(/*fail_at=*/3, ENOSPC);
//   { qp::ScopedFileOps use(full); Status s = SaveEverything(dir); }
//
//   // The work dies at its 7th change; what it had not flushed is lost.
//   CrashRun run = RunAndCrashAt(7, dir, CrashKind::kPowerCut, [&] { return Import(dir); });
//
// Changes counted: opens that may change a file, writes, truncations,
// flushes, renames, deletions, and making or removing a directory.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "util/file_ops.h"

namespace qp::testing {

// Fails the `fail_at`th change (1 is the first) with `error`, and, when
// `sticky`, every change after it (a disk that is full stays full). With
// ENOSPC, deletions, truncations and opening a file that exists are counted
// but made: a full disk still lets files go, shrink and be opened.
class FailingOps final : public FileOps {
 public:
  FailingOps(int fail_at, int error, bool sticky = true)
      : fail_at_(fail_at), error_(error), sticky_(sticky) {}

  int changes() const { return changes_.load(); }
  bool failed() const { return failures_.load() > 0; }

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int MakeDirectory(const char* path, mode_t mode) override;
  int RemoveDirectory(const char* path) override;

 private:
  // True when this change is to fail; errno is then set.
  bool Fail();

  const int fail_at_;
  const int error_;
  const bool sticky_;
  std::atomic<int> changes_{0};
  std::atomic<int> failures_{0};
};

enum class CrashKind {
  kKill,      // the process ends there (kill -9): what it wrote stays
  kPowerCut,  // the machine stops there: every write, creation, rename and
              // deletion not flushed to the disk is undone
};

struct CrashRun {
  bool crashed = false;  // the work reached its crash_at-th change
  int exit_code = 0;     // the work's return value when it ended before that
  int changes = 0;       // the changes it made (before the crash)
};

// Runs `work` in a child process whose crash_at-th change does not happen:
// the process ends there instead (a write is cut in half first, as a disk
// that stops mid-write leaves it). With kPowerCut, what the child changed
// under `root` and had not flushed is then undone, as the disk would have
// it after a power cut: a file's data since its last flush (a new file's
// data not flushed is gone), and a creation, rename or deletion whose
// directory was not flushed after it. Files written by other programs are
// not watched. `root` must be a directory of its own on one file system.
CrashRun RunAndCrashAt(int crash_at, const std::filesystem::path& root, CrashKind kind,
                       const std::function<int()>& work);

// What work on a full disk did, run in a child process of its own.
struct FullDiskRun {
  int exit_code = 0;  // the work's return value; 1 when it took the fatal path
  std::string fatal;  // what the fatal path said, if it was taken
};

// Runs `work` in a child process on a disk that is full from its fail_at-th
// change on (FailingOps(fail_at, ENOSPC), which `work` is given to ask
// whether it failed). Should the work end the program, the description the
// fatal path gives comes back instead of ending the tests.
FullDiskRun RunOnAFullDisk(int fail_at, const std::filesystem::path& root,
                           const std::function<int(const FailingOps&)>& work);

// The exit code for work on a full disk, from whether the disk failed it,
// whether it completed and what it told the user: 0 it completed on a disk
// that never failed it, 3 it failed and said "No space left on device", 4
// it failed without a word, 5 it did not complete on a disk that never
// failed.
int FullDiskOutcome(const FailingOps& disk, bool complete, const std::vector<std::string>& told);

}  // namespace qp::testing
