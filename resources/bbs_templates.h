// The dialog template of the board settings: "BBS Configuration" (5210), one
// board and one of its conferences at a time, with the add and drop requests
// for the board's mail door.
//
//   #include "resources/bbs_templates.h"
//   BbsConfigProc proc(services, shown_bbs);
//   qp::fw::RunDialog(qp::res::kBbsConfigurationDialog, proc, owner);
//
// Template ids and control ids are the program's resource numbers: dialog
// procedures, help tables and tests address controls by them. Shared and
// stored in help tables: never renumber them. Placement is the window
// layer's (dialog_template.h); a static with kLabel names the control after
// it, and its mnemonic moves the focus there.
#pragma once

#include <string_view>

#include "framework/dialog_template.h"
#include "resources/dialog_templates.h"  // the shared buttons and fw names

namespace qp::res {

using fw::kSameRow;

// ---- "BBS Configuration" (5210) ---------------------------------------------
// Only OK: every change goes into the registry at once; Escape and the
// window's close button close the dialog as OK does.

inline constexpr int kBbsConfigurationDialogId = 5210;
inline constexpr int kBbsLabel = 5198;
inline constexpr int kBbsChoice = 4043;  // the BbsId of every board
inline constexpr int kBbsKindLabel = 5199;
inline constexpr int kBbsKind = 5201;  // the board's Kind
inline constexpr int kArchiverLabel = 5197;
inline constexpr int kArchiverChoice = 5196;  // every archiver's Extender
inline constexpr int kBinaryReplies = 5195;
inline constexpr int kAutoQuote = 5240;
inline constexpr int kConferenceGroup = 5187;
inline constexpr int kConferenceLabel = 5188;
inline constexpr int kConferenceChoice = 4042;  // "number  name" per conference
inline constexpr int kAddConference = 5115;
inline constexpr int kDropConference = 5193;
inline constexpr int kArchiveGroup = 1014;
inline constexpr int kArchiveExpire = 4010;
inline constexpr int kArchiveKeep = 2007;
inline constexpr int kArchiveDiscard = 2006;
inline constexpr int kInternetConference = 5189;

inline constexpr Control kBbsConfigurationControls[] = {
    {.kind = ControlKind::kStatic, .id = kBbsLabel, .text = "BB~S:", .style = kLabel},
    {.kind = ControlKind::kDropDown, .id = kBbsChoice},
    {.kind = ControlKind::kStatic, .id = kBbsKindLabel, .text = "Type:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kBbsKind},
    {.kind = ControlKind::kStatic, .id = kArchiverLabel, .text = "Arc~hiver:", .style = kLabel},
    {.kind = ControlKind::kDropDown, .id = kArchiverChoice},
    {.kind = ControlKind::kCheckBox, .id = kBinaryReplies, .text = "Use ~binary reply packets"},
    {.kind = ControlKind::kCheckBox, .id = kAutoQuote, .text = "Auto-~quote replies"},
    {.kind = ControlKind::kGroupBox,
     .id = kConferenceGroup,
     .text = "Conference settings",
     .members = 9},
    {.kind = ControlKind::kStatic, .id = kConferenceLabel, .text = "~Conference:", .style = kLabel},
    {.kind = ControlKind::kDropDown, .id = kConferenceChoice},
    {.kind = ControlKind::kPushButton, .id = kAddConference, .text = "~Add"},
    {.kind = ControlKind::kPushButton, .id = kDropConference, .text = "D~rop", .style = kSameRow},
    {.kind = ControlKind::kGroupBox, .id = kArchiveGroup, .text = "Archive", .members = 3},
    {.kind = ControlKind::kRadio, .id = kArchiveExpire, .text = "~Expire"},
    {.kind = ControlKind::kRadio, .id = kArchiveKeep, .text = "~Keep"},
    {.kind = ControlKind::kRadio, .id = kArchiveDiscard, .text = "~Discard"},
    {.kind = ControlKind::kCheckBox, .id = kInternetConference, .text = "~Internet conference"},
    kOkButton,
};
inline constexpr DialogTemplate kBbsConfigurationDialog{.id = kBbsConfigurationDialogId,
                                                        .title = "BBS Configuration",
                                                        .controls = kBbsConfigurationControls};

// RefreshBbsDialog: the dialog's own numbered message, sent to itself with a
// board and a conference to show (payload BbsRefresh, bbs_config_dialog.cpp).
// Shared with the dialog procedure: never renumber.
inline constexpr int kRefreshBbsDialog = 5500;

// Every template above, for the tests that check them all.
inline constexpr const DialogTemplate* kBbsDialogTemplates[] = {&kBbsConfigurationDialog};

}  // namespace qp::res
