// The tagline file: the one-line sayings an outgoing message carries after
// its text, and the result files a tagline program leaves behind.
//
// Tagline file: 65-byte records, no header; the count is the size / 65:
//
//   offset width    field
//      0   CS[64]   the tagline (length byte, then 64 character bytes)
//
// A tagline is kept as the user saw and typed it (UTF-8), cut to 64 bytes at
// a character's end; a text that is not UTF-8 (another installation's code
// page) keeps its bytes and is cut at the 64th.
//
//   qp::Result<std::string> tag = qp::RandomTagline(dir / config.TaglineFile.Str());
//   qp::Result<std::vector<std::string>> all = qp::ReadTaglines(dir / qp::kTaglinesFile);
//   qp::Status s = qp::WriteTaglines(dir / qp::kTaglinesFile, all.value());
//   qp::ProgramTaglineFiles before = qp::ProgramTaglineFilesIn(dir);
//   ... run the tagline program ...
//   qp::Result<std::string> from_program = qp::TakeProgramTagline(dir, before);
//   qp::Result<std::vector<std::string>> more = qp::ImportTaglines("sayings.txt");
//   qp::Status e = qp::ExportTaglines("sayings.txt", all.value());
//
// Failures come back as a status whose message names the file and the
// reason: the user can mend a tagline file, and nothing in memory is lost
// for it. Any thread; nothing here is shared.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/file.h"
#include "util/status.h"

namespace qp {

inline constexpr std::size_t kTaglineRecordSize = 65;
inline constexpr std::size_t kTaglineLength = 64;
// The file Maintenance > Taglines works on, whatever TaglineFile names.
inline constexpr char kTaglinesFile[] = "TAGLINES.QP";

// Every tagline of `file`, in file order; a last record cut short is left
// out. kNotFound when the file does not exist; kIo when it cannot be read.
Result<std::vector<std::string>> ReadTaglines(const std::filesystem::path& file);

// Creates `file` anew with one record per tagline, in order.
Status WriteTaglines(const std::filesystem::path& file, const std::vector<std::string>& taglines);

// Appends one record holding `tagline` to the file, creating it when it is
// missing.
Status AppendTagline(const std::filesystem::path& file, std::string_view tagline);

// One tagline of `file`, each record as likely as any other (a generator
// seeded anew from the clock). kNotFound when the file is missing or holds no
// record.
Result<std::string> RandomTagline(const std::filesystem::path& file);

// The lines of the text file `file` as taglines, in order: lines end in LF
// or CR LF (a last line without an end counts), each cut to 64 bytes, at a
// character's end when the line is UTF-8. kNotFound when the file does not
// exist; kIo when it cannot be read.
Result<std::vector<std::string>> ImportTaglines(const std::filesystem::path& file);

// Creates the text file `file` anew with one line per tagline, in order, each
// ended by CR LF.
Status ExportTaglines(const std::filesystem::path& file, const std::vector<std::string>& taglines);

// The files a tagline program may leave in a directory (TAGLINE.JH3,
// TAGLINE.REP, JH?.REP; names compared in any case), by name, each with its
// stamp. A board's reply packet may match JH?.REP too: only a file that a run
// wrote counts as its result.
using ProgramTaglineFiles = std::map<std::string, FileStamp>;
ProgramTaglineFiles ProgramTaglineFilesIn(const std::filesystem::path& dir);

// The tagline a tagline program left in `dir` in the run that began when
// `before` was taken: the first line (at most 255 characters, line end
// removed) of TAGLINE.JH3, else TAGLINE.REP, else the first by name of the
// files matching JH?.REP; of each only a file that is new since `before` or
// changed. That file is deleted; the others stay, whatever they hold. The
// empty text when the run left none.
Result<std::string> TakeProgramTagline(const std::filesystem::path& dir,
                                       const ProgramTaglineFiles& before);

}  // namespace qp
