// The reply header templates: the files of the header directory whose names
// end in ".HDR" (any case), found once at start-up.
//
//   qp::HeaderTemplates templates;
//   templates.Find(data_dir / config.HeaderPath.Str());
//   for (const std::string& name : templates.names()) use(templates.dir() / name);
//
// Used by the main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qp {

class HeaderTemplates {
 public:
  // Replaces the list with the templates of `dir`, sorted by name; a
  // directory that cannot be read gives none.
  void Find(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return dir_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::string> names_;  // sorted
};

}  // namespace qp
