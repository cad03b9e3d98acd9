/*
 * Runs the modal dialogs for choosing, creating, renaming and deleting folders, and ties messages
 * to folders by number. The selection dialog lists the folders in table order, so a row is also a
 * position in the table; Fill has to rebuild the list after a change to the table to keep that
 * true. Positions shift when a folder is removed, so messages and callers get the folder's Number
 * instead. Button presses arrive in Command and list events in Control, and the result is read
 * from the proc once the dialog has closed with OK.
 */
#include "ui/folder_dialogs.h"

#include <any>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "msgbase/view.h"
#include "reading/display_text.h"
#include "resources/aux_templates.h"
#include "util/text.h"

namespace qp {
namespace {

// Descriptions are typed here as UTF-8; one written elsewhere in another
// code page shows as Latin-1.
std::string DescriptionText(const Folder& f) {
  return DisplayText(f.Description.View(), TextOrigin::kSoup);
}

// Takes the folder's messages out of it: Deleted when `discard`, otherwise
// back to the ordinary views.
void EmptyFolder(MessageList& list, std::int32_t number, bool discard) {
  // Finds the messages by folder number, so the folder need not be in the table for this to work.
  const View messages = BuildFolderView(list, number);
  for (std::size_t at = 0; at < messages.size(); ++at) {
    const EntryPtr e = messages.MessageAt(at);
    if (!e) continue;
    if (discard) {
      // Only Deleted is set; InFolder and FolderNumber stay as they were.
      e->SetDeleted(true);
      continue;
    }
    // Undoes the flag and the number that FileInFolder set, but not the archive option, which
    // stays Keep.
    e->SetInFolder(false);
    list.Edit(*e, [](MessageEntry& m) { m.FolderNumber = 0; });
  }
}

// Keeps its own copy of the initial text, and leaves `text` empty unless OK is pressed.
class DescriptionProc : public fw::DialogProc {
 public:
  explicit DescriptionProc(std::string_view initial) : initial_(initial) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    d.SetText(res::kFolderDescriptionEntry, initial_);
    d.SetFocus(res::kFolderDescriptionEntry);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    // Read here, while the entry still exists; the caller sees only the proc after the dialog has
    // closed.
    if (id == fw::kIdOk) text = d.Text(res::kFolderDescriptionEntry);
    return false;
  }

  std::string text;

 private:
  std::string initial_;
};

class FolderSelectionProc : public fw::DialogProc {
 public:
  explicit FolderSelectionProc(const FolderServices& services) : s_(services) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    Fill(d);
    // Has to follow Fill, which turns Edit and Delete off. In an empty table they stay off.
    if (!s_.folders.empty()) Select(d, 0);
    d.SetFocus(res::kFolderList);
  }

  // True keeps the dialog open after New, Edit and Delete; false lets OK and Cancel close it.
  bool Command(fw::Dialog& d, int id, std::any&) override {
    switch (id) {
      case fw::kIdOk:
        Choose(d);
        return false;
      case res::kFolderNew:
        New(d);
        return true;
      case res::kFolderEdit:
        Edit(d);
        return true;
      case res::kFolderDelete:
        Delete(d);
        return true;
      default:
        return false;  // Cancel: no folder
    }
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (id != res::kFolderList) return;
    if (what == fw::Notify::kSelected) {
      const bool any = d.SelectedItem(res::kFolderList) >= 0;
      d.Enable(res::kFolderEdit, any);
      d.Enable(res::kFolderDelete, any);
    } else if (what == fw::Notify::kEnter) {
      // The number is stored before the dialog goes, and the OK id is passed because
      // RunFolderSelectionDialog returns `chosen` for that result alone.
      Choose(d);
      d.Dismiss(fw::kIdOk);
    }
  }

  std::int32_t chosen = 0;

 private:
  // The selected folder's position in the table, or -1.
  int Selected(const fw::Dialog& d) const {
    const int at = d.SelectedItem(res::kFolderList);
    return at >= 0 && static_cast<std::size_t>(at) < s_.folders.size() ? at : -1;
  }

