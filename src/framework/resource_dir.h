// Where the program's resources live: help pages and bitmaps.
//
//   auto page = qp::fw::ResourceDirectory() / "help" / "30000.html";
//   auto logo = qp::fw::BitmapPath(901);          // <resources>/bitmaps/901.png
//
// $QUILLPOST_RESOURCES when set, otherwise resources/ of the source tree the
// program was built from. Bitmap ids are the program's resource numbers (810 to 820
// the reader's picture buttons, 901 the logo): never renumber them.
#pragma once

#include <filesystem>

namespace qp::fw {

std::filesystem::path ResourceDirectory();
std::filesystem::path BitmapPath(int bitmap_id);

}  // namespace qp::fw
