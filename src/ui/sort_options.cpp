/*
 * Records the key of the first checked button when OK arrives and, once the dialog has closed,
 * re-sorts the view by it.
 */
#include "ui/sort_options.h"

#include <any>
#include <optional>

#include "framework/dialog.h"
#include "resources/aux_templates.h"

namespace qp {
namespace {

struct SortButton {
  int id;
  SortKey key;
};
// In the order the buttons are asked: the first checked one wins.
constexpr SortButton kSortButtons[] = {
    {res::kSortSender, SortKey::kFrom},
    {res::kSortRecipient, SortKey::kTo},
    {res::kSortSubject, SortKey::kSubjectRe},
    {res::kSortNumber, SortKey::kNumber},
};

class SortOptionsProc : public fw::DialogProc {
 public:
  void Init(fw::Dialog& d) override {
    for (const SortButton& b : kSortButtons) d.SetChecked(b.id, false);
    d.SetFocus(kSortButtons[0].id);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;
    for (const SortButton& b : kSortButtons) {
      if (d.IsChecked(b.id)) {
        chosen = b.key;
        break;
      }
    }
    // False lets the dialog close, on OK as well; with no button checked, chosen simply stays
    // empty.
    return false;
  }

  std::optional<SortKey> chosen;
};

}  // namespace

bool RunSortOptionsDialog(View& view, QWidget* owner) {
  SortOptionsProc proc;
  // Both tests are needed: OK can arrive with nothing checked, and the dereference below requires
  // a value.
  if (fw::RunDialog(res::kSortOptionsDialog, proc, owner) != fw::kIdOk || !proc.chosen) {
    return false;
  }
  view.Resort(*proc.chosen);
  return true;
}

}  // namespace qp
