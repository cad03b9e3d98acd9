// The standard file and font dialogs.
//
//   auto file = qp::fw::OpenFileDialog(owner, {.title = "Import QWK packet",
//                                              .directory = incoming, .pattern = "*.Q*"});
//   if (file) Import(*file);          // nullopt: cancelled
//
// They never change the process's current directory: a dialog starts in
// `directory` instead. Answered by the scripted user when one is installed; on a
// headless platform they are cancelled and a line is written to standard error.
// Paths and names are UTF-8.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace qp::fw {

enum class FileDialogKind { kOpen, kSave };

struct FileRequest {
  FileDialogKind kind = FileDialogKind::kOpen;
  std::string title{};
  std::string directory{};  // where the dialog starts; empty: the current directory
  std::string pattern{};    // e.g. "*.Q*"; empty: every file
};

struct FontChoice {
  std::string family{};  // the face name
  int point_size = 10;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

struct FontRequest {
  std::string title{};
  FontChoice initial{};
};

// Returns the chosen file's path, or nullopt when cancelled.
std::optional<std::string> OpenFileDialog(QWidget* owner, const FileRequest& request);
std::optional<std::string> SaveFileDialog(QWidget* owner, const FileRequest& request);
// Returns the chosen font, or nullopt when cancelled or not shown.
std::optional<FontChoice> FontDialog(QWidget* owner, const FontRequest& request);

}  // namespace qp::fw