  void Fill(fw::Dialog& d) {
    d.ClearItems(res::kFolderList);
    for (const Folder& f : s_.folders.folders()) d.AddItem(res::kFolderList, DescriptionText(f));
    // Edit and Delete wait for the next selection.
    d.Enable(res::kFolderEdit, false);
    d.Enable(res::kFolderDelete, false);
  }

  // `at` must be a row that exists, since both buttons are turned on without a check.
  void Select(fw::Dialog& d, int at) {
    d.SelectItem(res::kFolderList, at);
    d.Enable(res::kFolderEdit, true);
    d.Enable(res::kFolderDelete, true);
  }

  void Choose(const fw::Dialog& d) {
    const int at = Selected(d);
    // Turns the row into a number: with folders 2 and 3 left in the table, row 0 gives 2.
    chosen = at < 0 ? 0 : s_.folders.folders()[static_cast<std::size_t>(at)].Number;
  }

  void New(fw::Dialog& d) {
    // Checked before the description is asked for, so that nobody types one that cannot be used.
    if (s_.folders.size() >= kMaxFolders) {
      fw::Notice(d.widget(),
                 "There are already " + IntToText(kMaxFolders) +
                     " folders. Delete a folder before creating a new one.",
                 "New folder");
      return;
    }
    const std::string text = RunFolderDescriptionDialog("", d.widget());
    if (text.empty()) return;
    const Result<std::int32_t> added = s_.folders.Add(s_.dir, CutUtf8(text, 64));
    if (!added.ok()) {
      if (added.status().code() == StatusCode::kIo) {
        fw::ErrorBox("The new folder could not be saved. " + added.status().message());
      } else {
        fw::Notice(d.widget(), added.status().message(), "New folder");
      }
      return;
    }
    Fill(d);
    // Relies on Add putting the new folder last: with four folders, row 3 is selected.
    Select(d, static_cast<int>(s_.folders.size()) - 1);
  }

  void Edit(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    const auto position = static_cast<std::size_t>(at);
    const std::string text =
        RunFolderDescriptionDialog(DescriptionText(s_.folders.folders()[position]), d.widget());
    // Empty means Cancel or an emptied entry, and the old description stays. The list is refilled
    // in either case, which also drops the selection.
    if (!text.empty()) s_.folders.SetDescription(position, CutUtf8(text, 64));
    Fill(d);
  }

  void Delete(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    if (!fw::Confirm("Delete folder")) return;
    const auto position = static_cast<std::size_t>(at);
    // Taken before RemoveAt, after which `position` would mean the next folder or none.
    const std::int32_t number = s_.folders.folders()[position].Number;
    if (!BuildFolderView(s_.messages, number).empty()) {
      const bool discard = fw::Question(d.widget(), "Discard messages in folder?", "Delete folder");
      EmptyFolder(s_.messages, number, discard);
    }
    s_.folders.RemoveAt(position);
    Fill(d);
  }

  // A reference, so the caller's services must outlive the dialog run.
  const FolderServices& s_;
};

}  // namespace

std::int32_t RunFolderSelectionDialog(const FolderServices& services, QWidget* owner) {
  FolderSelectionProc proc(services);
  if (fw::RunDialog(res::kFolderSelectionDialog, proc, owner) != fw::kIdOk) return 0;
  return proc.chosen;
}

std::string RunFolderDescriptionDialog(std::string_view initial, QWidget* owner) {
  DescriptionProc proc(initial);
  if (fw::RunDialog(res::kFolderDescriptionDialog, proc, owner) != fw::kIdOk) return {};
  return proc.text;
}

void FileInFolder(MessageList& list, MessageEntry& entry, std::int32_t folder_number) {
  // Returns before touching the entry, so passing 0 does not take a message out of the folder it
  // is in.
  if (folder_number == 0) return;
  list.Edit(entry, [&](MessageEntry& m) {
    m.FolderNumber = folder_number;
    m.ArchiveOption = kArchiveKeep;
  });
  entry.SetInFolder(true);
}

}  // namespace qp
