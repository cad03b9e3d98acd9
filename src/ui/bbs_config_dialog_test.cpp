/*
 * Runs the BBS configuration dialog under a scripted user and checks what it shows, what it writes
 * to the registry and which request messages it stores. A test builds a DialogScript of
 * selections, presses and inspections, hands it to a ScriptedUser and then calls
 * RunBbsConfigurationDialog, which plays it. Inspections look at the open dialog; checks after the
 * call look at the registry, the message list and the message base. The fixture registers four
 * boards anew for a test, two tests use a registry of their own, and the last checks the template
 * without opening a dialog.
 */
#include "ui/bbs_config_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/menu.h"
#include "framework/message_box.h"
#include "framework/scripted_user.h"
#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "qwk/control_file.h"
#include "qwk/qwk_export.h"
#include "resources/bbs_templates.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::ScopedClock;
using testing::TempDir;

constexpr int kDialog = res::kBbsConfigurationDialogId;

// Keeps the list's order, so one comparison covers texts, order and count; a control without items
// gives an empty vector.
std::vector<std::string> Items(const Dialog& d, int id) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(id); ++i) items.push_back(d.ItemText(id, i));
  return items;
}

// Fields other than the extender keep their defaults, as the tests compare archivers by that text
// alone.
ArchiverEntry Archiver(std::string_view extender) {
  ArchiverEntry a;
  a.Extender = extender;
  return a;
}

// The enabled state of the controls that depend on the board's kind.
struct KindState {
  bool archiver;
  bool binary;
  bool add;
  bool drop;
  friend bool operator==(const KindState&, const KindState&) = default;
};

// The values must stand in the order of KindState's members: archiver, binary, add, drop. A SOUP
// board thus gives {false, true, false, false}.
KindState KindStateOf(const Dialog& d) {
  return {d.IsEnabled(res::kArchiverChoice), d.IsEnabled(res::kBinaryReplies),
          d.IsEnabled(res::kAddConference), d.IsEnabled(res::kDropConference)};
}

// Boards as the importers leave them:
//   1 MYBBS  QWK, DOOR.ID naming ADD only; conferences 0 Main (Expire),
//            7 Caf\x82 (Keep, code page 437), 9 Files (Discard, Internet)
//   2 Usenet SOUP, binary replies; conference 1 comp.lang.c++
//   3 BOTH   QWK, DOOR.ID naming ADD and DROP; conference 5 Chat
//   4 NODOOR QWK, no DOOR.ID; no conferences
class BbsConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::testing::TestApplication();
    base_.Create();
    Board(1, kKindQwk, "MYBBS", "CONTROLNAME = QMAIL\r\nCONTROLTYPE = ADD\r\n", [](BbsEntry& b) {
      b.UserName = "JOHN SMITH";
      b.Archiver = "ZIP";
      b.AutoQuote = true;
      b.conferences.Add(0, "Main", false, false, kArchiveExpire);
      // Byte 82 is an e with acute accent in code page 437, so the dialog has to show it as the
      // UTF-8 bytes C3 A9.
      b.conferences.Add(7, "Caf\x82", false, false, kArchiveKeep);
      b.conferences.Add(9, "Files", false, true, kArchiveDiscard);
    });
    Board(2, kKindSoup, kSoupBbsId, "", [](BbsEntry& b) {
      b.UserName = "me@example.org";
      b.Archiver = "ZIP";
      b.BinaryReplies = true;
      b.conferences.Add(1, "comp.lang.c++", false, true, kArchiveExpire);
    });
    Board(3, kKindQwk, "BOTH", "CONTROLNAME=QMAIL\r\nCONTROLTYPE=ADD\r\nCONTROLTYPE=DROP\r\n",
          [](BbsEntry& b) { b.conferences.Add(5, "Chat", false, false, kArchiveExpire); });
    Board(4, kKindQwk, "NODOOR", "", [](BbsEntry&) {});
  }

  // The door text is applied before `fill` runs, so `fill` has the last word on a field that both
  // set.
  void Board(std::int32_t number, std::string_view kind, std::string_view id,
             std::string_view door_id, const std::function<void(BbsEntry&)>& fill) {
    BbsEntry b;
    b.BbsNumber = number;
    b.Kind = kind;
    b.BbsId = id;
    ApplyDoorId(door_id, b);
    fill(b);
    // The assertion needs a lambda that returns void, and a failed insert leaves only the lambda:
    // SetUp goes on with the next board.
    registry_.Write([&](BbsTable& t) { ASSERT_NE(t.Insert(std::move(b)), nullptr); });
  }

  void Run(DialogScript script, std::int32_t current = 1) {
    ScriptedUser user;
    user.Expect(std::move(script));
    RunBbsConfigurationDialog(services_, current, nullptr);
  }

  // Returns a copy, which later changes to the registry do not reach. The board must be
  // registered, since the result of Find is dereferenced unchecked.
  BbsEntry BoardNow(std::int32_t number) {
    return registry_.Read([&](const BbsTable& t) { return *t.Find(number); });
  }

  // The order of these members matters: base_ takes its path from dir_, and services_ is built
  // from the registry, archivers, list and base above it. Destruction runs the other way, so the
  // directory goes last.
  TempDir dir_;
  MessageBase base_{dir_.path()};
  MessageList list_;
  Registry registry_;
  ArchiverTable archivers_{{Archiver("ZIP"), Archiver("ARJ"), Archiver("LZH")}};
  BbsConfigServices services_{registry_, archivers_, list_, base_};
};

