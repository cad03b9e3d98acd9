// The dialog templates of the main window's dialogs: valid, with the titles,
// controls and limits the dialog procedures and help rely on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "resources/dialog_templates.h"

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

}  // namespace
}  // namespace qp::res
