#include "testing/faulty_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include "util/fatal.h"
#include "util/late_close.h"

namespace qp::testing {

namespace fs = std::filesystem;

// ---- FailingOps -------------------------------------------------------------

bool FailingOps::Fail() {
  const int n = ++changes_;
  if (n == fail_at_ || (sticky_ && n > fail_at_ && fail_at_ > 0)) {
    ++failures_;
    errno = error_;
    return true;
  }
  return false;
}

int FailingOps::Open(const char* path, int flags, mode_t mode) {
  // A full disk still opens a file that exists: only a new one needs room.
  if (Fail() && (error_ != ENOSPC || ((flags & O_CREAT) != 0 && ::access(path, F_OK) != 0))) {
    errno = error_;
    return -1;
  }
  return FileOps::Open(path, flags, mode);
}
ssize_t FailingOps::Write(int fd, const void* data, std::size_t size) {
  return Fail() ? -1 : FileOps::Write(fd, data, size);
}
ssize_t FailingOps::PWrite(int fd, const void* data, std::size_t size, off_t offset) {
  return Fail() ? -1 : FileOps::PWrite(fd, data, size, offset);
}
int FailingOps::Truncate(int fd, off_t size) {
  return Fail() && error_ != ENOSPC ? -1 : FileOps::Truncate(fd, size);
}
int FailingOps::Sync(int fd) { return Fail() ? -1 : FileOps::Sync(fd); }
int FailingOps::Rename(const char* from, const char* to) {
  return Fail() ? -1 : FileOps::Rename(from, to);
}
// A full disk still lets files go.
int FailingOps::Unlink(const char* path) {
  return Fail() && error_ != ENOSPC ? -1 : FileOps::Unlink(path);
}
int FailingOps::MakeDirectory(const char* path, mode_t mode) {
  return Fail() ? -1 : FileOps::MakeDirectory(path, mode);
}
int FailingOps::RemoveDirectory(const char* path) {
  return Fail() && error_ != ENOSPC ? -1 : FileOps::RemoveDirectory(path);
}

// ---- crashes ----------------------------------------------------------------

namespace {

constexpr int kCrashedExit = 86;
constexpr int kEscapedExit = 87;  // the work threw

// The child's FileOps: counts the changes, ends the process at the chosen
// one, and writes down in the journal (in the stash directory) what a power
// cut would undo and what is needed to undo it:
//   C path           a file created
//   D ino            a file's data first changed since its last flush; its
//                    content before is in snap-<ino>, the file linked as
//                    ino-<ino>
//   S ino            the file flushed
//   R from to keep   a rename; what `to` was before is linked as `keep` (or "-")
//   U path keep      a deletion; the file linked as `keep`
//   M path / X path  a directory made / removed
//   F dir            a directory flushed
class CrashingOps final : public FileOps {
 public:
  CrashingOps(int crash_at, fs::path stash) : crash_at_(crash_at), stash_(std::move(stash)) {
    journal_.open(stash_ / "journal", std::ios::binary);
  }

  int changes() const { return changes_; }

  int Open(const char* path, int flags, mode_t mode) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    const fs::path p = fs::absolute(path);
    struct stat st {};
    const bool existed = ::lstat(path, &st) == 0;
    if (existed && (flags & O_TRUNC) != 0 && S_ISREG(st.st_mode)) Dirty(p.c_str(), st.st_ino);
    const int fd = FileOps::Open(path, flags, mode);
    if (fd < 0) return fd;
    if (!existed && (flags & O_CREAT) != 0) Log("C\t" + p.string());
    struct stat opened {};
    ::fstat(fd, &opened);
    fds_[fd] = {p, S_ISDIR(opened.st_mode), opened.st_ino};
    return fd;
  }

  ssize_t Write(int fd, const void* data, std::size_t size) override {
    std::lock_guard lock(mutex_);
    DirtyFd(fd);
    Change([&] { FileOps::Write(fd, data, size / 2); });
    return FileOps::Write(fd, data, size);
  }

  ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
    std::lock_guard lock(mutex_);
    DirtyFd(fd);
    Change([&] { FileOps::PWrite(fd, data, size / 2, offset); });
    return FileOps::PWrite(fd, data, size, offset);
  }

  int Truncate(int fd, off_t size) override {
    std::lock_guard lock(mutex_);
    DirtyFd(fd);
    Change(nullptr);
    return FileOps::Truncate(fd, size);
  }

