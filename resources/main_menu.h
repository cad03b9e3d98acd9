// Menu 3000: the main window's menu bar.
//
// Item ids are the main window's command numbers (resources/commands.h): shared
// with the help table and the command line, never renumber them. The Process
// item carries its own id inside the menu (40100) so that it can be disabled
// apart from the File pull-down, which also has 401; choosing it sends the
// Process command 401.
//
// Every item has a mnemonic ("~"), none shared by two items of one menu. The
// frequent commands carry a shortcut key as well, the desktop's where it has
// one (Ctrl+Q, Ctrl+F, Ctrl+N), no two alike, and none of the keys the
// home window's message list takes (Ctrl+D, Ctrl+K, Ctrl+E mark messages); like a choice by the
// mouse, a shortcut does nothing while its item is disabled (the busy-sensitive items during long
// work).
#pragma once

#include "framework/menu.h"

namespace qp::resources {

using fw::MenuItem;

inline constexpr MenuItem kFileItems[] = {
    {.id = 700, .text = "~Import QWK packet"},
    {.id = 4077, .text = "Import ~SOUP packet"},
    {.id = 5019, .text = "Import ~ALL QWK packets", .shortcut = "Ctrl+I"},
    {.kind = MenuItem::kSeparator},
    {.id = 4076, .text = "~Quit", .shortcut = "Ctrl+Q"},
};

inline constexpr MenuItem kReadItems[] = {
    {.id = 600, .text = "~Recent"},   {.id = 703, .text = "~Personal"},
    {.id = 701, .text = "~Outgoing"}, {.id = 4075, .text = "~Chronicle"},
    {.id = 702, .text = "~Archived"}, {.id = 403, .text = "~Folder"},
};

inline constexpr MenuItem kMessagesItems[] = {
    {.id = 399, .text = "~Read", .items = kReadItems},
    {.id = 704, .text = "~New", .shortcut = "Ctrl+N"},
    {.id = 5152, .text = "~Search", .shortcut = "Ctrl+F"},
    {.id = 4074, .text = "~Export", .shortcut = "Ctrl+U"},
};

inline constexpr MenuItem kPreferencesItems[] = {
    {.id = 5024, .text = "~Paths"},
    {.id = 5029, .text = "~E-Mail options"},
    {.id = 5028, .text = "~BBS/Conferences"},
    {.id = 5229, .text = "~Fonts"},
};

inline constexpr MenuItem kExternalsItems[] = {
    {.id = 5023, .text = "~Utilities"},
    {.id = 5025, .text = "~Function keys"},
};

inline constexpr MenuItem kConfigureItems[] = {
    {.id = 393, .text = "~Preferences", .items = kPreferencesItems},
    {.id = 392, .text = "~Externals", .items = kExternalsItems},
    {.id = 5225, .text = "~Address Book"},
    {.id = 5250, .text = "~Folders"},
};

inline constexpr MenuItem kBbsItems[] = {
    {.id = 4086, .text = "~Select"},
};

inline constexpr MenuItem kMaintenanceItems[] = {
    {.id = 40100, .text = "~Process"},
    {.id = 5150, .text = "~Taglines"},
    {.id = 402, .text = "Pack ~Message Base"},
    {.id = 4110, .text = "~Verify Text File"},
};

inline constexpr MenuItem kHelpItems[] = {
    {.id = 321, .text = "Help ~index"}, {.id = 322, .text = "~General help"},
    {.id = 323, .text = "~Using help"}, {.id = 324, .text = "~Keys help"},
    {.kind = MenuItem::kSeparator},     {.id = 325, .text = "~Product information"},
};

inline constexpr MenuItem kMainBar[] = {
    {.id = 401, .text = "~File", .items = kFileItems},
    {.id = 400, .text = "~Messages", .items = kMessagesItems},
    {.id = 395, .text = "~Configure", .items = kConfigureItems},
    {.id = 398, .text = "~BBS", .items = kBbsItems},
    {.id = 411, .text = "M~aintenance", .items = kMaintenanceItems},
    {.id = 391, .text = "~Help", .items = kHelpItems},
};

inline constexpr fw::MenuTemplate kMainMenu{.id = 3000, .items = kMainBar};

}  // namespace qp::resources