// Current board 0 names no board and opens on board 1, just as 1 does, while 3 opens on BOTH. A
// conference line is the number, two blanks and the name in UTF-8.
TEST_F(BbsConfigDialogTest, OpensOnTheCurrentBoardAndItsFirstConference) {
  struct Case {
    std::int32_t current;
    const char* board;
    std::vector<std::string> conferences;
    int checked;
  } cases[] = {
      {0, "MYBBS", {"0  Main", "7  Caf\xC3\xA9", "9  Files"}, res::kArchiveExpire},  // none chosen
      {1, "MYBBS", {"0  Main", "7  Caf\xC3\xA9", "9  Files"}, res::kArchiveExpire},
      {3, "BOTH", {"5  Chat"}, res::kArchiveExpire},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    DialogScript script(kDialog);
    script
        .Inspect([&](Dialog& d) {
          EXPECT_EQ(Items(d, res::kBbsChoice),
                    (std::vector<std::string>{"MYBBS", "Usenet", "BOTH", "NODOOR"}));
          EXPECT_EQ(Items(d, res::kArchiverChoice),
                    (std::vector<std::string>{"ZIP", "ARJ", "LZH"}));
          EXPECT_EQ(d.Text(res::kBbsChoice), c.board);
          EXPECT_EQ(d.Text(res::kBbsKind), "QWK");
          EXPECT_EQ(Items(d, res::kConferenceChoice), c.conferences);
          EXPECT_EQ(d.Text(res::kConferenceChoice), c.conferences.front());
          EXPECT_EQ(d.CheckedOf({res::kArchiveExpire, res::kArchiveKeep, res::kArchiveDiscard}),
                    c.checked);
          EXPECT_FALSE(d.IsChecked(res::kInternetConference));
        })
        .Press(kIdOk);
    Run(std::move(script), c.current);
  }
}

TEST_F(BbsConfigDialogTest, TheBoardsKindAndDoorDecideWhatCanBeChanged) {
  struct Case {
    const char* name;
    // Position in the board list, which follows the order of insertion and counts from 0: item 1
    // is board 2 (Usenet), item 3 is board 4 (NODOOR).
    int item;
    KindState state;
    bool binary_checked;
    const char* archiver;
  } cases[] = {
      // SOUP: no archiver, no requests; binary reply packets as the board has them.
      {"SOUP", 1, {false, true, false, false}, true, "ZIP"},
      // A QWK board whose DOOR.ID named only ADD.
      {"QWK, ADD only", 0, {true, false, true, false}, false, "ZIP"},
      {"QWK, ADD and DROP", 2, {true, false, true, true}, false, ""},
      // No DOOR.ID, and no conference to ask about either.
      {"QWK, no door", 3, {true, false, false, false}, false, ""},
  };
  // The SOUP case passes through BOTH and the QWK cases pass through Usenet, so the kind changes
  // on the last selection and the controls have to be set again, not merely left as they were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogScript script(kDialog);
    // Each case is reached from another board, so nothing shown stays from the first.
    script.Select(res::kBbsChoice, c.item == 1 ? 2 : 1)
        .Select(res::kBbsChoice, c.item)
        .Inspect([&](Dialog& d) {
          EXPECT_EQ(KindStateOf(d), c.state);
          EXPECT_EQ(d.IsChecked(res::kBinaryReplies), c.binary_checked);
          // For SOUP the choice is disabled but still shows the board's ZIP; a board without an
          // archiver shows an empty text.
          EXPECT_EQ(d.Text(res::kArchiverChoice), c.archiver);
        })
        .Press(kIdOk);
    Run(std::move(script));
  }
}

