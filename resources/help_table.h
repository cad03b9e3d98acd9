// Help table 5350: which help panel explains which window, control or menu
// item. A panel is the page resources/help/<panel>.html.
//
// Window, item and panel numbers are shared with the help pages: never
// renumber them.
#pragma once

#include "framework/help.h"

namespace qp::resources {

using fw::HelpItem;
using fw::HelpSubtable;

inline constexpr HelpItem kMainWindowHelp[] = {
    {321, 321}, {322, 30000}, {323, 323}, {324, 324}, {325, 325}};
inline constexpr HelpItem kReaderHelp[] = {
    {1014, 30100}, {4010, 30101}, {2007, 30102}, {2006, 30103}, {4060, 30157}, {4061, 30157},
    {4062, 30157}, {2001, 30175}, {2002, 30176}, {2009, 30177}, {2008, 30178}, {2003, 30179},
    {704, 30180},  {4012, 30181}, {4021, 30182}, {4302, 30183}, {2010, 30184}, {4301, 30185}};
inline constexpr HelpItem kConferenceIndexHelp[] = {{4023, 30151}, {4112, 30154}};
inline constexpr HelpItem kEditorHelp[] = {
    {5057, 30350}, {700, 30351},  {4032, 30352}, {4033, 30353}, {4034, 30354},
    {4043, 30355}, {4042, 30356}, {5225, 30357}, {1, 30358},    {2, 30359},
    {5101, 30360}, {4038, 30361}, {4083, 30362}};
inline constexpr HelpItem kAddressBookHelp[] = {
    {5222, 30391}, {5220, 30392}, {4043, 30393}, {4042, 30394}};

inline constexpr HelpSubtable kHelpWindows[] = {
    {3000, 30000, kMainWindowHelp},
    {1000, 30200, kReaderHelp},
    {4111, 30154, {}},
    {5125, 30050, {}},
    {4116, 30009, {}},
    {3001, 30153, kConferenceIndexHelp},
    {4030, 30302, kEditorHelp},
    {4080, 30302, kEditorHelp},
    {5212, 30390, kAddressBookHelp},
    {5215, 30390, kAddressBookHelp},
};

// A window without a subtable of its own shows the general help of the main window.
inline constexpr fw::HelpTable kHelpTable{
    .id = 5350, .windows = kHelpWindows, .general_panel = 30000};

}  // namespace qp::resources
