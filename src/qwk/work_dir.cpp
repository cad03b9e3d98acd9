/*
 * Makes a private directory with a name taken from the clock and ties its life to a WorkDirectory
 * object. Create joins the name to a parent, which ImportWorkParent can supply, and CreateNamed
 * makes the directory. The object then owns the path, and a path that is not empty means there is
 * still something to remove.
 */
#include "qwk/work_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/file.h"
#include "util/file_ops.h"

namespace qp {

// On day 5 at 14:07:33.00 n is 48285300, giving "2e0c674". The largest value, 86399999, is
// "5265bff", so the modulo changes nothing for a valid time. Names can recur, for example at the
// same moment on the 31st and the 1st.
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
  // A given tmp wins even when it is empty; the environment is then not read and the data
  // directory is used.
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

Result<WorkDirectory> WorkDirectory::CreateNamed(const std::filesystem::path& path) {
  if (Ops().MakeDirectory(path.c_str(), 0700) != 0) {
    // Saved at once, because building the message may change errno.
    const int err = errno;
    return Status::Io("The work directory " + path.string() +
                      " cannot be created: " + std::strerror(err) + ".");
  }
  return WorkDirectory(path);
}

WorkDirectory::WorkDirectory(WorkDirectory&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has no guaranteed value; without the clear, both destructors could remove
  // the same directory.
  other.path_.clear();
}

WorkDirectory::~WorkDirectory() { Remove(); }

void WorkDirectory::Remove() {
  if (path_.empty()) return;
  RemoveTree(path_);  // links are removed, not followed
  // Makes a second call, such as the destructor's after an explicit Remove, do nothing.
  path_.clear();
}

}  // namespace qp
