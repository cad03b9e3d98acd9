/*
 * Scans one directory, without entering its subfolders, and replaces the remembered list with the
 * sorted names of its template files.
 */
#include "store/header_templates.h"

#include <algorithm>
#include <system_error>

#include "util/text.h"

namespace qp {

namespace {

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
  // The size test comes first: for a shorter name the unsigned subtraction would wrap round.
  return name.size() >= tail.size() && EqualsNoCase(name.substr(name.size() - tail.size()), tail);
}

}  // namespace

void HeaderTemplates::Find(const std::filesystem::path& dir) {
  dir_ = dir;
  names_.clear();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, ".HDR") && !it->is_directory(ec)) names_.push_back(name);
  }
  std::sort(names_.begin(), names_.end());
}

}  // namespace qp
