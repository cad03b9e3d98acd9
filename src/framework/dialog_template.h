// Dialog templates: a dialog written down as a C++ table.
//
//   constexpr qp::fw::Control kSearchControls[] = {
//       {.kind = qp::fw::ControlKind::kEntry, .id = 5153, .limit = 256},
//       {.kind = qp::fw::ControlKind::kGroupBox, .text = "Search for:", .members = 2},
//       {.kind = qp::fw::ControlKind::kCheckBox, .id = 5155, .text = "~Sender"},
//       {.kind = qp::fw::ControlKind::kCheckBox, .id = 5156, .text = "~Recipient"},
//       {.kind = qp::fw::ControlKind::kPushButton, .id = qp::fw::kIdOk, .text = "OK",
//        .style = qp::fw::kDefault},
//       {.kind = qp::fw::ControlKind::kPushButton, .id = qp::fw::kIdCancel, .text = "Cancel",
//        .style = qp::fw::kCancel}};
//   constexpr qp::fw::DialogTemplate kSearch{.id = 5170, .title = "Search",
//                                            .controls = kSearchControls};
//
// Control ids are the program's control numbers: shared with dialog procedures and
// help tables, never renumber them. Controls that nobody addresses (labels, group
// boxes) take id -1 (kNoId). "~" marks a mnemonic letter.
//
// Layout (the layer places every control; templates carry no coordinates): controls
// stand one per row, top to bottom, in template order. A static with kLabel names
// the control after it and stands to its left. kSameRow puts a control beside the
// one before it. A group box frames the `members` controls after it. Push buttons
// that are not members of a group box and not kSameRow form the button row at the
// bottom, except picture buttons (a `bitmap`): they stand where the template puts
// them, and picture buttons that follow each other share one row. Radio buttons
// that follow each other in one frame are one exclusive group. List boxes and
// multi-line edits take the room the window has beyond what the rest needs; a list
// box is as wide as its longest item, a multi-line edit as wide as 80 characters,
// both up to the screen's width.
//
// Columns: a list box with `columns` shows each item in columns under a row of
// column titles. Such an item's text is its columns' texts, each after the one
// before it and a tab ("\t"), as AddItem takes it and ItemText gives it back. A
// column is as wide as its `width` characters of the list's font ("0"s), and the
// user can widen it; the last column takes the rest of the row. A text longer than
// its column ends in "…" where it is cut, so that it never runs into the next.
//
// Accessible names (what a screen reader announces for a control, through the
// AT-SPI tree): every control has one, given by the layer. A control with a
// text of its own (push, check and radio buttons, group boxes) is named by that
// text, mnemonic mark aside; a picture button by its text, which is also its
// tip, so that text says what the button does and its key ("Next message (N)").
// A control that a label names (a kLabel static before it) is named by the
// label's text without the mark and the closing colon; any other control by
// the title of the group box around it, or else by the dialog's title (the one
// list of "Select Conference"). A static is named by its text, or while it has
// none (its text comes later) as a control without a text is. `name` names a
// control that shows no text, where its label or frame would name it poorly (a
// text area is "Message text", not "Read Message").
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window.h"
#include "util/status.h"

namespace qp::fw {

inline constexpr int kNoId = -1;

// Control kinds; the names are those of the program's dialog descriptions.
enum class ControlKind {
  kEntry,  // one-line entry field
  kListBox,
  kComboBox,   // entry field with a list beneath it
  kDropDown,   // choice from a drop-down list, no typing
  kMultiLine,  // multi-line edit
  kCheckBox,
  kRadio,
  kGroupBox,
  kStatic,  // text
  kPushButton,
  kSpin,  // spin button over `values`, or over 0..limit when there are none
  kBar,   // a percentage bar, 0 to 100 (the Progress dialog's)
};

// Control styles (bits).
inline constexpr unsigned kDefault = 1u << 0;      // push button pressed by Enter
inline constexpr unsigned kCancel = 1u << 1;       // push button pressed by Escape
inline constexpr unsigned kDisabled = 1u << 2;     // starts disabled
inline constexpr unsigned kHidden = 1u << 3;       // starts hidden
inline constexpr unsigned kReadOnly = 1u << 4;     // entry field or multi-line edit
inline constexpr unsigned kLabel = 1u << 5;        // static naming the next control
inline constexpr unsigned kSameRow = 1u << 6;      // beside the previous control
inline constexpr unsigned kMultiSelect = 1u << 7;  // list box with several selected items
inline constexpr unsigned kWordWrap = 1u << 8;     // multi-line edit: breaks lines at its width
// Push button that shows the help of its window (help.h) instead of sending a command.
inline constexpr unsigned kHelp = 1u << 9;

// A column of a list box (see "Columns" above).
struct ListColumn {
  std::string_view title{};
  int width = 0;  // in characters; the last column takes the rest of the row
};
// Between the columns of an item's text.
inline constexpr char kColumnSeparator = '\t';

struct Control {
  ControlKind kind = ControlKind::kStatic;
  int id = kNoId;
  std::string_view text{};
  int limit = 0;  // text length limit in characters (entry, combo box, multi-line); 0: none
  unsigned style = 0;
  int members = 0;  // group box: how many of the following controls it frames
  std::span<const std::string_view> values{};  // spin button
  // Push button: shows the picture BitmapPath(bitmap) (resource_dir.h) instead of its
  // text, which is its tip, when the picture exists; 0: none. Bitmap ids are
  // resource numbers: never renumber them.
  int bitmap = 0;
  // The accessible name of the control while it shows no text (see above), in
  // place of its label's or frame's; empty: theirs.
  std::string_view name{};
  // List box: shows its items in these columns; empty: one text per line.
  std::span<const ListColumn> columns{};
};

struct DialogTemplate {
  int id = 0;
  std::string_view title{};
  std::span<const Control> controls{};
};

// Checks a template: ids unique among addressed controls, group boxes not running
// past the end, at most one default and one cancel button, values only on spin
// buttons, columns only on list boxes, limits not negative, the help style and pictures only on
// push buttons, word wrap only on multi-line edits. Names the template and the control on failure.
Status ValidateTemplate(const DialogTemplate& dialog_template);

}  // namespace qp::fw
