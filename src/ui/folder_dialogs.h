// The folder dialogs: the folder selection (4116), where the user chooses a
// folder and creates, renames and deletes folders, and the folder
// description (4121); and filing a message in a folder.
//
//   qp::FolderServices services{session.folders, data_dir, session.list};
//   std::int32_t folder = qp::RunFolderSelectionDialog(services, reader.widget());
//   if (folder != 0) qp::FileInFolder(session.list, *entry, folder);
//
// GUI thread only (the folder table is the window thread's).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "store/folders.h"

class QWidget;

namespace qp {

struct FolderServices {
  FolderTable& folders;
  std::filesystem::path dir;  // where FOLDERS.QP is written when a folder is added
  MessageList& messages;
};

// The folder selection, centred, listing the folders' descriptions in table
// order with the first selected and the focus on the list. Returns the number
// of the folder selected at OK (or double-clicked), 0 for Cancel and for OK
// with no folder selected.
//
// While it is open:
// - New asks for a description (4121); a non-empty one becomes a new folder
//   (FolderTable::Add, which saves FOLDERS.QP), which is then selected. With
//   255 folders, New only says that a folder must be deleted first.
// - Edit asks for the selected folder's new description, starting from the
//   old one; a non-empty answer replaces it (it reaches FOLDERS.QP with the
//   next save).
// - Delete asks "Are you sure?"; on Yes, when the folder holds messages, it
//   asks "Discard messages in folder?": Yes marks them Deleted, No returns
//   them to the ordinary views (InFolder cleared, FolderNumber 0). Then the
//   folder leaves the table (the change reaches FOLDERS.QP with the next
//   save, the shut-down's at the latest).
// After Edit and Delete no folder is selected, so Edit and Delete are off
// until the user selects one.
std::int32_t RunFolderSelectionDialog(const FolderServices& services, QWidget* owner);

// "Enter new folder description", centred, starting with `initial` (UTF-8).
// Returns the text typed (at most 64 characters) at OK, the empty text for
// Cancel.
std::string RunFolderDescriptionDialog(std::string_view initial, QWidget* owner);

// Files the message in folder `folder_number`: FolderNumber, the flag
// InFolder and the archive option Keep. Folder 0 (none chosen) files
// nothing.
void FileInFolder(MessageList& list, MessageEntry& entry, std::int32_t folder_number);

}  // namespace qp
