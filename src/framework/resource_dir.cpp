/*
 * Joins resource paths onto a root read from the environment on each call, without checking that
 * anything exists there.
 */
#include "framework/resource_dir.h"

#include <cstdlib>
#include <string>

namespace qp::fw {

std::filesystem::path ResourceDirectory() {
  // An empty variable counts as unset.
  if (const char* dir = std::getenv("QUILLPOST_RESOURCES"); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir);
  }
  return std::filesystem::path(QP_RESOURCE_DIR);
}

std::filesystem::path BitmapPath(int bitmap_id) {
  return ResourceDirectory() / "bitmaps" / (std::to_string(bitmap_id) + ".png");
}

}  // namespace qp::fw
