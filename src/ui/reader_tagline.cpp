/*
 * Lets the user edit an offered text in a modal dialog and hands back the result. The procedure
 * keeps only a view of the text and a reference to the result, which both outlive the dialog.
 */
#include "ui/reader_tagline.h"

#include "framework/dialog.h"
#include "reading/display_text.h"
#include "reading/quoting.h"
#include "resources/reading_templates.h"
#include "util/counted_string.h"

namespace qp {
namespace {

class AddTaglineProc final : public fw::DialogProc {
 public:
  AddTaglineProc(std::string_view text, std::string& result) : text_(text), result_(result) {}

  void Init(fw::Dialog& d) override {
    d.SetText(res::kAddTaglineEntry, CutCharacters(text_, res::kTaglineLimit));
    d.SetFocus(res::kAddTaglineEntry);
  }
  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id == fw::kIdOk) result_ = d.Text(res::kAddTaglineEntry);
    return false;
  }

 private:
  std::string_view text_;
  std::string& result_;
};

}  // namespace

std::string RunAddTaglineDialog(std::string_view text, QWidget* owner) {
  std::string result;
  AddTaglineProc proc(text, result);
  // Cancel and an entry emptied by the user both give the empty text.
  if (fw::RunDialog(res::kAddTaglineDialog, proc, owner) != fw::kIdOk) return {};
  return result;
}

}  // namespace qp