TEST_F(BbsConfigDialogTest, AddAndDropRequestsAreStoredAsPrivateOutgoingMessages) {
  // The two items are list positions, while `bbs` and `conference` are the numbers expected in the
  // message. In the first row, board item 0 and conference item 1 lead to conference 7 of board 1,
  // hence the line "ADD 7".
  struct Case {
    int button;
    std::int32_t bbs;
    int board_item;
    int conference_item;
    std::int32_t conference;
    const char* caption;
    const char* subject;
    const char* line;
  } cases[] = {
      {res::kAddConference, 1, 0, 1, 7, "Add conference", "ADD", "ADD 7"},
      {res::kDropConference, 3, 2, 0, 5, "Drop conference", "DROP", "DROP 5"},
  };
  const DateTimeParts now{2026, 12, 16, 15, 30, 10};
  // With the clock held, the date stamped on the message can be compared exactly with
  // PackDate(now).
  ScopedClock clock(now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both cases add to the same list, so the new message is found at the old count: 0 for ADD, 1
    // for DROP.
    const std::size_t before = list_.Count();
    ScriptedUser user;
    user.AnswerYes();
    DialogScript script(kDialog);
    script.Select(res::kBbsChoice, c.board_item)
        .Select(res::kConferenceChoice, c.conference_item)
        .Press(c.button)
        .Press(kIdOk);
    user.Expect(std::move(script));
    RunBbsConfigurationDialog(services_, 1, nullptr);

    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].caption, c.caption);
    EXPECT_EQ(user.boxes()[0].text, "Are you sure?");
    EXPECT_EQ(user.boxes()[0].style, fw::kMbYesNo | fw::kMbQuery);

    ASSERT_EQ(list_.Count(), before + 1);
    const EntryPtr e = list_.At(before);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->BbsNumber, c.bbs);
    EXPECT_EQ(e->ConferenceNumber, c.conference);
    EXPECT_EQ(e->MessageNumber, 0);
    EXPECT_EQ(e->ToName.Str(), "QMAIL");
    EXPECT_EQ(e->FromName.Str(), BoardNow(c.bbs).UserName.Str());
    EXPECT_EQ(e->Subject.Str(), c.subject);
    // The whole flag word is compared, so a flag beyond these two fails the test as well.
    EXPECT_EQ(e->Flags(), (1u << static_cast<int>(MessageFlag::kPrivate)) |
                              (1u << static_cast<int>(MessageFlag::kOutgoing)));
    EXPECT_EQ(e->ArchiveOption, kArchiveDiscard);
    EXPECT_EQ(e->Date, PackDate(now));
    EXPECT_EQ(e->ReadDate, 0u);
    EXPECT_EQ(e->ExpiryDate, 0u);
    TextLines lines;
    EXPECT_TRUE(base_.ReadMessageText(*e, lines).whole());
    EXPECT_EQ(lines, TextLines{c.line});
    // The next export sends it.
    EXPECT_EQ(OutgoingInExportOrder(list_, c.bbs), std::vector<EntryPtr>{e});
  }
  // Both are in MSGIDX.DAT at once, for the next export.
  MessageList reloaded;
  EXPECT_EQ(base_.LoadIndex(reloaded).loaded, 2u);
}

// The box count shows that the question was really asked; without that check, a button that did
// nothing would pass too.
TEST_F(BbsConfigDialogTest, AnsweringNoStoresNothing) {
  ScriptedUser user;
  user.AnswerNo();
  DialogScript script(kDialog);
  script.Press(res::kAddConference).Press(kIdOk);
  user.Expect(std::move(script));
  RunBbsConfigurationDialog(services_, 1, nullptr);
  EXPECT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(list_.Count(), 0u);
}

