// Fonts on screen: the "Font selection" dialog (5230), where the user picks
// the reading, replying and printing fonts with the desktop's font dialog, and
// how a stored font slot becomes the font of a text area.
//
//   qp::RunFontSelectionDialog(session.fonts, main.widget());   // Configure > Fonts
//
//   // a window that shows message text, when it opens:
//   qp::ApplyFontSlot(fonts.record().Reading, dialog, res::kReaderText);
//
// The font record itself is store/font_record.h; it reaches FONTS.QP at
// shut-down. GUI thread only.
#pragma once

#include "framework/file_dialogs.h"
#include "store/font_record.h"

class QWidget;

namespace qp {

namespace fw {
class Dialog;
}

// The font a slot names: its face name and point size.
fw::FontChoice FontChoiceOf(const FontSlot& slot);

// Gives control `text_area` of `dialog` the slot's font. A slot with no face
// name yet first takes the text area's current font (face name and point
// size, the attributes filled from them), so that the font shown becomes the
// stored one.
void ApplyFontSlot(FontSlot& slot, fw::Dialog& dialog, int text_area);

// "Font selection", centred. It shows the reading, replying and printing
// fonts, each as its font text drawn in that font ("(standard font)" for a
// slot with no face name yet); Change opens the desktop's font dialog on
// that slot, and the slot takes the face name and the whole-number point size
// chosen there (a cancelled font dialog changes nothing). A change of the
// printing font refreshes the printing font in effect. OK keeps the changes;
// Cancel (and Escape, and the close button) puts every slot back as it was
// and refreshes the printing font in effect.
void RunFontSelectionDialog(FontStore& fonts, QWidget* owner);

}  // namespace qp
