/*
 * Opens the e-mail setup dialog under a scripted user and checks both what its controls show and
 * what ends up in the ConfigRecord. The fixture supplies a registry with two boards and a record
 * with a known address. A test sets the reply fields, builds a script of steps, ends it with Close
 * and passes it to Run, which queues the script before it opens the dialog. Checks made inside
 * Inspect see the dialog while it is open, and those after Run see what closing left behind.
 */
#include "ui/email_setup_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "framework/scripted_user.h"
#include "msgbase/registry.h"
#include "resources/dialog_templates.h"
#include "testing/board_fixture.h"
#include "util/config_record.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::AddBbs;

constexpr int kBbsBox = res::kAutoReplyBbsBox;
constexpr int kConfBox = res::kAutoReplyConferenceBox;
constexpr int kAddress = res::kEmailAddressEntry;

// The window's close button and Escape both reach the dialog this way.
DialogScript& Close(DialogScript& script) {
  // Returns the caller's own script, so that the call can stand inside Run(Close(script)), where
  // Run takes its copy with the closing step already in it.
  return script.Inspect([](Dialog& d) { static_cast<QDialog*>(d.widget())->reject(); });
}

// The texts of a list box in row order, so that one comparison covers the content, the order and
// the number of rows.
std::vector<std::string> Items(const Dialog& d, int id) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(id); ++i) items.push_back(d.ItemText(id, i));
  return items;
}

class EmailSetupTest : public ::testing::Test {
 protected:
  // The two boards are made to differ: both have conferences 0 and 3, under different names, and
  // only the first has 5. Choosing the other board can thus be tested with a number it knows and
  // with one it does not.
  void SetUp() override {
    fw::testing::TestApplication();
    // "Caf\x82": the name as a QWK packet brings it, in code page 437.
    AddBbs(registry_, 1, "MYBBS", {{0, "Main"}, {3, "Caf\x82"}, {5, "Sales"}});
    AddBbs(registry_, 2, "OTHER", {{0, "Netmail"}, {3, "Chat"}});
    config_ = ConfigRecord::Defaults();
    config_.EmailAddress = "me@example.org";
  }

  // The script has to be queued first, because RunEmailSetupDialog returns only after the dialog
  // has closed.
  void Run(DialogScript script) {
    ScriptedUser user;
    user.Expect(std::move(script));
    RunEmailSetupDialog(config_, registry_, nullptr);
  }

  Registry registry_;
  ConfigRecord config_;
};

TEST_F(EmailSetupTest, OpeningShowsTheSettingsAndClosingChangesNothing) {
  config_.AutoReplyBbs = 1;
  config_.AutoReplyConference = 3;
  // Copied after both fields are set. AutoReplyBbs is already 1, so Init has no 0 to replace and
  // the whole record can be compared afterwards.
  const ConfigRecord before = config_;
  DialogScript script(res::kEmailSetupDialogId);
  script.Inspect([](Dialog& d) {
    EXPECT_EQ(d.Text(kAddress), "me@example.org");
    EXPECT_EQ(d.TextLimit(kAddress), 30);
    EXPECT_EQ(Items(d, kBbsBox), (std::vector<std::string>{"MYBBS", "OTHER"}));
    EXPECT_EQ(d.Text(kBbsBox), "MYBBS");
    // Byte 0x82 is e with an acute accent in code page 437; the box shows it as the UTF-8 bytes C3
    // A9.
    EXPECT_EQ(Items(d, kConfBox),
              (std::vector<std::string>{"0  Main", "3  Caf\xC3\xA9", "5  Sales"}));
    EXPECT_EQ(d.Text(kConfBox), "3  Caf\xC3\xA9");
    EXPECT_FALSE(d.Has(fw::kIdOk));
    EXPECT_FALSE(d.Has(fw::kIdCancel));
  });
  Run(Close(script));
  EXPECT_EQ(config_, before);
}

TEST_F(EmailSetupTest, OpeningWithAutoReplyBbsZeroLeavesOne) {
  config_.AutoReplyBbs = 0;
  DialogScript script(res::kEmailSetupDialogId);
  // Init replaces the 0 before it looks the board up, so board 1 is already shown when the dialog
  // opens, without a step by the user.
  script.Inspect([](Dialog& d) { EXPECT_EQ(d.Text(kBbsBox), "MYBBS"); });
  Run(Close(script));
  EXPECT_EQ(config_.AutoReplyBbs, 1);
}