  int Sync(int fd) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    const int r = FileOps::Sync(fd);
    if (r == 0) {
      auto it = fds_.find(fd);
      if (it != fds_.end() && it->second.is_dir) {
        Log("F\t" + it->second.path.string());
      } else if (it != fds_.end()) {
        if (dirty_.erase(it->second.ino) > 0) Log("S\t" + std::to_string(it->second.ino));
      } else {
        // Opened for reading only (a directory, or a file flushed after
        // others wrote it), so not seen at its opening.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return r;
        if (S_ISDIR(st.st_mode)) {
          std::error_code ec;
          const fs::path dir = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
          if (!ec) Log("F\t" + dir.string());
        } else if (dirty_.erase(st.st_ino) > 0) {
          Log("S\t" + std::to_string(st.st_ino));
        }
      }
    }
    return r;
  }

  int Close(int fd) override {
    std::lock_guard lock(mutex_);
    fds_.erase(fd);
    return FileOps::Close(fd);
  }

  int Rename(const char* from, const char* to) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    std::string keep = "-";
    struct stat st {};
    if (::lstat(to, &st) == 0 && !S_ISDIR(st.st_mode)) keep = Keep(to);
    const int r = FileOps::Rename(from, to);
    if (r == 0)
      Log("R\t" + fs::absolute(from).string() + "\t" + fs::absolute(to).string() + "\t" + keep);
    return r;
  }

  int Unlink(const char* path) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    struct stat st {};
    if (::lstat(path, &st) != 0) return FileOps::Unlink(path);
    const std::string keep = Keep(path);
    const int r = FileOps::Unlink(path);
    if (r == 0) Log("U\t" + fs::absolute(path).string() + "\t" + keep);
    return r;
  }

  int MakeDirectory(const char* path, mode_t mode) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    const int r = FileOps::MakeDirectory(path, mode);
    if (r == 0) Log("M\t" + fs::absolute(path).string());
    return r;
  }

  int RemoveDirectory(const char* path) override {
    std::lock_guard lock(mutex_);
    Change(nullptr);
    const int r = FileOps::RemoveDirectory(path);
    if (r == 0) Log("X\t" + fs::absolute(path).string());
    return r;
  }

 private:
  struct Open_ {
    fs::path path;
    bool is_dir = false;
    ino_t ino = 0;
  };

  // Counts a change; at the chosen one, does `half` (a write cut short) and
  // ends the process.
  template <typename F>
  void Change(F half) {
    if (++changes_ != crash_at_) return;
    if constexpr (!std::is_same_v<F, std::nullptr_t>) half();
    journal_.flush();
    // Threads of the program left unjoined would be reported at the exit
    // (ThreadSanitizer changes the exit code then).
    WaitForLateCloses();
    ::_exit(kCrashedExit);
  }

  void Log(const std::string& line) {
    journal_ << line << '\n';
    journal_.flush();
  }

  std::string Keep(const char* path) {
    const std::string name = "keep-" + std::to_string(++kept_);
    ::link(path, (stash_ / name).c_str());
    return name;
  }

  void DirtyFd(int fd) {
    auto it = fds_.find(fd);
    if (it == fds_.end() || it->second.is_dir) return;
    Dirty(("/proc/self/fd/" + std::to_string(fd)).c_str(), it->second.ino);
  }

  // Before a file's first change since its last flush: its content then is
  // what the disk holds for it.
  void Dirty(const char* path, ino_t ino) {
    if (!dirty_.insert(ino).second) return;
    const std::string id = std::to_string(ino);
    {
      std::ifstream in(path, std::ios::binary);
      std::ofstream out(stash_ / ("snap-" + id), std::ios::binary);
      out << in.rdbuf();
    }
    ::unlink((stash_ / ("ino-" + id)).c_str());
    ::linkat(AT_FDCWD, path, AT_FDCWD, (stash_ / ("ino-" + id)).c_str(), AT_SYMLINK_FOLLOW);
    Log("D\t" + id);
  }

  const int crash_at_;
  const fs::path stash_;
  std::recursive_mutex mutex_;
  std::ofstream journal_;
  int changes_ = 0;
  int kept_ = 0;
  std::map<int, Open_> fds_;
  std::set<ino_t> dirty_;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// What the disk holds after the power cut: the journal's unflushed changes
