// Command numbers of the program: the main window's menu items, the commands
// its workers and dialogs send it, and the commands of the Progress and
// Statistics dialogs.
//
// Each number is defined here once. The menu templates, the dialogs (ui/), the
// main window and its workers (app/) and the command line all use these
// names: never renumber them.
//
//   main.Post(qp::fw::Message::Command(qp::cmd::kDisableMenus));
//   progress.Post(qp::fw::Message::Command(qp::cmd::kSetPercent, 40));
#pragma once

namespace qp::cmd {

// Menu 3000: pull-downs.
inline constexpr int kFileMenu = 401;  // shares its number with Process (see kProcessItem)
inline constexpr int kMessagesMenu = 400;
inline constexpr int kReadMenu = 399;
inline constexpr int kConfigureMenu = 395;
inline constexpr int kPreferencesMenu = 393;
inline constexpr int kExternalsMenu = 392;
inline constexpr int kBbsMenu = 398;
inline constexpr int kMaintenanceMenu = 411;
inline constexpr int kHelpMenu = 391;

// Menu 3000: items.
inline constexpr int kImportQwk = 700;
inline constexpr int kImportSoup = 4077;
inline constexpr int kImportAllQwk = 5019;
inline constexpr int kQuit = 4076;
inline constexpr int kRecent = 600;
inline constexpr int kPersonal = 703;
inline constexpr int kOutgoing = 701;
inline constexpr int kChronicle = 4075;
inline constexpr int kArchived = 702;
inline constexpr int kFolder = 403;
inline constexpr int kNewMessage = 704;
inline constexpr int kSearch = 5152;
inline constexpr int kExport = 4074;
inline constexpr int kPaths = 5024;
inline constexpr int kEmailOptions = 5029;
inline constexpr int kBbsConferences = 5028;
inline constexpr int kFonts = 5229;
inline constexpr int kUtilities = 5023;
inline constexpr int kFunctionKeys = 5025;
inline constexpr int kAddressBook = 5225;
inline constexpr int kFolders = 5250;
inline constexpr int kSelectBbs = 4086;
inline constexpr int kProcess = 401;  // the command the Process item sends
inline constexpr int kTaglines = 5150;
inline constexpr int kPack = 402;
inline constexpr int kVerify = 4110;
inline constexpr int kHelpIndex = 321;
inline constexpr int kGeneralHelp = 322;
inline constexpr int kUsingHelp = 323;
inline constexpr int kKeysHelp = 324;
inline constexpr int kProductInfo = 325;

// The Process menu item carries this id inside the menu so that it can be
// disabled without disabling the File pull-down, which also has 401; the
// item sends kProcess.
inline constexpr int kProcessItem = 40100;

// Commands and messages without a menu item.
//
// 5003 and 5004 mean two things by receiver: to the main window, the
// busy-sensitive menu items off and on again; to the Statistics dialog, its
// OK button off and on. 5007 sets a percentage (Progress) or the counters
// (Statistics); 5015 sets the Progress dialog's text.
inline constexpr int kDisableMenus = 5003;
inline constexpr int kEnableMenus = 5004;
inline constexpr int kDisableOk = kDisableMenus;
inline constexpr int kEnableOk = kEnableMenus;
inline constexpr int kOpenIndex = 5006;
inline constexpr int kSetPercent = 5007;
inline constexpr int kOpenProgress = 5008;
inline constexpr int kCloseProgress = 5009;
inline constexpr int kOpenReader = 5010;
inline constexpr int kReply = 5012;
inline constexpr int kSetProgressText = 5015;
inline constexpr int kEndOfMessages = 5016;
inline constexpr int kOpenStatistics = 5018;
inline constexpr int kNotClosedCheck = 5021;
inline constexpr int kNewPacketQuestion = 5022;
inline constexpr int kOpenReaderAt = 5000;
inline constexpr int kOpenReaderAtParam = 5001;
inline constexpr int kFocusMainControl = 4000;

// Dialog results / buttons.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

}  // namespace qp::cmd
