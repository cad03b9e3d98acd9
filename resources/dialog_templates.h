// The dialog templates of the main window's dialogs: the three configuration
// dialogs, E-Mail setup, Select BBS, Select Conference, Search, Progress and
// Statistics.
//
//   #include "resources/dialog_templates.h"
//   PathsProc proc(config);
//   int result = qp::fw::RunDialog(qp::res::kPathsDialog, proc, owner);
//
// Template ids and control ids are the program's resource numbers: dialog
// procedures, help tables and tests address controls by them. Shared and
// stored in help tables: never renumber them. Placement is the window
// layer's (dialog_template.h); a static with kLabel names the control after it.
#pragma once

#include <string_view>

#include "framework/dialog_template.h"

namespace qp::res {

using fw::Control;
using fw::ControlKind;
using fw::DialogTemplate;
using fw::kCancel;
using fw::kDefault;
using fw::kIdCancel;
using fw::kIdOk;
using fw::kLabel;

// Every entry field of the configuration dialogs takes at most this many characters.
inline constexpr int kConfigEntryLimit = 32;

// A constexpr value copied into each control list that names it, so an edit here changes the OK
// button of those dialogs in this header and also in bbs_templates.h and print_templates.h, which
// include it. E-Mail setup and Progress leave it out. It has to stand above the lists, because
// their constant initializers read it.
inline constexpr Control kOkButton{
    .kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault};
// The kCancel used as a style here is the window layer's, brought in by the using declaration
// above. It is not qp::cmd::kCancel, the result number 2 in commands.h. Statistics and Select BBS
// carry OK without this button.
inline constexpr Control kCancelButton{
    .kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel};

// ---- "Path selection" (5058) ------------------------------------------------

inline constexpr int kPathsDialogId = 5058;
// The entry ids run down from 5069 to 5066 while their label ids in the list run up from 5062 to
// 5065. No fixed offset leads from a label to its entry, so address the fields by these names.
inline constexpr int kIncomingQwkPathEntry = 5069;
inline constexpr int kOutgoingRepPathEntry = 5068;
inline constexpr int kSoupPathEntry = 5067;
inline constexpr int kHeaderPathEntry = 5066;

// Order carries meaning: a kLabel static names whichever control comes next, so each label must
// stay directly in front of its entry. A control inserted between 5062 and 5069, for example,
// would take over the name "Incoming QWK path" and leave the entry without one.
inline constexpr Control kPathsControls[] = {
    {.kind = ControlKind::kStatic, .id = 5062, .text = "Incoming QWK path", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kIncomingQwkPathEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5063, .text = "Outgoing REP path", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kOutgoingRepPathEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5064, .text = "SOUP packet path", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kSoupPathEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5065, .text = "Message header path", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kHeaderPathEntry, .limit = kConfigEntryLimit},
    kOkButton,
    kCancelButton,
};
// Being inline, this is one object for the whole program, so the pointer to it in
// kShellDialogTemplates is the same in every source file that includes the header.
inline constexpr DialogTemplate kPathsDialog{
    .id = kPathsDialogId, .title = "Path selection", .controls = kPathsControls};

// ---- "Utilities" (5070) ----------------------------------------------------

inline constexpr int kUtilitiesDialogId = 5070;
// Label and entry ids follow no single rule here: 5082 labels 5083, but 5072 labels 5079 and 5074
// labels 5076. Take the pairing from the order of kUtilitiesControls, never from arithmetic on the
// numbers.
inline constexpr int kBrowserEntry = 5083;
inline constexpr int kSpellCheckerEntry = 5081;
inline constexpr int kEditorEntry = 5079;
inline constexpr int kTaglineProgramEntry = 5078;
// This id and the next run upwards, against the falling ids of the four fields before them. A loop
// counting down from 5083 would therefore meet the reply file name (5077) before the original
// message's (5076), the reverse of the order in the list.
inline constexpr int kOriginalFileEntry = 5076;
inline constexpr int kReplyFileEntry = 5077;

// Six label and entry pairs, then the buttons. Each entry takes its name from the static just
// before it, so move a pair only as a whole.
inline constexpr Control kUtilitiesControls[] = {
    {.kind = ControlKind::kStatic, .id = 5082, .text = "Web browser", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kBrowserEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5080, .text = "Spell checker", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kSpellCheckerEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5072, .text = "External message editor", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEditorEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5073, .text = "External tagline program", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kTaglineProgramEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic,
     .id = 5074,
     .text = "Original message filename",
     .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kOriginalFileEntry, .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .id = 5075, .text = "Reply filename", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kReplyFileEntry, .limit = kConfigEntryLimit},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kUtilitiesDialog{
    .id = kUtilitiesDialogId, .title = "Utilities", .controls = kUtilitiesControls};

// ---- "Function keys" (5084) ------------------------------------------------

inline constexpr int kFunctionKeysDialogId = 5084;
// Entry field of FunctionKeys element i (i = 1..8, keys F2..F9).
inline constexpr int FunctionKeyEntry(int element) { return 5098 - element; }

// The key shown is one higher than the element stored: the F2 field is FunctionKeyEntry(1) = 5098
// - 1 = 5097, and the F9 field is FunctionKeyEntry(8) = 5090. The ids fall as the keys rise. The
// function does not check its argument, and an element outside 1..8 gives an id that no control in
// this list has. The labels set no id, so they can't be told apart by number.
inline constexpr Control kFunctionKeysControls[] = {
    {.kind = ControlKind::kStatic, .text = "F2", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(1), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F3", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(2), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F4", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(3), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F5", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(4), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F6", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(5), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F7", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(6), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F8", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(7), .limit = kConfigEntryLimit},
    {.kind = ControlKind::kStatic, .text = "F9", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = FunctionKeyEntry(8), .limit = kConfigEntryLimit},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kFunctionKeysDialog{
    .id = kFunctionKeysDialogId, .title = "Function keys", .controls = kFunctionKeysControls};

// ---- "E-Mail setup" (5211) -------------------------------------------------
// No OK or Cancel: every change goes into the configuration at once; the
// window's close button and Escape close it.

inline constexpr int kEmailSetupDialogId = 5211;
inline constexpr int kEmailAddressEntry = 5185;
// The same number as kBbsChoice in "BBS Configuration", and kAutoReplyConferenceBox below equals
// kConferenceChoice there. A control id identifies a control only together with its dialog, so
// code that handles both dialogs must know which one it is in.
inline constexpr int kAutoReplyBbsBox = 4043;
inline constexpr int kAutoReplyConferenceBox = 4042;
// Two characters shorter than kConfigEntryLimit, so the address field needs its own constant.
inline constexpr int kEmailAddressLimit = 30;

// The group box's members count covers the four entries that follow it: two labels, the drop-down
// and the combo box. It counts labels too, so a control added to or taken from the group means
// changing the 4 as well.
inline constexpr Control kEmailSetupControls[] = {
    {.kind = ControlKind::kStatic, .text = "E-Mail address:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEmailAddressEntry, .limit = kEmailAddressLimit},
    {.kind = ControlKind::kGroupBox, .text = "Automatic E-Mail replies", .members = 4},
    {.kind = ControlKind::kStatic, .text = "BBS:", .style = kLabel},
    // A choice among the registered BBSes: nothing to type.
    {.kind = ControlKind::kDropDown, .id = kAutoReplyBbsBox},
    {.kind = ControlKind::kStatic, .text = "Conference:", .style = kLabel},
    {.kind = ControlKind::kComboBox, .id = kAutoReplyConferenceBox},
};
inline constexpr DialogTemplate kEmailSetupDialog{
    .id = kEmailSetupDialogId, .title = "E-Mail setup", .controls = kEmailSetupControls};

// ---- "Progress" (4013), modeless --------------------------------------------

inline constexpr int kProgressDialogId = 4013;
// The caption has a higher id than the bar (4014) but stands before it in the list.
inline constexpr int kProgressCaption = 4015;
inline constexpr int kProgressPercentText = 4016;
inline constexpr int kProgressBar = 4014;     // the bar the percentage fills
inline constexpr int kProgressExtra1 = 5110;  // free lines other work may fill
// Not adjacent to kProgressExtra1 and lower than it, so the two free lines can't be reached by
// counting up from the first.
inline constexpr int kProgressExtra2 = 5101;

// None of the statics has a text here, so what they show has to be set while the dialog is open.
// The list holds no button either, so nothing in it lets the user confirm or cancel.
inline constexpr Control kProgressControls[] = {
    {.kind = ControlKind::kStatic, .id = kProgressCaption},
    {.kind = ControlKind::kBar, .id = kProgressBar},
    {.kind = ControlKind::kStatic, .id = kProgressPercentText},
    {.kind = ControlKind::kStatic, .id = kProgressExtra1},
    {.kind = ControlKind::kStatic, .id = kProgressExtra2},
};
inline constexpr DialogTemplate kProgressDialog{
    .id = kProgressDialogId, .title = "Progress", .controls = kProgressControls};

// ---- "Statistics" (4095), modeless ------------------------------------------

inline constexpr int kStatisticsDialogId = 4095;
// The seven counters have odd ids, two apart, in the order they are listed: the counter at
// position n from zero is 4097 + 2n. Archived, at position 4, is 4097 + 8 = 4105.
inline constexpr int kStatTotal = 4097;
inline constexpr int kStatMissing = 4099;
inline constexpr int kStatRecovered = 4101;
inline constexpr int kStatRecent = 4103;
inline constexpr int kStatArchived = 4105;
inline constexpr int kStatChronicle = 4107;
inline constexpr int kStatOutgoing = 4109;

// Each counter starts with the text "0", so the dialog shows zeros rather than blanks until
// counters are set. The name labels have no ids; only the values can be addressed. The OK button
// is the one that kDisableOk and kEnableOk in commands.h turn off and on.
inline constexpr Control kStatisticsControls[] = {
    {.kind = ControlKind::kStatic, .text = "Total:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatTotal, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Missing:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatMissing, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Recovered:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatRecovered, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Recent:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatRecent, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Archived:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatArchived, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Chron:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatChronicle, .text = "0"},
    {.kind = ControlKind::kStatic, .text = "Outgoing:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = kStatOutgoing, .text = "0"},
    kOkButton,
};
inline constexpr DialogTemplate kStatisticsDialog{
    .id = kStatisticsDialogId, .title = "Statistics", .controls = kStatisticsControls};

// ---- "Select Conference" (4020) ---------------------------------------------

inline constexpr int kSelectConferenceDialogId = 4020;
inline constexpr int kConferenceList = 4019;

// The template gives the list box no rows; they have to be supplied at run time. With both buttons
// present, the user can leave without accepting a conference.
inline constexpr Control kSelectConferenceControls[] = {
    {.kind = ControlKind::kListBox, .id = kConferenceList},
    kOkButton,
    kCancelButton,
};
inline constexpr DialogTemplate kSelectConferenceDialog{.id = kSelectConferenceDialogId,
                                                        .title = "Select Conference",
                                                        .controls = kSelectConferenceControls};

// ---- "Select BBS" (4084) ----------------------------------------------------

inline constexpr int kSelectBbsDialogId = 4084;
inline constexpr int kBbsList = 4085;

// Unlike Select Conference, this list has no Cancel button.
inline constexpr Control kSelectBbsControls[] = {
    {.kind = ControlKind::kListBox, .id = kBbsList},
    kOkButton,
};
inline constexpr DialogTemplate kSelectBbsDialog{
    .id = kSelectBbsDialogId, .title = "Select BBS", .controls = kSelectBbsControls};

// ---- "Search" (5170) -----------------------------------------------------------

inline constexpr int kSearchDialogId = 5170;
inline constexpr int kSearchEntry = 5153;
// Eight times the 32 characters of the configuration fields; the search text does not share their
// limit.
inline constexpr int kSearchEntryLimit = 256;
inline constexpr int kSearchSender = 5155;
inline constexpr int kSearchRecipient = 5156;
// Subject has the higher id (5158) but comes before message text (5157) in the list. Walking the
// ids from 5155 upwards visits the last two boxes in the opposite order to the one listed.
inline constexpr int kSearchSubjectBox = 5158;
inline constexpr int kSearchTextBox = 5157;

// The 4 in members takes in exactly the four check boxes; another box needs a 5, or it falls
// outside the group. Their mnemonics S, R, J and T are all different: "Sub~ject" marks the j
// because Sender already has the S. The entry has no label in front of it.
inline constexpr Control kSearchControls[] = {
    {.kind = ControlKind::kEntry, .id = kSearchEntry, .limit = kSearchEntryLimit},
    {.kind = ControlKind::kGroupBox, .text = "Search for:", .members = 4},
    {.kind = ControlKind::kCheckBox, .id = kSearchSender, .text = "~Sender"},
    {.kind = ControlKind::kCheckBox, .id = kSearchRecipient, .text = "~Recipient"},
    {.kind = ControlKind::kCheckBox, .id = kSearchSubjectBox, .text = "Sub~ject"},
    {.kind = ControlKind::kCheckBox, .id = kSearchTextBox, .text = "Message ~text"},
    kOkButton,
    kCancelButton,
};
// A template is covered by the tests that walk kShellDialogTemplates only if its address is in
// that array, so a dialog added to this header needs an entry there too.
inline constexpr DialogTemplate kSearchDialog{
    .id = kSearchDialogId, .title = "Search", .controls = kSearchControls};

// Every template above, for the tests that check them all.
inline constexpr const DialogTemplate* kShellDialogTemplates[] = {
    &kPathsDialog,    &kUtilitiesDialog,  &kFunctionKeysDialog,     &kEmailSetupDialog,
    &kProgressDialog, &kStatisticsDialog, &kSelectConferenceDialog, &kSelectBbsDialog,
    &kSearchDialog,
};

}  // namespace qp::res
