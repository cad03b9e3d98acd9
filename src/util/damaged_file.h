// Damaged files kept aside: before the program goes on with what it could
// read of a damaged data file (and later saves that over it), a copy of the
// file as it was found is kept beside it, so that nothing the user had is
// lost by the repair.
//
// The copy takes the file's name with the extension .BAD (BBSCFG.DAT →
// BBSCFG.BAD). A copy already there is never replaced: the next free name
// of .BA1 … .BA9, .B10 … .B99 is taken instead (three characters, as the
// data files' own extensions), so each damage found keeps its own copy.
//
//   Result<std::filesystem::path> kept = qp::KeepDamagedCopy(dir / "BBSCFG.DAT");
//   notice += kept.ok() ? " A copy was kept as " + kept->filename().string() + "."
//                       : " " + kept.status().message();
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/status.h"

namespace qp {

// The first free name for a copy of `path` (see above); none when all 100
// are taken.
std::optional<std::filesystem::path> DamagedCopyPath(const std::filesystem::path& path);

// Copies `path` to DamagedCopyPath(path), flushed to the disk (through a
// temporary file, so a copy is there whole or not at all). Returns the
// copy's path; kIo naming the file and the system's reason when it could
// not be made (the original is never touched). When an earlier copy holds
// the same bytes (damage left as it was, found again at the next start),
// that copy is returned and no new one is made.
Result<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& path);

// " A copy of it was kept as <NAME>." or the reason none could be made, for
// the end of a notice about `path`.
std::string KeptCopySentence(const std::filesystem::path& path);

}  // namespace qp
