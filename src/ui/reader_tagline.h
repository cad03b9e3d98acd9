// Adding a tagline from the reader: the "Add new tagline" dialog (5300) and
// the append to the tagline file.
//
// Tagline file: 65-byte records, no header, the count is the size / 65:
//
//   offset width    field
//      0   CS[64]   the tagline (length byte, then 64 character bytes)
//
// A tagline is kept as the user saw and typed it (UTF-8), cut to 64 bytes at a
// character's end.
//
//   if (std::string t = qp::RunAddTaglineDialog(selected, owner); !t.empty()) {
//     qp::Status s = qp::AppendTagline(data_dir / config.TaglineFile.Str(), t);
//     if (!s.ok()) qp::fw::ErrorBox(s.message());
//   }
//
// GUI thread only (the dialog); AppendTagline from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/status.h"

class QWidget;

namespace qp {

inline constexpr std::size_t kTaglineRecordSize = 65;

// Offers `text` (cut to 64 characters) for editing; OK gives the entry's
// text, Cancel the empty text.
std::string RunAddTaglineDialog(std::string_view text, QWidget* owner);

// Appends one record holding `tagline` to the file, creating it when it is
// missing. A failure names the file and the reason.
Status AppendTagline(const std::filesystem::path& file, std::string_view tagline);

}  // namespace qp
