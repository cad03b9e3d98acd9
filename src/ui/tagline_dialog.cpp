/*
 * Edits a copy of the stored taglines through a list box and an entry field, and writes the copy
 * back on OK. The run function reads the taglines and hands them to the procedure. Add, Update,
 * Delete and Import change the vector and the list box together, then call Select to set the entry
 * field and the buttons. Position i in the vector is item i in the list, so an edit must touch
 * both. The vector holds stored bytes, the controls their display form.
 */
#include "ui/tagline_dialog.h"

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/file_dialogs.h"
#include "framework/message_box.h"
#include "reading/display_text.h"
#include "resources/settings_templates.h"
#include "store/taglines.h"

namespace qp {
namespace {

// Taglines are typed here as UTF-8; one in another code page shows as
// Latin-1.
std::string Shown(const std::string& tagline) { return DisplayText(tagline, TextOrigin::kSoup); }

class TaglineMaintenanceProc final : public fw::DialogProc {
 public:
  TaglineMaintenanceProc(std::filesystem::path data_dir, std::vector<std::string> taglines)
      : dir_(std::move(data_dir)), taglines_(std::move(taglines)) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    for (const std::string& t : taglines_) d.AddItem(res::kTaglineList, Shown(t));
    Select(d, taglines_.empty() ? fw::kNoItem : 0);
    d.SetFocus(res::kTaglineList);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    switch (id) {
      case fw::kIdOk:
        return !Save();  // an error keeps the dialog open
      case res::kTaglineAdd:
        Add(d);
        return true;
      case res::kTaglineUpdate:
        Update(d);
        return true;
      case res::kTaglineDelete:
        Delete(d);
        return true;
      case res::kTaglineImport:
        Import(d);
        return true;
      case res::kTaglineExport:
        Export(d);
        return true;
      default:
        return false;  // Cancel: nothing is written
    }
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    // Without this guard, a selection made by the code itself could be reported here and lead back
    // into Select.
    if (filling_) return;
    if (id == res::kTaglineList && what == fw::Notify::kSelected) {
      Select(d, d.SelectedItem(res::kTaglineList));
    } else if (id == res::kTaglineList && what == fw::Notify::kEnter) {
      d.SetFocus(res::kTaglineEntry);
    } else if (id == res::kTaglineEntry && what == fw::Notify::kChanged) {
      d.Enable(res::kTaglineAdd, true);
      d.Enable(res::kTaglineUpdate, Selected(d) >= 0);
    }
  }

 private:
  // The selected tagline's position, or -1.
  int Selected(const fw::Dialog& d) const {
    const int at = d.SelectedItem(res::kTaglineList);
    // A position past the vector's end is rejected too, so callers may index with any result that
    // is not negative.
    return at >= 0 && static_cast<std::size_t>(at) < taglines_.size() ? at : -1;
  }

  // Selects item `at` (kNoItem: none) and shows it in the entry field; Add
  // and Update wait for a change of the text.
  void Select(fw::Dialog& d, int at) {
    filling_ = true;
    d.SelectItem(res::kTaglineList, at);
    // With nothing selected the entry field keeps its text.
    if (at >= 0) d.SetText(res::kTaglineEntry, Shown(taglines_[static_cast<std::size_t>(at)]));
    filling_ = false;
    d.Enable(res::kTaglineAdd, false);
    d.Enable(res::kTaglineUpdate, false);
    d.Enable(res::kTaglineDelete, at >= 0);
  }

  // The entry field's text as it is stored.
  std::string Typed(const fw::Dialog& d) const {
    return std::string(CutUtf8(d.Text(res::kTaglineEntry), kTaglineLength));
  }

  void Add(fw::Dialog& d) {
    // The vector grows first because Select, called below with the new item's position, reads the
    // tagline from it.
    taglines_.push_back(Typed(d));
    filling_ = true;
    const int at = d.AddItem(res::kTaglineList, Shown(taglines_.back()));
    filling_ = false;
    Select(d, at);
  }

  void Update(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    std::string& tagline = taglines_[static_cast<std::size_t>(at)];
    tagline = Typed(d);
    filling_ = true;
    d.SetItemText(res::kTaglineList, at, Shown(tagline));
    filling_ = false;
    Select(d, at);
  }

  void Delete(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    // The size after the erase decides the next selection. Of three taglines, deleting position 1
    // leaves two, and 1 < 2 selects the former third; deleting position 2 fails 2 < 2 and selects
    // none.
    taglines_.erase(taglines_.begin() + at);
    filling_ = true;
    d.DeleteItem(res::kTaglineList, at);
    filling_ = false;
    // The tagline that takes its place; none after the last.
    Select(d, static_cast<std::size_t>(at) < taglines_.size() ? at : fw::kNoItem);
  }

  void Import(fw::Dialog& d) {
    const std::optional<std::string> chosen = fw::OpenFileDialog(
        d.widget(), {.title = "Import taglines", .directory = dir_.string(), .pattern = ""});
    if (!chosen) return;
    // The path operator resolves a relative name against dir_, while an absolute one replaces dir_
    // altogether.
    Result<std::vector<std::string>> lines = ImportTaglines(dir_ / *chosen);
    if (!lines.ok()) {
      fw::ErrorBox("The taglines could not be imported. " + lines.status().message());
      return;
    }
    // With no lines, first would equal the vector's size and Select would index past its end.
    if (lines.value().empty()) return;
    // The old size is where the first imported line lands: with one tagline present, that is
    // position 1.
    const int first = static_cast<int>(taglines_.size());
    filling_ = true;
    for (std::string& t : lines.value()) {
      // Shown has to read t before the move below gives its text away.
      d.AddItem(res::kTaglineList, Shown(t));
      taglines_.push_back(std::move(t));
    }
    filling_ = false;
    Select(d, first);
  }

  void Export(fw::Dialog& d) {
    const std::optional<std::string> chosen = fw::SaveFileDialog(
        d.widget(), {.title = "Export taglines", .directory = dir_.string(), .pattern = ""});
    if (!chosen) return;
    // The working copy is exported, so edits not yet saved by OK are included.
    const Status s = ExportTaglines(dir_ / *chosen, taglines_);
    if (!s.ok()) fw::ErrorBox("The taglines could not be exported. " + s.message());
  }

  // Writes the tagline file; false (and the user told) when it failed.
  bool Save() {
    const Status s = WriteTaglines(dir_ / kTaglinesFile, taglines_);
    if (s.ok()) return true;
    fw::ErrorBox("The taglines could not be saved. " + s.message());
    return false;
  }

  const std::filesystem::path dir_;
  std::vector<std::string> taglines_;  // as stored, in list order
  bool filling_ = false;               // the procedure itself is changing the controls
};

}  // namespace

void RunTaglineMaintenanceDialog(const std::filesystem::path& data_dir, QWidget* owner) {
  Result<std::vector<std::string>> taglines = ReadTaglines(data_dir / kTaglinesFile);
  // A missing file passes this test and becomes the empty vector below.
  if (!taglines.ok() && taglines.status().code() != StatusCode::kNotFound) {
    fw::ErrorBox("The taglines could not be read. " + taglines.status().message());
    return;
  }
  TaglineMaintenanceProc proc(
      data_dir, taglines.ok() ? std::move(taglines.value()) : std::vector<std::string>());
  // The result is not needed, since Command has already saved by the time OK closes the dialog.
  fw::RunDialog(res::kTaglineMaintenanceDialog, proc, owner);
}

}  // namespace qp
