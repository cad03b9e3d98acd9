// The program's resources: the dialog templates, valid, with the titles, controls
// and limits the dialog procedures and help rely on; the menus; the help table
// and its pages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "framework/dialog.h"
#include "framework/help.h"
#include "framework/menu.h"
#include "framework/scripted_user.h"
#include "resources/aux_templates.h"
#include "resources/bbs_templates.h"
#include "resources/dialog_templates.h"
#include "resources/help_table.h"
#include "resources/main_menu.h"
#include "resources/print_templates.h"
#include "resources/reader_menu.h"
#include "resources/reading_templates.h"
#include "resources/settings_templates.h"

namespace qp::res {
namespace {

// The templates of the dialogs shown while reading and of the main window's.
std::vector<const DialogTemplate*> AllTemplates() {
  std::vector<const DialogTemplate*> all(std::begin(kShellDialogTemplates),
                                         std::end(kShellDialogTemplates));
  all.insert(all.end(), std::begin(kReadingDialogTemplates), std::end(kReadingDialogTemplates));
  all.insert(all.end(), std::begin(kAuxDialogTemplates), std::end(kAuxDialogTemplates));
  return all;
}

// Every dialog template of the program.
std::vector<const DialogTemplate*> EveryTemplate() {
  std::vector<const DialogTemplate*> all = AllTemplates();
  for (std::span<const DialogTemplate* const> more :
       {std::span<const DialogTemplate* const>(kSettingsDialogTemplates),
        std::span<const DialogTemplate* const>(kBbsDialogTemplates),
        std::span<const DialogTemplate* const>(kPrintDialogTemplates)}) {
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

// Fills every list with many long items and every text area with a long
// text, as a big message base and a long message would.
class FillEverything : public fw::DialogProc {
 public:
  explicit FillEverything(const DialogTemplate& t) : template_(t) {}
  void Init(fw::Dialog& d) override {
    const std::string long_text(120, 'W');
    for (const fw::Control& c : template_.controls) {
      if (c.id == fw::kNoId) continue;
      if (c.kind == fw::ControlKind::kListBox) {
        for (int i = 0; i < 300; ++i) {
          std::string item = std::to_string(i);
          for (std::size_t k = 1; k < std::max<std::size_t>(1, c.columns.size()); ++k)
            item += fw::kColumnSeparator + long_text.substr(0, 40);
          d.AddItem(c.id, item + " " + long_text);
        }
      } else if (c.kind == fw::ControlKind::kMultiLine) {
        std::string text;
        for (int i = 0; i < 200; ++i) text += long_text.substr(0, 79) + "\n";
        d.SetText(c.id, text);
      }
    }
  }

 private:
  const DialogTemplate& template_;
};

// At a scale factor of 2 the reader and the Conference Index ran off a
// 1366x768 screen. Every dialog, filled to the brim, now fits the screen's
// free area, and a list's columns fit its width. (CTest also runs these at
// QT_SCALE_FACTOR=2 on a 1366x768 screen: ui_tests_scale2.)
TEST(ScreenFitTest, EveryDialogFitsTheScreenAndItsColumnsTheirList) {
  fw::testing::TestApplication();
  for (const DialogTemplate* t : EveryTemplate()) {
    SCOPED_TRACE(t->id);
    fw::Dialog* d = fw::OpenDialog(*t, std::make_unique<FillEverything>(*t));
    QWidget* window = d->widget();
    ASSERT_TRUE(fw::testing::AwaitGui([&] { return window->isVisible(); }));
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(room.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
        << room.width() << "x" << room.height();
    for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
      int fixed = 0;
      for (int i = 0; i + 1 < list->columnCount(); ++i) fixed += list->columnWidth(i);
      // The columns with a width of their own, and ten characters of the last.
      const int ten = 10 * list->fontMetrics().horizontalAdvance(QLatin1Char('0'));
      EXPECT_LE(fixed + ten, list->viewport()->width()) << list->viewport()->width();
    }
    d->Dismiss(fw::kIdOk);
    QCoreApplication::sendPostedEvents();
  }
}

TEST(DialogTemplatesTest, EveryTemplateIsValidAndBuilds) {
  fw::testing::TestApplication();
  for (const DialogTemplate* t : AllTemplates()) {
    SCOPED_TRACE(t->id);
    const Status s = fw::ValidateTemplate(*t);
    EXPECT_TRUE(s.ok()) << s.message();
    fw::Dialog* d = fw::OpenDialog(*t, std::make_unique<fw::DialogProc>());
    for (const Control& c : t->controls) {
      if (c.id == fw::kNoId) continue;
      EXPECT_TRUE(d->Has(c.id)) << c.id;
      EXPECT_EQ(d->Kind(c.id), c.kind) << c.id;
    }
    d->Dismiss(fw::kIdOk);
  }
  // The dismissed dialogs delete themselves from the event loop.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
}

// Screen readers announced controls without a name only by their kind: the
// reader's eleven picture buttons as "button", the text areas, the spin
// buttons beside another, and more. Every control of every dialog has a name.
TEST(DialogTemplatesTest, EveryControlOfEveryDialogHasAnAccessibleName) {
  fw::testing::TestApplication();
  const std::vector<const DialogTemplate*> all = EveryTemplate();
  EXPECT_EQ(all.size(), 26u);
  std::set<int> ids;
  for (const DialogTemplate* t : all) {
    EXPECT_TRUE(ids.insert(t->id).second) << t->id << " twice";
    fw::Dialog* d = fw::OpenDialog(*t, std::make_unique<fw::DialogProc>());
    const std::vector<std::string> names = d->AccessibleNames();
    ASSERT_EQ(names.size(), t->controls.size()) << t->id;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Control& c = t->controls[i];
      EXPECT_NE(names[i], "") << "dialog " << t->id << " \"" << t->title << "\", control " << i
                              << " (id " << c.id << ", kind " << static_cast<int>(c.kind)
                              << ", text \"" << c.text << "\")";
    }
    d->Dismiss(fw::kIdOk);
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
}

TEST(DialogTemplatesTest, TitlesAndLimits) {
  const std::map<int, std::string_view> titles = {
      {5058, "Path selection"},    {5070, "Utilities"},  {5084, "Function keys"},
      {5211, "E-Mail setup"},      {4013, "Progress"},   {4095, "Statistics"},
      {4020, "Select Conference"}, {4084, "Select BBS"}, {5170, "Search"},
  };
  ASSERT_EQ(std::size(kShellDialogTemplates), titles.size());
  for (const DialogTemplate* t : kShellDialogTemplates) {
    EXPECT_EQ(titles.at(t->id), t->title);
    for (const Control& c : t->controls) {
      if (c.kind != ControlKind::kEntry) continue;
      const int expected = t->id == kSearchDialogId ? 256 : t->id == kEmailSetupDialogId ? 30 : 32;
      EXPECT_EQ(c.limit, expected) << t->id << " control " << c.id;
    }
  }
  // Function key F(i + 1) is element i, edited in entry 5098 - i.
  EXPECT_EQ(FunctionKeyEntry(1), 5097);
  EXPECT_EQ(FunctionKeyEntry(8), 5090);
}

TEST(DialogTemplatesTest, TitlesOfTheDialogsAroundReading) {
  const std::map<int, std::string_view> titles = {
      {3001, "Conference Index"},
      {3004, "Sort Options"},
      {4063, "End of messages"},
      {4111, "Bulk mark messages"},
      {5125, "Add filter"},
      {4116, "Folder Selection"},
      {4121, "Enter new folder description"},
  };
  ASSERT_EQ(std::size(kAuxDialogTemplates), titles.size());
  for (const DialogTemplate* t : kAuxDialogTemplates) EXPECT_EQ(titles.at(t->id), t->title);
  EXPECT_EQ(kFolderDescriptionDialog.controls[0].limit, 64);
}

TEST(MenuTemplatesTest, ReaderPopupListsItsItemsInOrder) {
  fw::testing::TestApplication();
  std::vector<int> chosen;
  fw::Menu menu(resources::kReaderPopupMenu, [&](int id) { chosen.push_back(id); });
  EXPECT_EQ(menu.template_id(), 5020);
  // Separators show as empty entries; every other entry reports its own id.
  std::vector<int> shown;
  for (QAction* a : menu.popup_menu()->actions()) {
    if (a->isSeparator()) {
      shown.push_back(0);
    } else {
      const size_t before = chosen.size();
      a->trigger();
      shown.push_back(chosen.size() > before ? chosen.back() : -1);
    }
  }
  EXPECT_EQ(shown, (std::vector<int>{2001, 2002, 0, 2008, 2009, 5005, 4012, 4021, 0, 2003, 704, 0,
                                     4302, 2010, 4301, 0, 2004}));
  EXPECT_EQ(menu.Text(4301), "Launch ~browser");
}

// Checks one menu level and the pull-downs below it: every item marks a mnemonic,
// and no two items of the level share one.
void ExpectMnemonicsWithoutClashes(std::span<const fw::MenuItem> items, const std::string& where) {
  std::map<char, std::string_view> taken;
  for (const fw::MenuItem& item : items) {
    if (item.kind == fw::MenuItem::kSeparator) continue;
    const char letter = fw::MnemonicLetter(item.text);
    EXPECT_NE(letter, 0) << where << ": \"" << item.text << "\" has no mnemonic";
    if (letter != 0) {
      const auto [at, fresh] = taken.emplace(letter, item.text);
      EXPECT_TRUE(fresh) << where << ": \"" << item.text << "\" and \"" << at->second << "\" share "
                         << letter;
    }
    if (!item.items.empty())
      ExpectMnemonicsWithoutClashes(item.items, where + " > " + std::string(item.text));
  }
}

TEST(MenuTemplatesTest, EveryMenuItemHasAMnemonicOfItsOwn) {
  for (const fw::MenuTemplate* menu : {&resources::kMainMenu, &resources::kReaderPopupMenu}) {
    ExpectMnemonicsWithoutClashes(menu->items, "menu " + std::to_string(menu->id));
  }
}

void CollectShortcuts(std::span<const fw::MenuItem> items, std::map<std::string_view, int>& keys) {
  for (const fw::MenuItem& item : items) {
    if (!item.shortcut.empty()) {
      const auto [at, fresh] = keys.emplace(item.shortcut, item.id);
      EXPECT_TRUE(fresh) << item.shortcut << " on items " << at->second << " and " << item.id;
      EXPECT_TRUE(item.items.empty()) << "a pull-down has no shortcut: " << item.id;
    }
    CollectShortcuts(item.items, keys);
  }
}

TEST(MenuTemplatesTest, TheFrequentMainMenuCommandsHaveShortcutsOfTheirOwn) {
  std::map<std::string_view, int> keys;
  CollectShortcuts(resources::kMainMenu.items, keys);
  const std::map<std::string_view, int> expected = {
      {"Ctrl+I", 5019},  // Import all QWK packets
      {"Ctrl+U", 4074},  // Export
      {"Ctrl+F", 5152},  // Search
      {"Ctrl+N", 704},   // New message
      {"Ctrl+Q", 4076},  // Quit
  };
  EXPECT_EQ(keys, expected);
  fw::Menu menu(resources::kMainMenu, nullptr);
  for (const auto& [key, id] : expected) EXPECT_EQ(menu.Shortcut(id), key) << id;
}

TEST(DialogTemplatesTest, NoTwoControlsOfADialogShareAMnemonic) {
  for (const DialogTemplate* t : AllTemplates()) {
    std::map<char, std::string_view> taken;
    for (const Control& c : t->controls) {
      const char letter = fw::MnemonicLetter(c.text);
      if (letter == 0 || c.bitmap != 0) continue;  // a picture shows no letter
      const auto [at, fresh] = taken.emplace(letter, c.text);
      EXPECT_TRUE(fresh) << t->id << ": \"" << c.text << "\" and \"" << at->second << "\"";
    }
  }
}

TEST(DialogTemplatesTest, ReaderEditorAndIndexKeepTheirKeysFromMnemonics) {
  // Alt+Q quotes in both, Alt+H inserts the quote header in the editor; Alt+D,
  // Alt+K and Alt+E mark messages in the Conference Index.
  const std::map<const DialogTemplate*, std::set<char>> keys = {
      {&kReaderDialog, {'Q'}},
      {&kConferenceIndexDialog, {'D', 'K', 'E'}},
      {&kReplyEditorDialog, {'Q', 'H'}},
      {&kExternalEditorDialog, {'Q', 'H'}}};
  for (const auto& [t, letters] : keys) {
    for (const Control& c : t->controls) {
      EXPECT_EQ(letters.count(fw::MnemonicLetter(c.text)), 0u) << t->id << ": " << c.text;
    }
  }
}

TEST(DialogTemplatesTest, ReaderPictureButtonsAndTheirBitmaps) {
  std::vector<std::pair<int, int>> buttons;
  for (const Control& c : kReaderDialog.controls) {
    if (c.bitmap != 0) buttons.emplace_back(c.id, c.bitmap);
  }
  EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{2001, 810},
                                                       {2002, 811},
                                                       {2009, 812},
                                                       {2008, 813},
                                                       {2003, 814},
                                                       {704, 815},
                                                       {4012, 816},
                                                       {4021, 817},
                                                       {4302, 818},
                                                       {2010, 819},
                                                       {4301, 820}}));
}

// The reader's picture buttons had no accessible name, so a screen reader
// announced "button" eleven times, and their tips did not tell their keys.
TEST(DialogTemplatesTest, ReaderPictureButtonsSayWhatTheyDoAndTheirKey) {
  fw::testing::TestApplication();
  fw::Dialog* d = fw::OpenDialog(kReaderDialog, std::make_unique<fw::DialogProc>());
  const std::vector<std::string> names = d->AccessibleNames();
  std::vector<std::string> pictures, tips;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (kReaderDialog.controls[i].bitmap != 0) pictures.push_back(names[i]);
  for (QPushButton* b : d->widget()->findChildren<QPushButton*>())
    if (!b->icon().isNull()) tips.push_back(b->toolTip().toStdString());
  const std::vector<std::string> expected = {"Next message (N)",
                                             "Previous message (P)",
                                             "Previous thread (, or /)",
                                             "Next thread (. or *)",
                                             "Respond (R)",
                                             "New message (C)",
                                             "Index (I)",
                                             "Conference list",
                                             "File in folder (F)",
                                             "Print (Ctrl+P)",
                                             "Launch browser"};
  EXPECT_EQ(pictures, expected);
  std::sort(tips.begin(), tips.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(tips, sorted);
  d->Dismiss(fw::kIdOk);
  QCoreApplication::sendPostedEvents();
}

TEST(DialogTemplatesTest, ReaderTextTakesTheRoomBelowItsPictureRow) {
  fw::testing::TestApplication();
  fw::Dialog* d = fw::OpenDialog(kReaderDialog, std::make_unique<fw::DialogProc>());
  QWidget* window = d->widget();
  auto* text = window->findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  int last_height = 0;
  for (int height : {480, 640}) {
    window->resize(760, height);
    window->layout()->activate();
    int pictures = 0;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      if (b->icon().isNull()) continue;
      ++pictures;
      EXPECT_LE(b->mapTo(window, QPoint(0, b->height())).y(), text->mapTo(window, QPoint()).y());
    }
    EXPECT_EQ(pictures, 11);
    // The window grew by 160 pixels: the text grows by as much.
    if (last_height != 0) {
      EXPECT_EQ(text->height(), last_height + 160);
    }
    last_height = text->height();
  }
  d->Dismiss(fw::kIdCancel);
  QCoreApplication::sendPostedEvents();
}

TEST(HelpTableTest, EveryPanelHasAPage) {
  const std::filesystem::path dir = fw::DefaultHelpDirectory();
  std::set<int> panels = {resources::kHelpTable.general_panel};
  for (const fw::HelpSubtable& w : resources::kHelpTable.windows) {
    panels.insert(w.extended_panel);
    for (const fw::HelpItem& item : w.items) panels.insert(item.panel);
  }
  for (int panel : panels) {
    EXPECT_TRUE(std::filesystem::is_regular_file(fw::PanelPath(dir, panel))) << panel;
  }
}

}  // namespace
}  // namespace qp::res
