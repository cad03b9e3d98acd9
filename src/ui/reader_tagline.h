// Adding a tagline from the reader: the "Add new tagline" dialog (5300); the
// tagline file itself is store/taglines.h.
//
//   if (std::string t = qp::RunAddTaglineDialog(selected, owner); !t.empty()) {
//     qp::Status s = qp::AppendTagline(data_dir / config.TaglineFile.Str(), t);
//     if (!s.ok()) qp::fw::ErrorBox(s.message());
//   }
//
// GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "store/taglines.h"

class QWidget;

namespace qp {

// Offers `text` (cut to 64 characters) for editing; OK gives the entry's
// text, Cancel the empty text.
std::string RunAddTaglineDialog(std::string_view text, QWidget* owner);

}  // namespace qp
