/*
 * Edits the three font slots of a FontStore in place through a dialog and restores them from a
 * copy unless it ends with OK. A table ties each slot to its text control, its Change button and a
 * title, so showing and changing run the same code for each slot. FontChoiceOf turns a slot into
 * the framework's font type, both here and for ApplyFontSlot, which fits a text area with a slot's
 * font.
 */
#include "ui/font_dialog.h"

#include <any>
#include <string>

#include "framework/dialog.h"
#include "resources/settings_templates.h"

namespace qp {
namespace {

// What the dialog shows for a slot.
struct SlotControls {
  FontSlot FontRecord::*slot;
  int text;
  int change;
  const char* font_dialog_title;
};
constexpr SlotControls kSlots[] = {
    {&FontRecord::Reading, res::kReadingFontText, res::kChangeReadingFont, "Reading font"},
    {&FontRecord::Replying, res::kReplyingFontText, res::kChangeReplyingFont, "Replying font"},
    {&FontRecord::Printing, res::kPrintingFontText, res::kChangePrintingFont, "Printing font"},
};

class FontSelectionProc final : public fw::DialogProc {
 public:
  explicit FontSelectionProc(FontStore& fonts) : fonts_(fonts) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    for (const SlotControls& s : kSlots) Show(d, s);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    for (const SlotControls& s : kSlots) {
      if (s.change != id) continue;
      Choose(d, s);
      return true;
    }
    return false;  // OK and Cancel close; the caller puts the fonts back on Cancel
  }

 private:
  void Show(fw::Dialog& d, const SlotControls& s) {
    const FontSlot& slot = fonts_.record().*s.slot;
    if (slot.FaceName.empty()) {
      d.SetText(s.text, "(standard font)");
      return;
    }
    d.SetText(s.text, slot.FontText());
    d.SetFont(s.text, FontChoiceOf(slot));
  }

  void Choose(fw::Dialog& d, const SlotControls& s) {
    FontSlot& slot = fonts_.record().*s.slot;
    // The font dialog starts from a usable size: a slot of size 0 is offered at the default one.
    if (slot.PointSize == 0) slot.PointSize = kDefaultPointSize;
    const std::optional<fw::FontChoice> chosen =
        fw::FontDialog(d.widget(), {.title = s.font_dialog_title, .initial = FontChoiceOf(slot)});
    if (!chosen) return;
    // A font the dialog gives in pixels has no point size: the slot keeps its own.
    slot.SetFont(chosen->family, chosen->point_size > 0 ? chosen->point_size : slot.PointSize);
    // The store keeps the printing font in effect apart from the record, so writing the slot alone
    // would leave the old one in use.
    if (s.slot == &FontRecord::Printing) fonts_.RefreshPrintingFont();
    Show(d, s);
  }

  FontStore& fonts_;
};

}  // namespace

fw::FontChoice FontChoiceOf(const FontSlot& slot) {
  fw::FontChoice font;
  font.family = slot.FaceName.Str();
  font.point_size = slot.PointSize;
  return font;
}

void ApplyFontSlot(FontSlot& slot, fw::Dialog& dialog, int text_area) {
  if (slot.FaceName.empty()) {
    const fw::FontChoice shown = dialog.Font(text_area);
    slot.SetFont(shown.family, shown.point_size);
  }
  dialog.SetFont(text_area, FontChoiceOf(slot));
}

void RunFontSelectionDialog(FontStore& fonts, QWidget* owner) {
  // A full copy, taken before the dialog can write to the record.
  const FontRecord kept = fonts.record();
  FontSelectionProc proc(fonts);
  if (fw::RunDialog(res::kFontSelectionDialog, proc, owner) == fw::kIdOk) return;
  // The refresh must follow this assignment, as it works from the restored record.
  fonts.record() = kept;
  fonts.RefreshPrintingFont();
}

}  // namespace qp
