// The dialog templates around reading: the Conference Index (3001) with its
// Sort Options (3004), End of messages (4063), Bulk mark messages (4111), Add
// filter (5125), and the folder dialogs: the folder selection (4116) and the
// folder description (4121).
//
//   #include "resources/aux_templates.h"
//   SortOptionsProc proc(view);
//   int result = qp::fw::RunDialog(qp::res::kSortOptionsDialog, proc, owner);
//
// Template ids and control ids are the program's resource numbers: dialog
// procedures, help tables and tests address controls by them. Shared and
// stored in help tables: never renumber them. Placement is the window
// layer's (dialog_template.h).
//
// Mnemonics: the Conference Index takes Alt+D, Alt+K and Alt+E as its own
// keys, so none of its controls uses those letters.
#pragma once

#include <string_view>

#include "framework/dialog_template.h"
#include "resources/dialog_templates.h"  // the shared buttons and fw names

namespace qp::res {

using fw::kDisabled;
using fw::kHelp;

// ---- "Conference Index" (3001) ----------------------------------------------

inline constexpr int kConferenceIndexDialogId = 3001;
inline constexpr int kIndexList = 3003;
inline constexpr int kIndexSort = 4022;
inline constexpr int kIndexProcess = 4023;
inline constexpr int kIndexBulk = 4112;

// The index's columns (IndexLine in ui/conference_index.h fills them), widths
// in characters: the mark letter, the message number, the day, the sender and
// the recipient, and the subject in the rest.
inline constexpr fw::ListColumn kIndexColumns[] = {
    {.title = "Mark", .width = 4},  {.title = "Number", .width = 7}, {.title = "Date", .width = 12},
    {.title = "From", .width = 22}, {.title = "To", .width = 22},    {.title = "Subject"},
};

inline constexpr Control kConferenceIndexControls[] = {
    {.kind = ControlKind::kListBox, .id = kIndexList, .columns = kIndexColumns},
    kOkButton,
    kCancelButton,
    {.kind = ControlKind::kPushButton, .id = kIndexSort, .text = "~Sort"},
    {.kind = ControlKind::kPushButton, .id = kIndexProcess, .text = "~Process"},
    {.kind = ControlKind::kPushButton, .id = kIndexBulk, .text = "~Bulk"},
};
inline constexpr DialogTemplate kConferenceIndexDialog{.id = kConferenceIndexDialogId,
                                                       .title = "Conference Index",
                                                       .controls = kConferenceIndexControls};

// ---- "Sort Options" (3004) ------------------------------------------------------

inline constexpr int kSortOptionsDialogId = 3004;
inline constexpr int kSortByGroup = 3006;
inline constexpr int kSortSender = 3007;
inline constexpr int kSortRecipient = 3008;
inline constexpr int kSortSubject = 3009;
inline constexpr int kSortNumber = 3010;

inline constexpr Control kSortOptionsControls[] = {
    {.kind = ControlKind::kGroupBox, .id = kSortByGroup, .text = "Sort by", .members = 4},
    {.kind = ControlKind::kRadio, .id = kSortSender, .text = "S~ender"},
    {.kind = ControlKind::kRadio, .id = kSortRecipient, .text = "~Recipient"},
    {.kind = ControlKind::kRadio, .id = kSortSubject, .text = "~Subject"},
    {.kind = ControlKind::kRadio, .id = kSortNumber, .text = "~Number"},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kSortOptionsDialog{
    .id = kSortOptionsDialogId, .title = "Sort Options", .controls = kSortOptionsControls};

// ---- "End of messages" (4063) and "Bulk mark messages" (4111) ------------------
// Both number their four choices alike.

inline constexpr int kChoiceA = 4073;  // process and continue / all for deletion
inline constexpr int kChoiceB = 4071;  // process and quit / all to expire
inline constexpr int kChoiceC = 4072;  // do not process, continue / unmarked for deletion
inline constexpr int kChoiceD = 4070;  // do not process, quit / unmarked to expire

inline constexpr int kEndOfMessagesDialogId = 4063;
inline constexpr int kProcessAndContinue = kChoiceA;
inline constexpr int kProcessAndQuit = kChoiceB;
inline constexpr int kSkipAndContinue = kChoiceC;
inline constexpr int kSkipAndQuit = kChoiceD;

inline constexpr Control kEndOfMessagesControls[] = {
    {.kind = ControlKind::kGroupBox, .text = "Processing options", .members = 4},
    {.kind = ControlKind::kRadio,
     .id = kProcessAndContinue,
     .text = "~Process messages and continue"},
    {.kind = ControlKind::kRadio, .id = kProcessAndQuit, .text = "Process messages and ~quit"},
    {.kind = ControlKind::kRadio,
     .id = kSkipAndContinue,
     .text = "Do ~not process messages and continue"},
    {.kind = ControlKind::kRadio, .id = kSkipAndQuit, .text = "~Do not process and quit"},
    kOkButton,
};
inline constexpr DialogTemplate kEndOfMessagesDialog{
    .id = kEndOfMessagesDialogId, .title = "End of messages", .controls = kEndOfMessagesControls};

inline constexpr int kBulkMarkDialogId = 4111;
inline constexpr int kBulkAllDiscard = kChoiceA;
inline constexpr int kBulkAllExpire = kChoiceB;
inline constexpr int kBulkUnmarkedDiscard = kChoiceC;
inline constexpr int kBulkUnmarkedExpire = kChoiceD;

inline constexpr Control kBulkMarkControls[] = {
    {.kind = ControlKind::kGroupBox, .text = "Bulk mark options", .members = 4},
    {.kind = ControlKind::kRadio, .id = kBulkAllDiscard, .text = "Mark all messages for ~deletion"},
    {.kind = ControlKind::kRadio, .id = kBulkAllExpire, .text = "Mark all messages to ~expire"},
    {.kind = ControlKind::kRadio,
     .id = kBulkUnmarkedDiscard,
     .text = "Mark ~unmarked messages for deletion"},
    {.kind = ControlKind::kRadio,
     .id = kBulkUnmarkedExpire,
     .text = "~Mark unmarked messages to expire"},
    kOkButton,
};
inline constexpr DialogTemplate kBulkMarkDialog{
    .id = kBulkMarkDialogId, .title = "Bulk mark messages", .controls = kBulkMarkControls};

// ---- "Add filter" (5125) ------------------------------------------------------------

inline constexpr int kAddFilterDialogId = 5125;
inline constexpr int kFilterSender = 3007;
inline constexpr int kFilterSubject = 3009;
inline constexpr int kFilterText = 5128;

inline constexpr Control kAddFilterControls[] = {
    {.kind = ControlKind::kRadio, .id = kFilterSender, .text = "Add ~sender"},
    {.kind = ControlKind::kRadio, .id = kFilterSubject, .text = "Add sub~ject"},
    {.kind = ControlKind::kRadio, .id = kFilterText, .text = "Add highlighted ~text"},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kAddFilterDialog{
    .id = kAddFilterDialogId, .title = "Add filter", .controls = kAddFilterControls};

// ---- folder selection (4116) and "Enter new folder description" (4121) ---------------

inline constexpr int kFolderSelectionDialogId = 4116;
inline constexpr int kFolderList = 4118;
inline constexpr int kFolderHelp = 5352;
inline constexpr int kFolderNew = 4117;
inline constexpr int kFolderEdit = 4083;
inline constexpr int kFolderDelete = 5116;

inline constexpr Control kFolderSelectionControls[] = {
    {.kind = ControlKind::kListBox, .id = kFolderList},
    kOkButton,
    kCancelButton,
    {.kind = ControlKind::kPushButton, .id = kFolderHelp, .text = "Help", .style = kHelp},
    {.kind = ControlKind::kPushButton, .id = kFolderNew, .text = "~New"},
    {.kind = ControlKind::kPushButton, .id = kFolderEdit, .text = "~Edit", .style = kDisabled},
    {.kind = ControlKind::kPushButton, .id = kFolderDelete, .text = "~Delete", .style = kDisabled},
};
inline constexpr DialogTemplate kFolderSelectionDialog{.id = kFolderSelectionDialogId,
                                                       .title = "Folder Selection",
                                                       .controls = kFolderSelectionControls};

inline constexpr int kFolderDescriptionDialogId = 4121;
inline constexpr int kFolderDescriptionEntry = 4122;
inline constexpr int kFolderDescriptionLimit = 64;

inline constexpr Control kFolderDescriptionControls[] = {
    {.kind = ControlKind::kEntry, .id = kFolderDescriptionEntry, .limit = kFolderDescriptionLimit},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kFolderDescriptionDialog{.id = kFolderDescriptionDialogId,
                                                         .title = "Enter new folder description",
                                                         .controls = kFolderDescriptionControls};

// Every template above, for the tests that check them all.
inline constexpr const DialogTemplate* kAuxDialogTemplates[] = {
    &kConferenceIndexDialog, &kSortOptionsDialog,     &kEndOfMessagesDialog,     &kBulkMarkDialog,
    &kAddFilterDialog,       &kFolderSelectionDialog, &kFolderDescriptionDialog,
};

}  // namespace qp::res
