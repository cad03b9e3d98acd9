// The templates of the settings dialogs: valid, buildable, with the titles,
// controls and limits their dialog procedures rely on.
#include "resources/settings_templates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <memory>

#include "framework/dialog.h"
#include "framework/menu.h"
#include "framework/scripted_user.h"

namespace qp::res {
namespace {

// Opens each template with a plain DialogProc, so the controls are checked without any dialog's
// own logic.
TEST(SettingsTemplatesTest, EveryTemplateIsValidAndBuilds) {
  fw::testing::TestApplication();
  const std::map<int, std::string_view> titles = {
      {5111, "Tagline maintenance"},
      {5212, "Address Book"},
      {5215, "Address book entry"},
      {5230, "Font selection"},
  };
  // Stops here on a mismatch. Together with titles.at, which throws for an unlisted id, it makes a
  // new template need a title above.
  ASSERT_EQ(std::size(kSettingsDialogTemplates), titles.size());
  for (const DialogTemplate* t : kSettingsDialogTemplates) {
    SCOPED_TRACE(t->id);
    EXPECT_EQ(titles.at(t->id), t->title);
    const Status s = fw::ValidateTemplate(*t);
    EXPECT_TRUE(s.ok()) << s.message();
    std::map<char, std::string_view> mnemonics;
    fw::Dialog* d = fw::OpenDialog(*t, std::make_unique<fw::DialogProc>());
    for (const Control& c : t->controls) {
      if (const char letter = fw::MnemonicLetter(c.text); letter != 0) {
        // emplace keeps the earlier entry, so on a clash the message can name both texts.
        const auto [at, fresh] = mnemonics.emplace(letter, c.text);
        EXPECT_TRUE(fresh) << c.text << " and " << at->second;
      }
      // Placed after the mnemonic check, so controls without an id still count for clashes.
      if (c.id == fw::kNoId) continue;
      EXPECT_TRUE(d->Has(c.id)) << c.id;
      EXPECT_EQ(d->Kind(c.id), c.kind) << c.id;
    }
    d->Dismiss(fw::kIdOk);
  }
  // The index is a position in the template's array; reordering the controls moves it.
  EXPECT_EQ(kTaglineMaintenanceControls[2].limit, 64);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace qp::res
