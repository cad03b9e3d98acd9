// "Tagline maintenance" (5111): the user edits the tagline file TAGLINES.QP
// of the data directory (whatever TaglineFile names), imports taglines from a
// text file and exports them to one.
//
//   qp::RunTaglineMaintenanceDialog(session.dir(), main.widget());   // Maintenance > Taglines
//
// The dialog works on a copy of the file's taglines; only OK writes the file,
// so Add, Update, Delete and Import take effect through OK alone, and Cancel
// leaves the file as it was.
//
// GUI thread only.
#pragma once

#include <filesystem>

class QWidget;

namespace qp {

// Centred, with every tagline of TAGLINES.QP in file order (a missing file
// is an empty list), the first selected and the focus on the list.
//
// - Selecting a tagline puts it into the entry field and turns Add and Update
//   off; changing the entry field's text turns them on again (Update only
//   while a tagline is selected). Enter on a tagline moves to the entry field.
// - Update replaces the selected tagline with the entry field's text, Add
//   appends the text and selects it, Delete removes the selected tagline and
//   selects the one that takes its place (none when it was the last).
// - Import appends each line of a text file chosen in the file dialog (the
//   data directory first), cut to 64 bytes at a character's end, and selects
//   the first of them. Export writes every tagline as one line (CR LF) to a
//   file chosen in the save dialog, created anew.
// - OK writes TAGLINES.QP anew with every tagline in list order and closes.
//
// A tagline file that cannot be read is an error box naming it, and the
// dialog does not open (OK would write over taglines the user cannot see).
// A file that cannot be written at OK, or imported or exported, is an error
// box naming it, and the dialog stays open with its list. Taglines keep their
// stored bytes until the user edits them; typed text is stored as UTF-8.
void RunTaglineMaintenanceDialog(const std::filesystem::path& data_dir, QWidget* owner);

}  // namespace qp
