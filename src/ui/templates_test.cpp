// The dialog templates of the main window's dialogs: valid, with the titles,
// controls and limits the dialog procedures and help rely on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <map>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "framework/menu.h"
#include "resources/dialog_templates.h"
#include "resources/reader_menu.h"

namespace qp::res {
namespace {

TEST(DialogTemplatesTest, EveryTemplateIsValidAndBuilds) {
  fw::testing::TestApplication();
  for (const DialogTemplate* t : kShellDialogTemplates) {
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
  EXPECT_EQ(shown, (std::vector<int>{2001, 2002, 0, 2008, 2009, 5005, 4012, 4021, 0, 2003, 704,
                                     0, 4302, 4301, 0, 2004}));
  EXPECT_EQ(menu.Text(4301), "Launch ~browser");
}

}  // namespace
}  // namespace qp::res
