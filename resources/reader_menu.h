// Menu 5020: the pop-up menu of the message reader, shown at the mouse pointer.
//
// Item ids are the reader's command numbers, the same ones its picture
// buttons and keys send; never renumber them. Every item has a mnemonic ("~"),
// none shared by two items.
#pragma once

#include "framework/menu.h"

namespace qp::resources {

inline constexpr fw::MenuItem kReaderPopupItems[] = {
    {.id = 2001, .text = "~Next message"},
    {.id = 2002, .text = "~Previous message"},
    {.kind = fw::MenuItem::kSeparator},
    {.id = 2008, .text = "Next ~thread"},
    {.id = 2009, .text = "Previous t~hread"},
    {.id = 5005, .text = "~Discard thread"},
    {.id = 4012, .text = "~Index"},
    {.id = 4021, .text = "~Conference list"},
    {.kind = fw::MenuItem::kSeparator},
    {.id = 2003, .text = "~Respond"},
    {.id = 704, .text = "New ~message"},
    {.kind = fw::MenuItem::kSeparator},
    {.id = 4302, .text = "~File in folder"},
    {.id = 2010, .text = "Print m~essage"},
    {.id = 4301, .text = "Launch ~browser"},
    {.kind = fw::MenuItem::kSeparator},
    {.id = 2004, .text = "~Quit"},
};

inline constexpr fw::MenuTemplate kReaderPopupMenu{.id = 5020, .items = kReaderPopupItems};

}  // namespace qp::resources
