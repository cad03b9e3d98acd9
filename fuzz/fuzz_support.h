// What every fuzz target shares: a scratch directory per process, the input
// split into named files, and the fatal path turned into an abort.
//
// Most parsers read a file from a path, so a target writes its input into
// the scratch directory and calls the real loader on it:
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//     const std::filesystem::path& dir = qp::fuzz::FreshDir();   // emptied
//     qp::fuzz::WriteFile(dir / "FOLDERS.QP", data, size);
//     qp::FolderTable t;
//     (void)t.Load(dir);
//     return 0;
//   }
//
// Targets that read several files at once (a packet directory, the message
// base) take one input holding them all, in the member format:
//
//   input  = { "@@@ " name LF bytes }      each "@@@ " at the start of the
//                                          input or right after a LF
//
// A member's bytes run up to the LF in front of the next "@@@ " (that LF
// belongs to the marker). Names are 1..40 characters of A-Z a-z 0-9 . _ - ~ $
// and not "." or ".."; a member with another name is dropped. Bytes before
// the first marker belong to no member.
//
// The fatal path ends the process with abort() here, so that the fuzzer
// reports a Fatal() as a crash with the input that led to it: no damaged
// file the program owns may end it (a file it cannot read at all may, but
// the fuzzer never makes one).
//
// One thread per process; nothing here is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qp::fuzz {

inline constexpr std::string_view kMemberMarker = "@@@ ";
inline constexpr std::size_t kMaxMemberName = 40;

struct Member {
  std::string name;
  std::string_view bytes;
};

// Splits an input in the member format.
std::vector<Member> SplitMembers(std::string_view input);

// The input in the member format (seed generator and tests of targets).
std::string JoinMembers(const std::vector<std::pair<std::string, std::string>>& members);

// The process's scratch directory, emptied; made on first use (in /dev/shm
// when there is one, else in the temporary directory) and removed at exit.
// The first call also installs the aborting fatal reporter and sends
// ERRORLOG.QP into the scratch directory's parent.
const std::filesystem::path& FreshDir();

// A subdirectory of FreshDir()'s directory, made when missing (call after
// FreshDir(), which empties it with the rest).
std::filesystem::path SubDir(std::string_view name);

// Writes the bytes as the file `path`; aborts when it cannot (the scratch
// directory is the harness's, not the program's).
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
inline void WriteFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

// Writes every member into `dir`.
void WriteMembers(const std::filesystem::path& dir, const std::vector<Member>& members);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace qp::fuzz
