// The dialog templates of the user's own settings: "Tagline maintenance"
// (5111), the "Address Book" (5212) with its "Address book entry" (5215), and
// "Font selection" (5230).
//
//   #include "resources/settings_templates.h"
//   FontSelectionProc proc(fonts);
//   int result = qp::fw::RunDialog(qp::res::kFontSelectionDialog, proc, owner);
//
// Template ids and control ids are the program's resource numbers: dialog
// procedures, help tables and tests address controls by them. Shared and
// stored in help tables: never renumber them. Placement is the window
// layer's (dialog_template.h).
#pragma once

#include <string_view>

#include "framework/dialog_template.h"
#include "resources/dialog_templates.h"  // the shared buttons and fw names

namespace qp::res {

using fw::kDisabled;
using fw::kSameRow;

// ---- "Tagline maintenance" (5111) ------------------------------------------

inline constexpr int kTaglineMaintenanceDialogId = 5111;
inline constexpr int kTaglineList = 5113;
inline constexpr int kTaglineEntry = 4034;
inline constexpr int kTaglineImport = 5112;
inline constexpr int kTaglineExport = 5114;
inline constexpr int kTaglineAdd = 5115;
inline constexpr int kTaglineDelete = 5116;
inline constexpr int kTaglineUpdate = 5118;
inline constexpr int kTaglineEntryLimit = 64;

inline constexpr Control kTaglineMaintenanceControls[] = {
    {.kind = ControlKind::kListBox, .id = kTaglineList},
    {.kind = ControlKind::kStatic, .text = "~Tagline:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kTaglineEntry, .limit = kTaglineEntryLimit},
    kOkButton,
    kCancelButton,
    {.kind = ControlKind::kPushButton, .id = kTaglineImport, .text = "~Import"},
    {.kind = ControlKind::kPushButton, .id = kTaglineExport, .text = "~Export"},
    {.kind = ControlKind::kPushButton, .id = kTaglineAdd, .text = "~Add", .style = kDisabled},
    {.kind = ControlKind::kPushButton, .id = kTaglineDelete, .text = "~Delete", .style = kDisabled},
    {.kind = ControlKind::kPushButton, .id = kTaglineUpdate, .text = "~Update", .style = kDisabled},
};
inline constexpr DialogTemplate kTaglineMaintenanceDialog{.id = kTaglineMaintenanceDialogId,
                                                          .title = "Tagline maintenance",
                                                          .controls = kTaglineMaintenanceControls};

// ---- "Address Book" (5212) and "Address book entry" (5215) ---------------------

inline constexpr int kAddressBookDialogId = 5212;
inline constexpr int kAddressList = 5214;
inline constexpr int kAddressNew = 4117;
inline constexpr int kAddressEdit = 4083;
inline constexpr int kAddressDelete = 5116;

inline constexpr Control kAddressBookControls[] = {
    {.kind = ControlKind::kListBox, .id = kAddressList},
    kOkButton,
    kCancelButton,
    {.kind = ControlKind::kPushButton, .id = kAddressNew, .text = "~New"},
    {.kind = ControlKind::kPushButton, .id = kAddressEdit, .text = "~Edit", .style = kDisabled},
    {.kind = ControlKind::kPushButton, .id = kAddressDelete, .text = "~Delete", .style = kDisabled},
};
inline constexpr DialogTemplate kAddressBookDialog{
    .id = kAddressBookDialogId, .title = "Address Book", .controls = kAddressBookControls};

inline constexpr int kAddressEntryDialogId = 5215;
inline constexpr int kAddressNameEntry = 5222;
inline constexpr int kAddressAddressEntry = 5220;
inline constexpr int kAddressBbsBox = 4043;
inline constexpr int kAddressConferenceBox = 4042;
inline constexpr int kAddressNameLimit = 32;
inline constexpr int kAddressAddressLimit = 64;

inline constexpr Control kAddressEntryControls[] = {
    {.kind = ControlKind::kStatic, .text = "~Name:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kAddressNameEntry, .limit = kAddressNameLimit},
    {.kind = ControlKind::kStatic, .text = "~Address:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kAddressAddressEntry, .limit = kAddressAddressLimit},
    {.kind = ControlKind::kStatic, .text = "~BBS:", .style = kLabel},
    // A choice among the registered BBSes: nothing to type.
    {.kind = ControlKind::kDropDown, .id = kAddressBbsBox},
    {.kind = ControlKind::kStatic, .text = "~Conference:", .style = kLabel},
    {.kind = ControlKind::kComboBox, .id = kAddressConferenceBox},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kAddressEntryDialog{
    .id = kAddressEntryDialogId, .title = "Address book entry", .controls = kAddressEntryControls};

// ---- "Font selection" (5230) -------------------------------------------------
// Each font's text stands beside its label, and its Change button beside it.
// The three Change buttons take three different mnemonic letters.

inline constexpr int kFontSelectionDialogId = 5230;
inline constexpr int kReadingFontText = 5236;
inline constexpr int kReplyingFontText = 5235;
inline constexpr int kPrintingFontText = 5234;
inline constexpr int kChangeReadingFont = 5237;
inline constexpr int kChangeReplyingFont = 5238;
inline constexpr int kChangePrintingFont = 5239;

inline constexpr Control kFontSelectionControls[] = {
    {.kind = ControlKind::kStatic, .text = "Reading:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReadingFontText},
    {.kind = ControlKind::kPushButton,
     .id = kChangeReadingFont,
     .text = "~Change",
     .style = kSameRow},
    {.kind = ControlKind::kStatic, .text = "Replying:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kReplyingFontText},
    {.kind = ControlKind::kPushButton,
     .id = kChangeReplyingFont,
     .text = "C~hange",
     .style = kSameRow},
    {.kind = ControlKind::kStatic, .text = "Printing:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kPrintingFontText},
    {.kind = ControlKind::kPushButton,
     .id = kChangePrintingFont,
     .text = "Ch~ange",
     .style = kSameRow},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kFontSelectionDialog{
    .id = kFontSelectionDialogId, .title = "Font selection", .controls = kFontSelectionControls};

// Every template above, for the tests that check them all.
inline constexpr const DialogTemplate* kSettingsDialogTemplates[] = {
    &kTaglineMaintenanceDialog,
    &kAddressBookDialog,
    &kAddressEntryDialog,
    &kFontSelectionDialog,
};

}  // namespace qp::res