// undone, the last first.
void UndoWhatWasNotFlushed(const fs::path& stash) {
  std::vector<std::vector<std::string>> ops;
  std::ifstream journal(stash / "journal");
  for (std::string line; std::getline(journal, line);) ops.push_back(Split(line));

  std::error_code ec;
  // Directories are compared as the system names them: a flush is logged
  // under the directory's real path, a change under the path it was made by.
  auto flushed_later = [&](std::size_t at, const fs::path& dir) {
    const fs::path real = fs::weakly_canonical(dir, ec);
    for (std::size_t i = at + 1; i < ops.size(); ++i)
      if (ops[i][0] == "F" && fs::weakly_canonical(ops[i][1], ec) == real) return true;
    return false;
  };
  for (std::size_t k = ops.size(); k-- > 0;) {
    const auto& op = ops[k];
    const std::string& kind = op[0];
    if (kind == "C" && !flushed_later(k, fs::path(op[1]).parent_path())) {
      fs::remove(op[1], ec);
    } else if (kind == "R" && !flushed_later(k, fs::path(op[2]).parent_path())) {
      fs::rename(op[2], op[1], ec);
      if (op[3] != "-") fs::create_hard_link(stash / op[3], op[2], ec);
    } else if (kind == "U" && !flushed_later(k, fs::path(op[1]).parent_path())) {
      fs::create_hard_link(stash / op[2], op[1], ec);
    } else if (kind == "M" && !flushed_later(k, fs::path(op[1]).parent_path())) {
      fs::remove_all(op[1], ec);
    } else if (kind == "X" && !flushed_later(k, fs::path(op[1]).parent_path())) {
      fs::create_directory(op[1], ec);
    }
  }
  // The data of each file changed and not flushed since, through the link
  // that follows it whatever its name now is.
  std::set<std::string> dirty;
  for (const auto& op : ops) {
    if (op[0] == "D") dirty.insert(op[1]);
    if (op[0] == "S") dirty.erase(op[1]);
  }
  for (const std::string& id : dirty) {
    std::ifstream in(stash / ("snap-" + id), std::ios::binary);
    std::ofstream out(stash / ("ino-" + id), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
}

}  // namespace

CrashRun RunAndCrashAt(int crash_at, const fs::path& root, CrashKind kind,
                       const std::function<int()>& work) {
  const fs::path stash = root.parent_path() / (root.filename().string() + ".crash-stash");
  std::error_code ec;
  fs::remove_all(stash, ec);
  fs::create_directories(stash);
  const fs::path count_file = stash / "changes";

  // The closing thread would be copied as a thread that does not run.
  WaitForLateCloses();
  const pid_t child = ::fork();
  if (child == 0) {
    int code = kEscapedExit;
    try {
      CrashingOps ops(crash_at, stash);
      ScopedFileOps use(ops);
      code = work();
      std::ofstream(count_file) << ops.changes();
    } catch (...) {
      // Never into the test framework's hands: the child would run the
      // remaining tests.
    }
    WaitForLateCloses();
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  CrashRun run;
  if (WIFEXITED(status)) {
    run.crashed = WEXITSTATUS(status) == kCrashedExit;
    run.exit_code = WEXITSTATUS(status);
  } else {
    run.exit_code = 128 + WTERMSIG(status);
  }
  if (std::ifstream in(count_file); in) in >> run.changes;
  if (run.crashed) run.changes = crash_at - 1;
  if (run.crashed && kind == CrashKind::kPowerCut) UndoWhatWasNotFlushed(stash);
  fs::remove_all(stash, ec);
  return run;
}

FullDiskRun RunOnAFullDisk(int fail_at, const fs::path& root,
                           const std::function<int(const FailingOps&)>& work) {
  // The error log and the fatal path's words go beside `root`, not into it.
  const fs::path notes = root.parent_path() / (root.filename().string() + ".fatal-notes");
  const fs::path fatal = notes / "fatal";
  std::error_code ec;
  fs::remove_all(notes, ec);
  fs::create_directories(notes);
  const CrashRun run = RunAndCrashAt(std::numeric_limits<int>::max(), root, CrashKind::kKill, [&] {
    SetErrorLogDirectory(notes);
    SetFatalReporter([&](std::string_view d) { std::ofstream(fatal) << d; });
    FailingOps disk(fail_at, ENOSPC);
    ScopedFileOps use(disk);
    return work(disk);
  });
  FullDiskRun result;
  result.exit_code = run.exit_code;
  if (std::ifstream in(fatal); in) result.fatal.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(notes, ec);
  return result;
}

int FullDiskOutcome(const FailingOps& disk, bool complete, const std::vector<std::string>& told) {
  if (!disk.failed()) return complete ? 0 : 5;
  for (const std::string& t : told)
    if (t.find("No space left on device") != std::string::npos) return 3;
  return 4;
}

}  // namespace qp::testing
