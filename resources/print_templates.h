// The dialog template of message printing: "Print Message" (5050), where the
// user picks a printer queue and the pages to print.
//
//   #include "resources/print_templates.h"
//   PrintMessageProc proc(queues, choice);
//   int result = qp::fw::RunDialog(qp::res::kPrintMessageDialog, proc, owner);
//
// Template ids and control ids are the program's resource numbers: dialog
// procedures, help tables and tests address controls by them. Shared: never
// renumber them. Placement is the window layer's (dialog_template.h).
#pragma once

#include "framework/dialog_template.h"
#include "resources/dialog_templates.h"  // the shared buttons and fw names

namespace qp::res {

// ---- "Print Message" (5050) -------------------------------------------------

inline constexpr int kPrintMessageDialogId = 5050;
inline constexpr int kPrinterList = 5051;
inline constexpr int kStartingPage = 5054;
inline constexpr int kEndingPage = 5056;
// A page number typed takes at most this many characters.
inline constexpr int kPageNumberLimit = 9;

inline constexpr Control kPrintMessageControls[] = {
    {.kind = ControlKind::kStatic, .text = "~Printer:", .style = kLabel},
    {.kind = ControlKind::kListBox, .id = kPrinterList},
    {.kind = ControlKind::kStatic, .text = "~Starting page:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kStartingPage, .limit = kPageNumberLimit},
    {.kind = ControlKind::kStatic, .text = "~Ending page:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEndingPage, .limit = kPageNumberLimit},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kPrintMessageDialog{
    .id = kPrintMessageDialogId, .title = "Print Message", .controls = kPrintMessageControls};

inline constexpr const DialogTemplate* kPrintDialogTemplates[] = {&kPrintMessageDialog};

}  // namespace qp::res