TEST_F(BbsConfigDialogTest, ChangesGoIntoTheRegistryAtOnce) {
  DialogScript script(kDialog);
  script.Select(res::kArchiverChoice, 1)
      .Check(res::kAutoQuote, false)
      .Select(res::kConferenceChoice, 1)
      .Check(res::kArchiveDiscard)
      .Check(res::kInternetConference)
      .Inspect([&](Dialog&) {
        // This runs before OK is pressed, so the values can only have come from changes written
        // while the dialog was open.
        const BbsEntry b = BoardNow(1);
        EXPECT_EQ(b.Archiver.Str(), "ARJ");
        EXPECT_FALSE(b.AutoQuote);
        EXPECT_EQ(b.conferences.Find(7)->ArchiveOption, kArchiveDiscard);
        EXPECT_TRUE(b.conferences.Find(7)->InternetConference);
        // An import renames the conference and names DROP meanwhile; the
        // dialog's next change keeps both.
        registry_.Write([](BbsTable& t) {
          // The registry changes behind the open dialog. If the next click wrote back a whole
          // board kept from earlier, "Cafe" would turn back into the old name and DropCommand
          // would be empty again.
          t.Find(1)->conferences.SetName(7, "Cafe");
          t.Find(1)->DropCommand = "DROP";
        });
      })
      .Check(res::kArchiveExpire)
      .Select(res::kBbsChoice, 1)
      .Check(res::kBinaryReplies, false)
      .Press(kIdOk);
  Run(std::move(script));

  const BbsEntry b = BoardNow(1);
  EXPECT_EQ(b.conferences.Find(7)->Name.Str(), "Cafe");
  EXPECT_EQ(b.conferences.Find(7)->ArchiveOption, kArchiveExpire);
  EXPECT_EQ(b.DropCommand.Str(), "DROP");
  EXPECT_EQ(b.conferences.Find(0)->ArchiveOption, kArchiveExpire);  // untouched
  EXPECT_FALSE(b.conferences.Find(0)->InternetConference);
  EXPECT_FALSE(BoardNow(2).BinaryReplies);
  // ARJ was chosen for board 1 only; moving on to board 2 must not carry it over.
  EXPECT_EQ(BoardNow(2).Archiver.Str(), "ZIP");
  EXPECT_EQ(list_.Count(), 0u);
}

// Archive option 3 matches none of the three buttons, so no button may be checked for conference
// 11. It becomes item 3, after 0, 7 and 9. Going back to item 0 afterwards shows that a button is
// checked again once the option has one.
TEST_F(BbsConfigDialogTest, ChoosingAConferenceShowsItsSettings) {
  registry_.Write([](BbsTable& t) { t.Find(1)->conferences.Add(11, "Odd", false, false, 3); });
  struct Case {
    int item;
    int checked;
    bool internet;
  } cases[] = {
      {1, res::kArchiveKeep, false},
      {2, res::kArchiveDiscard, true},
      {3, fw::kNoId, false},  // an option no button stands for
      {0, res::kArchiveExpire, false},
  };
  DialogScript script(kDialog);
  for (const Case& c : cases) {
    // The case is captured by value because the inspection is only stored here; it runs after the
    // loop, when Run plays the script.
    script.Select(res::kConferenceChoice, c.item).Inspect([c](Dialog& d) {
      SCOPED_TRACE(c.item);
      EXPECT_EQ(d.CheckedOf({res::kArchiveExpire, res::kArchiveKeep, res::kArchiveDiscard}),
                c.checked);
      EXPECT_EQ(d.IsChecked(res::kInternetConference), c.internet);
      EXPECT_TRUE(d.IsEnabled(res::kAddConference));
    });
  }
  Run(std::move(script.Press(kIdOk)));
  // Looking changes nothing.
  EXPECT_EQ(BoardNow(1).conferences.Find(11)->ArchiveOption, 3);
}