TEST_F(EmailSetupTest, ChoosingAnotherBbsKeepsTheConferenceNumber) {
  struct Case {
    std::int32_t conference;
    const char* shown;  // in OTHER after the change
  } cases[] = {
      {3, "3  Chat"},  // named differently there
      {5, "5  "},      // OTHER has no conference 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Set again on each pass, since the pass before left board 2 in the shared record.
    config_.AutoReplyBbs = 1;
    config_.AutoReplyConference = c.conference;
    DialogScript script(res::kEmailSetupDialogId);
    // Row 1 is OTHER. ShowConferences refills the conference box under its filling_ flag, so the
    // box's own notifications cannot overwrite the number checked after Run.
    script.Select(kBbsBox, 1).Inspect([&](Dialog& d) {
      EXPECT_EQ(d.Text(kConfBox), c.shown);
      EXPECT_EQ(Items(d, kConfBox), (std::vector<std::string>{"0  Netmail", "3  Chat"}));
    });
    Run(Close(script));
    EXPECT_EQ(config_.AutoReplyBbs, 2);
    EXPECT_EQ(config_.AutoReplyConference, c.conference);
  }
}

TEST_F(EmailSetupTest, ConferenceTextSetsTheNumberBeforeItsFirstBlank) {
  // How the less obvious texts reach 0: in "7x Main" parsing stops at the x, short of the blank;
  // "-3 Minus" parses but is turned down for its sign; 99999999999 is above 2147483647, the
  // highest 32-bit value.
  struct Case {
    const char* typed;
    std::int32_t number;
  } cases[] = {
      {"7", 0},   // a bare number has no blank after it
      {"7 ", 7},  // the same number followed by a blank
      {"12  Anything", 12},
      {"x7  Main", 0},  // not a number
      {"7x Main", 0},
      {" 7", 0},  // nothing before the first blank
      {"-3 Minus", 0},
      {"99999999999 Big", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    config_.AutoReplyBbs = 1;
    config_.AutoReplyConference = 3;
    DialogScript script(res::kEmailSetupDialogId);
    // The first text moves the number from 3 to 5. No case expects 5, so a second change that was
    // ignored would show up.
    script.SetText(kConfBox, "5  Sales").SetText(kConfBox, c.typed);
    Run(Close(script));
    EXPECT_EQ(config_.AutoReplyConference, c.number);
  }
}

TEST_F(EmailSetupTest, ChoosingAConferenceFromTheListSetsItsNumber) {
  config_.AutoReplyBbs = 1;
  config_.AutoReplyConference = 0;
  DialogScript script(res::kEmailSetupDialogId);
  // Row 2 of MYBBS reads "5  Sales", and the number is parsed from that text just as if it had
  // been typed.
  script.Select(kConfBox, 2);
  Run(Close(script));
  EXPECT_EQ(config_.AutoReplyConference, 5);
}

TEST_F(EmailSetupTest, AddressChangesGoIntoTheRecordAtOnce) {
  config_.AutoReplyBbs = 1;
  DialogScript script(res::kEmailSetupDialogId);
  script.SetText(kAddress, "someone@example.net").Inspect([&](Dialog&) {
    EXPECT_EQ(config_.EmailAddress.Str(), "someone@example.net");  // while still open
  });
  // The 30 are 16 characters before the at sign, the sign itself and 13 after it, so the cut falls
  // just before the last dot.
  script.SetText(kAddress, "a.very.long.name@a.long.domain.example");  // 30 are taken
  Run(Close(script));
  EXPECT_EQ(config_.EmailAddress.Str(), "a.very.long.name@a.long.domain");
}

TEST_F(EmailSetupTest, NoBbsOfThatNumberKeepsTheNumberUntilOneIsChosen) {
  // An empty registry: BBS number 1 is set (automatic replies on) although it
  // does not exist yet; nothing to choose.
  {
    Registry empty;
    ConfigRecord config = ConfigRecord::Defaults();
    config.AutoReplyConference = 4;
    ScriptedUser user;
    DialogScript script(res::kEmailSetupDialogId);
    script.Inspect([](Dialog& d) {
      EXPECT_EQ(d.ItemCount(kBbsBox), 0);
      EXPECT_EQ(d.ItemCount(kConfBox), 0);
      EXPECT_EQ(d.Text(kConfBox), "4  ");
    });
    user.Expect(Close(script));
    // Called directly, because Run is tied to the fixture's registry and record.
    RunEmailSetupDialog(config, empty, nullptr);
    EXPECT_EQ(config.AutoReplyBbs, 1);
    EXPECT_EQ(config.AutoReplyConference, 4);
  }
  // A BBS since removed: its number stays, no BBS is shown chosen, and
  // choosing one sets it.
  config_.AutoReplyBbs = 9;
  config_.AutoReplyConference = 3;
  DialogScript script(res::kEmailSetupDialogId);
  script
      .Inspect([](Dialog& d) {
        // No entry has number 9, so Init finds no row to select and ShowConferences gets a null
        // board, which gives an empty list and a number without a name.
        EXPECT_EQ(d.SelectedItem(kBbsBox), fw::kNoItem);
        EXPECT_EQ(d.ItemCount(kConfBox), 0);
        EXPECT_EQ(d.Text(kConfBox), "3  ");
      })
      .Select(kBbsBox, 1)
      .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(kConfBox), "3  Chat"); });
  Run(Close(script));
  EXPECT_EQ(config_.AutoReplyBbs, 2);
  EXPECT_EQ(config_.AutoReplyConference, 3);
}

}  // namespace
}  // namespace qp
