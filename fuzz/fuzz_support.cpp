/*
 * Gives each process one scratch directory, built on first use, and turns fuzz inputs into files
 * there. A target calls FreshDir to empty it, then writes either the raw input or the members that
 * SplitMembers cut from it. SubDir must come after FreshDir, which would delete its result.
 * Failures of the harness's own file work abort through HarnessFailure.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "util/fatal.h"

namespace qp::fuzz {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '~' || c == '$';
}

// With no slash allowed, and "." and ".." refused, `dir / name` always names something directly
// inside `dir`.
bool IsMemberName(std::string_view name) {
  if (name.empty() || name.size() > kMaxMemberName || name == "." || name == "..") return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// Offset of the next marker at or after `from` that starts the input or
// follows a LF; npos when none.
std::size_t NextMarker(std::string_view input, std::size_t from) {
  for (std::size_t at = input.find(kMemberMarker, from); at != std::string_view::npos;
       at = input.find(kMemberMarker, at + 1)) {
    if (at == 0 || input[at - 1] == '\n') return at;
  }
  return std::string_view::npos;
}

[[noreturn]] void HarnessFailure(const char* what, const std::filesystem::path& path) {
  std::fprintf(stderr, "fuzz harness: %s %s\n", what, path.c_str());
  std::abort();
}

struct Scratch {
  std::filesystem::path root;  // holds ERRORLOG.QP and `dir`
  std::filesystem::path dir;   // emptied for every input

  Scratch() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    root = base / ("qp-fuzz-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier process with the same id; create_directories below returns
    // false for a directory that already exists, which counts as failure.
    std::filesystem::remove_all(root, ec);
    dir = root / "d";
    if (!std::filesystem::create_directories(dir, ec)) HarnessFailure("cannot create", dir);
    SetErrorLogDirectory(root);
    // A Fatal() is a finding: abort so that libFuzzer keeps the input.
    SetFatalReporter([](std::string_view) { std::abort(); });
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Scratch& TheScratch() {
  // Built once and destroyed at normal exit; abort() skips the destructor, so the directory stays
  // behind after a crash.
  static Scratch scratch;
  return scratch;
}

}  // namespace

// The members' bytes are views into `input`, which must outlive the result; only the names are
// copied.
std::vector<Member> SplitMembers(std::string_view input) {
  std::vector<Member> out;
  std::size_t at = NextMarker(input, 0);
  while (at != std::string_view::npos) {
    const std::size_t name_start = at + kMemberMarker.size();
    const std::size_t name_end = input.find('\n', name_start);
    // Without a LF after the name there can be no later marker either, since that would need one
    // before it.
    if (name_end == std::string_view::npos) break;
    const std::size_t next = NextMarker(input, name_end + 1);
    std::size_t bytes_end = next == std::string_view::npos ? input.size() : next - 1;
    // In "@@@ a\n@@@ b\n" the LF ending the first name is also the one before the next marker:
    // name_end is 5, next is 6, so next - 1 gives 5 and is raised to 6, an empty member.
    if (bytes_end < name_end + 1) bytes_end = name_end + 1;
    const std::string_view name = input.substr(name_start, name_end - name_start);
    if (IsMemberName(name)) {
      out.push_back({std::string(name), input.substr(name_end + 1, bytes_end - (name_end + 1))});
    }
    at = next;
  }
  return out;
}

std::string JoinMembers(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  for (const auto& [name, bytes] : members) {
    if (!out.empty()) out += '\n';
    out += kMemberMarker;
    out += name;
    out += '\n';
    out += bytes;
  }
  return out;
}

const std::filesystem::path& FreshDir() {
  Scratch& s = TheScratch();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(s.dir, ec)) {
    std::filesystem::remove_all(e.path(), ec);
    if (ec) HarnessFailure("cannot empty", s.dir);
  }
  // Reached with an error only when the directory could not be opened, which leaves the loop
  // empty.
  if (ec) HarnessFailure("cannot list", s.dir);
  return s.dir;
}

std::filesystem::path SubDir(std::string_view name) {
  std::filesystem::path p = TheScratch().dir / name;
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  if (ec) HarnessFailure("cannot create", p);
  return p;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) HarnessFailure("cannot create", path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    HarnessFailure("cannot write", path);
  }
  // Buffered bytes may reach the file only here, so a late write error shows up as a failed close.
  if (std::fclose(f) != 0) HarnessFailure("cannot close", path);
}

void WriteMembers(const std::filesystem::path& dir, const std::vector<Member>& members) {
  // Of members with the same name the last one wins, as each write truncates the file.
  for (const Member& m : members) WriteFile(dir / m.name, m.bytes);
}

}  // namespace qp::fuzz