// Opens on board 4, which has no conferences: the controls for a conference are disabled, while
// those for the board itself stay usable.
TEST_F(BbsConfigDialogTest, ABoardWithoutConferencesHasNothingToChangeBelowTheBoard) {
  DialogScript script(kDialog);
  script.Inspect([](Dialog& d) {
    EXPECT_EQ(d.Text(res::kBbsChoice), "NODOOR");
    EXPECT_EQ(d.ItemCount(res::kConferenceChoice), 0);
    for (int id :
         {res::kConferenceChoice, res::kAddConference, res::kDropConference, res::kArchiveExpire,
          res::kArchiveKeep, res::kArchiveDiscard, res::kInternetConference}) {
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    }
    EXPECT_EQ(d.CheckedOf({res::kArchiveExpire, res::kArchiveKeep, res::kArchiveDiscard}),
              fw::kNoId);
    EXPECT_TRUE(d.IsEnabled(res::kArchiverChoice));
    EXPECT_TRUE(d.IsEnabled(res::kAutoQuote));
  });
  // Moving to a board with conferences must enable the controls again, so the disabled state
  // belongs to the board shown and not to the dialog.
  script.Select(res::kBbsChoice, 0).Inspect([](Dialog& d) {
    EXPECT_TRUE(d.IsEnabled(res::kConferenceChoice));
    EXPECT_TRUE(d.IsEnabled(res::kArchiveKeep));
  });
  Run(std::move(script.Press(kIdOk)), 4);
}

TEST_F(BbsConfigDialogTest, WithNoBoardOnlyOkIsLeft) {
  Registry empty;
  // Run would use the fixture's four boards, so this test builds its own services and calls the
  // dialog directly. The archivers are still supplied, which shows that the archiver choice is
  // disabled for want of a board.
  BbsConfigServices services{empty, archivers_, list_, base_};
  ScriptedUser user;
  DialogScript script(kDialog);
  script
      .Inspect([](Dialog& d) {
        EXPECT_EQ(d.ItemCount(res::kBbsChoice), 0);
        EXPECT_EQ(d.Text(res::kBbsKind), "");
        for (int id : {res::kBbsChoice, res::kArchiverChoice, res::kBinaryReplies, res::kAutoQuote,
                       res::kConferenceChoice, res::kAddConference, res::kDropConference,
                       res::kArchiveExpire, res::kArchiveKeep, res::kArchiveDiscard,
                       res::kInternetConference}) {
          EXPECT_FALSE(d.IsEnabled(id)) << id;
        }
        EXPECT_TRUE(d.IsEnabled(kIdOk));
      })
      .Press(kIdOk);
  user.Expect(std::move(script));
  RunBbsConfigurationDialog(services, 0, nullptr);
}

// Current board 0 normally leads to board 1; here only board 5 exists, so the dialog has to fall
// back on the first one registered.
TEST_F(BbsConfigDialogTest, WithoutBoardOneTheFirstBoardStandsIn) {
  Registry registry;
  BbsEntry b;
  b.BbsNumber = 5;
  b.Kind = kKindQwk;
  b.BbsId = "FIVE";
  registry.Write([&](BbsTable& t) { t.Insert(std::move(b)); });
  BbsConfigServices services{registry, archivers_, list_, base_};
  ScriptedUser user;
  DialogScript script(kDialog);
  script.Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kBbsChoice), "FIVE"); }).Press(kIdOk);
  user.Expect(std::move(script));
  RunBbsConfigurationDialog(services, 0, nullptr);
}

TEST(BbsTemplatesTest, TheTemplateIsValidAndNoTwoControlsShareAMnemonic) {
  EXPECT_EQ(res::kBbsConfigurationDialog.title, "BBS Configuration");
  const Status s = fw::ValidateTemplate(res::kBbsConfigurationDialog);
  EXPECT_TRUE(s.ok()) << s.message();
  std::map<char, std::string_view> taken;
  for (const fw::Control& c : res::kBbsConfigurationDialog.controls) {
    const char letter = fw::MnemonicLetter(c.text);
    // Zero means that the text has no mnemonic; without this skip, two such controls would count
    // as a clash.
    if (letter == 0) continue;
    // emplace leaves an existing entry alone, so on a clash `fresh` is false and `at` still points
    // to the earlier control, and the failure message can name both texts.
    const auto [at, fresh] = taken.emplace(letter, c.text);
    EXPECT_TRUE(fresh) << c.text << " and " << at->second;
  }
}

}  // namespace
}  // namespace qp
