// The dialog templates of reading and writing: the reader "Read Message" (1000)
// with its "Add new tagline" (5300), and the reply editor "Enter reply", with its
// own text area (4030) or with an external editor (4080).
//
//   #include "resources/reading_templates.h"
//   ReaderProc proc(view_record);
//   qp::fw::RunDialog(qp::res::kReaderDialog, proc, owner);
//
// Template, control and bitmap ids are the program's resource numbers: dialog
// procedures, help table 5350 and tests address them. Shared and stored in help
// tables: never renumber them. Placement is the window layer's
// (dialog_template.h): in the reader, the row of picture buttons stands above
// the message text, which takes the rest of the window.
//
// Mnemonics: the reader takes plain letters and Alt+Q as its own keys, the
// editor Alt+Q and Alt+H; no control of theirs uses those as a mnemonic.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "framework/dialog_template.h"
#include "resources/dialog_templates.h"  // the shared buttons and fw names

namespace qp::res {

using fw::kHelp;
using fw::kReadOnly;
using fw::kSameRow;
using fw::kWordWrap;

// ---- "Read Message" (1000) ---------------------------------------------------

inline constexpr int kReaderDialogId = 1000;
inline constexpr int kReaderDate = 1016;
inline constexpr int kReaderTo = 1011;
inline constexpr int kReaderFrom = 1012;
inline constexpr int kReaderSubject = 1013;
inline constexpr int kReaderText = 1001;
inline constexpr int kReaderArchiveOptions = 1014;  // the group of the three below
inline constexpr int kReaderExpire = 4010;
inline constexpr int kReaderDiscard = 2006;
inline constexpr int kReaderKeep = 2007;
inline constexpr int kReaderExpiryMonth = 4060;
inline constexpr int kReaderExpiryDay = 4061;
inline constexpr int kReaderExpiryYear = 4062;
inline constexpr int kReaderHelp = 5352;
inline constexpr int kReaderQuit = 2004;
inline constexpr int kReaderNote = 1017;  // what a quote collected, for a few seconds

// The picture buttons: command id and bitmap, in their order on the screen. The
// text is the button's tip and its accessible name: what it does and the
// reader's key for it, when it has one.
struct PictureButton {
  int id;
  int bitmap;
  std::string_view text;
};
inline constexpr PictureButton kReaderPictureButtons[] = {
    {2001, 810, "Next message (N)"},
    {2002, 811, "Previous message (P)"},
    {2009, 812, "Previous thread (, or /)"},
    {2008, 813, "Next thread (. or *)"},
    {2003, 814, "Respond (R)"},
    {704, 815, "New message (C)"},
    {4012, 816, "Index (I)"},
    {4021, 817, "Conference list"},
    {4302, 818, "File in folder (F)"},
    {2010, 819, "Print (Ctrl+P)"},
    {4301, 820, "Launch browser"},
};

inline constexpr std::string_view kExpiryMonths[] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::string_view kExpiryDays[] = {
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};
// Stand-ins only: the reader gives the year spin button, for each message, the
// years from the earlier of this year and the message's expiry year to ten years
// ahead.
inline constexpr std::string_view kExpiryYears[] = {"1998", "1999", "2000", "2001", "2002", "2003",
                                                    "2004", "2005", "2006", "2007", "2008"};

constexpr Control Picture(const PictureButton& b) {
  return Control{.kind = ControlKind::kPushButton, .id = b.id, .text = b.text, .bitmap = b.bitmap};
}

inline constexpr Control kReaderControls[] = {
    {.kind = ControlKind::kStatic, .text = "Date:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReaderDate},
    {.kind = ControlKind::kStatic, .text = "To:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReaderTo},
    {.kind = ControlKind::kStatic, .text = "From:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReaderFrom},
    {.kind = ControlKind::kStatic, .text = "Subject:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReaderSubject},
    Picture(kReaderPictureButtons[0]),
    Picture(kReaderPictureButtons[1]),
    Picture(kReaderPictureButtons[2]),
    Picture(kReaderPictureButtons[3]),
    Picture(kReaderPictureButtons[4]),
    Picture(kReaderPictureButtons[5]),
    Picture(kReaderPictureButtons[6]),
    Picture(kReaderPictureButtons[7]),
    Picture(kReaderPictureButtons[8]),
    Picture(kReaderPictureButtons[9]),
    Picture(kReaderPictureButtons[10]),
    {.kind = ControlKind::kMultiLine,
     .id = kReaderText,
     .style = kReadOnly,
     .name = "Message text"},
    {.kind = ControlKind::kStatic, .id = kReaderNote, .name = "Note"},
    {.kind = ControlKind::kGroupBox,
     .id = kReaderArchiveOptions,
     .text = "Archive options",
     .members = 7},
    {.kind = ControlKind::kRadio, .id = kReaderExpire, .text = "~Expire"},
    {.kind = ControlKind::kRadio, .id = kReaderDiscard, .text = "~Discard", .style = kSameRow},
    {.kind = ControlKind::kRadio, .id = kReaderKeep, .text = "~Keep", .style = kSameRow},
    {.kind = ControlKind::kStatic, .text = "E~xpires:", .style = kLabel},
    {.kind = ControlKind::kSpin, .id = kReaderExpiryMonth, .values = kExpiryMonths},
    {.kind = ControlKind::kSpin,
     .id = kReaderExpiryDay,
     .style = kSameRow,
     .values = kExpiryDays,
     .name = "Expiry day"},
    {.kind = ControlKind::kSpin,
     .id = kReaderExpiryYear,
     .style = kSameRow,
     .values = kExpiryYears,
     .name = "Expiry year"},
    {.kind = ControlKind::kPushButton, .id = kReaderHelp, .text = "~Help", .style = kHelp},
    {.kind = ControlKind::kPushButton, .id = kReaderQuit, .text = "Q~uit"},
};
inline constexpr DialogTemplate kReaderDialog{
    .id = kReaderDialogId, .title = "Read Message", .controls = kReaderControls};

// ---- "Enter reply" (4030 with its text area, 4080 with an external editor) ------

inline constexpr int kReplyEditorDialogId = 4030;
inline constexpr int kExternalEditorDialogId = 4080;
inline constexpr int kEditorBbsBox = 4043;
inline constexpr int kEditorConferenceBox = 4042;
inline constexpr int kEditorPrivate = 5057;
inline constexpr int kEditorTo = 4032;
inline constexpr int kEditorSubject = 4033;
inline constexpr int kEditorTag = 4034;
inline constexpr int kEditorAddressBook = 5225;
inline constexpr int kEditorText = 4031;
inline constexpr int kEditorSave = 1;
inline constexpr int kEditorAbort = 2;
inline constexpr int kEditorImport = 700;
inline constexpr int kEditorSpelling = 5101;
inline constexpr int kEditorTagButton = 4038;
inline constexpr int kEditorEdit = 4083;
inline constexpr int kEditorFieldLimit = 64;  // "To:", "Subj:" and "Tag:"

// The rows above the text, the same in both.
inline constexpr Control kEditorHeaderControls[] = {
    {.kind = ControlKind::kStatic, .text = "~BBS:", .style = kLabel},
    {.kind = ControlKind::kComboBox, .id = kEditorBbsBox},
    {.kind = ControlKind::kCheckBox, .id = kEditorPrivate, .text = "~Private", .style = kSameRow},
    {.kind = ControlKind::kStatic, .text = "~Conference:", .style = kLabel},
    {.kind = ControlKind::kComboBox, .id = kEditorConferenceBox},
    {.kind = ControlKind::kStatic, .text = "~To:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEditorTo, .limit = kEditorFieldLimit},
    {.kind = ControlKind::kPushButton,
     .id = kEditorAddressBook,
     .text = "A~ddress Book",
     .style = kSameRow},
    {.kind = ControlKind::kStatic, .text = "S~ubj:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEditorSubject, .limit = kEditorFieldLimit},
    {.kind = ControlKind::kStatic, .text = "T~ag:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEditorTag, .limit = kEditorFieldLimit},
    {.kind = ControlKind::kPushButton, .id = kEditorTagButton, .text = "Ta~g", .style = kSameRow},
};

// The controls of `a` followed by those of `b`.
template <std::size_t N, std::size_t M>
constexpr std::array<Control, N + M> Join(const Control (&a)[N], const Control (&b)[M]) {
  std::array<Control, N + M> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) all[N + i] = b[i];
  return all;
}

inline constexpr Control kReplyEditorOwnControls[] = {
    {.kind = ControlKind::kMultiLine, .id = kEditorText, .style = kWordWrap, .name = "Reply text"},
    {.kind = ControlKind::kPushButton, .id = kEditorSave, .text = "~Save"},
    {.kind = ControlKind::kPushButton, .id = kEditorAbort, .text = "Ab~ort", .style = kCancel},
    {.kind = ControlKind::kPushButton, .id = kEditorImport, .text = "~Import"},
    {.kind = ControlKind::kPushButton, .id = kEditorSpelling, .text = "Spe~lling"},
};
inline constexpr auto kReplyEditorControls = Join(kEditorHeaderControls, kReplyEditorOwnControls);
inline constexpr DialogTemplate kReplyEditorDialog{
    .id = kReplyEditorDialogId, .title = "Enter reply", .controls = kReplyEditorControls};

inline constexpr Control kExternalEditorOwnControls[] = {
    {.kind = ControlKind::kPushButton, .id = kEditorSave, .text = "~Save"},
    {.kind = ControlKind::kPushButton, .id = kEditorAbort, .text = "Ab~ort", .style = kCancel},
    {.kind = ControlKind::kPushButton, .id = kEditorEdit, .text = "~Edit"},
};
inline constexpr auto kExternalEditorControls =
    Join(kEditorHeaderControls, kExternalEditorOwnControls);
inline constexpr DialogTemplate kExternalEditorDialog{
    .id = kExternalEditorDialogId, .title = "Enter reply", .controls = kExternalEditorControls};

// ---- "Add new tagline" (5300), from the reader -----------------------------------

inline constexpr int kAddTaglineDialogId = 5300;
inline constexpr int kAddTaglineEntry = 4122;
inline constexpr int kTaglineLimit = 64;

inline constexpr Control kAddTaglineControls[] = {
    {.kind = ControlKind::kStatic, .text = "~Tagline:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kAddTaglineEntry, .limit = kTaglineLimit},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kAddTaglineDialog{
    .id = kAddTaglineDialogId, .title = "Add new tagline", .controls = kAddTaglineControls};

// Every template above, for the tests that check them all.
inline constexpr const DialogTemplate* kReadingDialogTemplates[] = {
    &kReaderDialog,
    &kReplyEditorDialog,
    &kExternalEditorDialog,
    &kAddTaglineDialog,
};

}  // namespace qp::res
