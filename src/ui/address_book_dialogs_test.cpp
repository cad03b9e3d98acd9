/*
 * Drives the address book dialogs with a scripted user and checks both what they show and what
 * they leave in the book. A test queues its scripts and answers before it runs the dialog: the
 * Address Book's script goes first and the entry dialog's after it, because the entry dialog opens
 * while the first script is still at its New or Edit. The fixture owns the registry, the
 * configuration and the book, and the dialogs work on that same book, so the effects are read from
 * it afterwards.
 */
#include "ui/address_book_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "msgbase/registry.h"
#include "resources/settings_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"
#include "util/config_record.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;

constexpr int kList = res::kAddressList;
constexpr int kName = res::kAddressNameEntry;
constexpr int kAddress = res::kAddressAddressEntry;
constexpr int kBbsBox = res::kAddressBbsBox;
constexpr int kConfBox = res::kAddressConferenceBox;

// Reads the texts back in the order shown, so that one comparison covers content, order and count.
// These are the displayed texts in UTF-8, not the stored bytes.
std::vector<std::string> Items(const Dialog& d, int id) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(id); ++i) items.push_back(d.ItemText(id, i));
  return items;
}

// The names as the book stores them, byte for byte: a name that Items() gives as "J\xC3\xB6rg" is
// "J\xF6rg" here.
std::vector<std::string> Names(const AddressBook& book) {
  std::vector<std::string> names;
  for (const AddressEntry& e : book.entries()) names.push_back(e.Name.Str());
  return names;
}

// Builds a whole entry, so that a test can compare all four fields at once with ==.
AddressEntry Entry(std::string_view name, std::string_view address, std::int32_t bbs,
                   std::int32_t conference) {
  AddressEntry e;
  e.Name = name;
  e.Address = address;
  e.BbsNumber = bbs;
  e.ConferenceNumber = conference;
  return e;
}

// Two QWK boards; a book with four entries, created out of order.
class AddressBookDialogTest : public ::testing::Test {
 protected:
  // The application comes first because Qt needs one before any widget is made.
  void SetUp() override {
    fw::testing::TestApplication();
    // "Caf\x82": the name as a QWK packet brings it, in code page 437.
    testing::AddBbs(registry_, 1, "MYBBS", {{0, "Main"}, {3, "Caf\x82"}, {5, "Sales"}});
    // Both boards have a conference 3, under different names, and only MYBBS has a 5. The tests
    // that change the BBS rely on this difference.
    testing::AddBbs(registry_, 2, "OTHER", {{0, "Netmail"}, {3, "Chat"}});
    config_ = ConfigRecord::Defaults();
    for (const char* name : {"bob", "Zoe", "Ann", "al"}) {
      ASSERT_TRUE(book_.Insert(Entry(name, std::string(name) + "@example.org", 1, 0)));
    }
  }

  std::optional<AddressEntry> Run() { return RunAddressBookDialog(services_, nullptr); }

  Registry registry_;
  ConfigRecord config_;
  AddressBook book_;
  // Holds references to the members above, so what a test changes in config_ or book_ is seen by
  // the next Run() without building this again.
  AddressBookServices services_{book_, registry_, config_};
};

// Tries each way of leaving the dialog on the same book. The choice is named rather than numbered,
// and the name is looked up in the book to compare the whole entry.
TEST_F(AddressBookDialogTest, NamesInBookOrderAndTheChoice) {
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> act;
    std::optional<std::string> chosen;
  } cases[] = {
      {"OK on the first", [](DialogScript& s) { s.Press(kIdOk); }, "Ann"},
      {"OK on another", [](DialogScript& s) { s.Select(kList, 3).Press(kIdOk); }, "bob"},
      {"double click", [](DialogScript& s) { s.Activate(kList, 2); }, "al"},
      {"Enter", [](DialogScript& s) { s.Select(kList, 1).Key({fw::kKeyEnter}); }, "Zoe"},
      {"Cancel", [](DialogScript& s) { s.Select(kList, 1).Press(kIdCancel); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    DialogScript script(res::kAddressBookDialogId);
    script.Inspect([](Dialog& d) {
      // Capitals come before small letters.
      EXPECT_EQ(Items(d, kList), (std::vector<std::string>{"Ann", "Zoe", "al", "bob"}));
      EXPECT_EQ(d.SelectedItem(kList), 0);
      EXPECT_EQ(d.FocusId(), kList);
      EXPECT_TRUE(d.IsEnabled(res::kAddressEdit));
      EXPECT_TRUE(d.IsEnabled(res::kAddressDelete));
    });
    // Added after the inspection, which therefore sees the dialog as it opened, before the case
    // selects anything.
    c.act(script);
    user.Expect(script);
    const std::optional<AddressEntry> chosen = Run();
    // Must be an ASSERT: once both sides agree, a returned entry means that c.chosen has a value
    // too and may be dereferenced below.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
      EXPECT_EQ(*chosen, book_.entries()[*book_.Find(*c.chosen)]);
    }
  }
}

// Fill() asks for position 0, which an empty book does not have, so no item is selected. OK still
// closes the dialog with kIdOk, and it is the missing selection that makes the result nullopt.
TEST_F(AddressBookDialogTest, OkInAnEmptyBookChoosesNothing) {
  AddressBook empty;
  const AddressBookServices services{empty, registry_, config_};
  ScriptedUser user;
  user.Expect(DialogScript(res::kAddressBookDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.ItemCount(kList), 0);
                    EXPECT_FALSE(d.IsEnabled(res::kAddressEdit));
                    EXPECT_FALSE(d.IsEnabled(res::kAddressDelete));
                  })
                  .Press(kIdOk));
  EXPECT_EQ(RunAddressBookDialog(services, nullptr), std::nullopt);
}

TEST_F(AddressBookDialogTest, ANewEntryStartsFromTheAutomaticEmailReplies) {
  // The BBS numbers 0 and 9 are not in the registry, so the first board, number 1, is proposed
  // instead. The conference number 3 is kept in all three cases and takes its name from the
  // proposed board: "Chat" in OTHER, but "Caf\xC3\xA9" in MYBBS.
  struct Case {
    const char* name;
    std::int32_t auto_bbs;
    const char* bbs_shown;
    std::int32_t bbs_stored;
    const char* conference_shown;
  } cases[] = {
      {"the e-mail BBS", 2, "OTHER", 2, "3  Chat"},
      {"no e-mail BBS: the first", 0, "MYBBS", 1, "3  Caf\xC3\xA9"},
      {"a BBS since removed: the first", 9, "MYBBS", 1, "3  Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.AutoReplyBbs = c.auto_bbs;
    config_.AutoReplyConference = 3;
    ScriptedUser user;
    user.Expect(DialogScript(res::kAddressBookDialogId)
                    .Press(res::kAddressNew)
                    .Inspect([](Dialog& d) {
                      // "Bea" went to position 1, behind "Ann". After New the selection returns to
                      // the top and does not follow the new entry, as it would after Edit.
                      EXPECT_EQ(Items(d, kList)[0], "Ann");
                      EXPECT_EQ(d.SelectedItem(kList), 0);  // the first again
                    })
                    .Press(kIdCancel));
    user.Expect(DialogScript(res::kAddressEntryDialogId)
                    .Inspect([&](Dialog& d) {
                      EXPECT_EQ(d.Text(kName), "");
                      EXPECT_EQ(d.TextLimit(kName), 32);
                      EXPECT_EQ(d.TextLimit(kAddress), 64);
                      EXPECT_EQ(Items(d, kBbsBox), (std::vector<std::string>{"MYBBS", "OTHER"}));
                      EXPECT_EQ(d.Text(kBbsBox), c.bbs_shown);
                      EXPECT_EQ(d.Text(kConfBox), c.conference_shown);
                    })
                    .SetText(kName, "Bea")
                    .SetText(kAddress, "bea@example.org")
                    .Press(kIdOk));
    Run();
    // Kept though the Address Book itself was cancelled: its changes are the book's.
    EXPECT_EQ(book_.entries()[*book_.Find("Bea")],
              Entry("Bea", "bea@example.org", c.bbs_stored, 3));
    // The cases share one book: if "Bea" stayed, the next case would be refused for a repeated
    // name.
    ASSERT_TRUE(book_.RemoveAt(*book_.Find("Bea")));
  }
}

// Edit is refused here because "bob" is found at position 3 while the entry being edited is at 0.
// An entry that keeps its own name is found at its own position and passes.
TEST_F(AddressBookDialogTest, OkRefusesAnEmptyOrRepeatedName) {
  struct Case {
    const char* name;
    int edit_item;  // kNoItem: New
    const char* typed;
    const char* notice_part;
  } cases[] = {
      {"New, empty", fw::kNoItem, "", "name"},
      {"New, a name already there", fw::kNoItem, "Zoe", "\"Zoe\""},
      {"Edit, another entry's name", 0, "bob", "\"bob\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    DialogScript book_script(res::kAddressBookDialogId);
    if (c.edit_item == fw::kNoItem) {
      book_script.Press(res::kAddressNew);
    } else {
      book_script.Select(kList, c.edit_item).Press(res::kAddressEdit);
    }
    user.Expect(book_script.Press(kIdCancel));
    // The refused OK leaves the dialog open, so the script needs a Cancel of its own to end it.
    // That Cancel also drops the typed address.
    user.Expect(DialogScript(res::kAddressEntryDialogId)
                    .SetText(kName, c.typed)
                    .SetText(kAddress, "new@example.org")
                    .Press(kIdOk)
                    .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                    .Press(kIdCancel));
    Run();
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].kind, fw::BoxKind::kNotice);
    EXPECT_NE(user.boxes()[0].text.find(c.notice_part), std::string::npos) << user.boxes()[0].text;
    EXPECT_EQ(Names(book_), (std::vector<std::string>{"Ann", "Zoe", "al", "bob"}));
    EXPECT_EQ(book_.entries()[*book_.Find("Zoe")].Address.View(), "Zoe@example.org");
  }
}

TEST_F(AddressBookDialogTest, ChoosingAnotherBbsKeepsTheConferenceNumber) {
  struct Case {
    std::int32_t conference;
    const char* shown;  // in OTHER after the change
  } cases[] = {
      {3, "3  Chat"},  // named differently there
      {5, "5  "},      // OTHER has no conference 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // A book of its own for each case, since the edit moves "Ann" to BBS 2 and every case has to
    // start from BBS 1.
    AddressBook book;
    ASSERT_TRUE(book.Insert(Entry("Ann", "ann@example.org", 1, c.conference)));
    const AddressBookServices services{book, registry_, config_};
    ScriptedUser user;
    // Edit leaves the changed entry selected, so this OK returns it and the test can check the
    // stored numbers through the result.
    user.Expect(DialogScript(res::kAddressBookDialogId).Press(res::kAddressEdit).Press(kIdOk));
    user.Expect(
        DialogScript(res::kAddressEntryDialogId)
            .Inspect([](Dialog& d) {
              EXPECT_EQ(d.Text(kName), "Ann");
              EXPECT_EQ(d.Text(kAddress), "ann@example.org");
              EXPECT_EQ(d.Text(kBbsBox), "MYBBS");
              EXPECT_EQ(Items(d, kConfBox),
                        (std::vector<std::string>{"0  Main", "3  Caf\xC3\xA9", "5  Sales"}));
            })
            .Select(kBbsBox, 1)
            .Inspect([&](Dialog& d) {
              // The number is read from the box before the list is refilled: "5  Sales" gives 5,
              // which is then shown with the name it has in OTHER, here none.
              EXPECT_EQ(d.Text(kConfBox), c.shown);
              EXPECT_EQ(Items(d, kConfBox), (std::vector<std::string>{"0  Netmail", "3  Chat"}));
            })
            .Press(kIdOk));
    const std::optional<AddressEntry> chosen = RunAddressBookDialog(services, nullptr);
    EXPECT_EQ(chosen, Entry("Ann", "ann@example.org", 2, c.conference));
  }
}

// A text without a blank counts as a whole, so "7" gives 7. 99999999999 is above 2147483647, the
// largest 32-bit value, and gives 0 rather than a cut-off number.
TEST_F(AddressBookDialogTest, TheConferenceIsTheNumberBeforeTheFirstBlank) {
  struct Case {
    const char* typed;
    std::int32_t number;
  } cases[] = {
      {"12  Anything", 12}, {"7", 7}, {"x7  Main", 0}, {"", 0}, {"99999999999  Big", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUser user;
    user.Expect(DialogScript(res::kAddressBookDialogId).Press(res::kAddressEdit).Press(kIdCancel));
    user.Expect(DialogScript(res::kAddressEntryDialogId).SetText(kConfBox, c.typed).Press(kIdOk));
    Run();
    EXPECT_EQ(book_.entries()[0].ConferenceNumber, c.number);
  }
}

TEST_F(AddressBookDialogTest, EditMovesTheEntryToItsPlaceAndKeepsBytesNotRetyped) {
  // A name written by another installation, not UTF-8: shown as Latin-1.
  ASSERT_TRUE(book_.Insert(Entry("J\xF6rg", "joerg@example.org", 1, 0)));
  // The book starts as Ann, J\xF6rg, Zoe, al, bob. Renaming "Ann" to "Xena" moves J\xF6rg up to 0
  // and puts Xena at 1, so the second Select of item 0 edits J\xF6rg.
  ScriptedUser user;
  user.Expect(DialogScript(res::kAddressBookDialogId)
                  .Select(kList, 0)
                  .Press(res::kAddressEdit)  // "Ann" becomes "Xena"
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d, kList), (std::vector<std::string>{"J\xC3\xB6rg", "Xena",
                                                                         "Zoe", "al", "bob"}));
                    EXPECT_EQ(d.SelectedItem(kList), 1);  // where it went
                  })
                  .Select(kList, 0)
                  .Press(res::kAddressEdit)  // the address alone changes
                  .Press(kIdCancel));
  user.Expect(DialogScript(res::kAddressEntryDialogId).SetText(kName, "Xena").Press(kIdOk));
  user.Expect(DialogScript(res::kAddressEntryDialogId)
                  .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(kName), "J\xC3\xB6rg"); })
                  .SetText(kAddress, "j@example.org")
                  .Press(kIdOk));
  Run();
  // The untouched name kept its single byte F6. Had the shown text been stored instead, it would
  // now hold the two bytes C3 B6.
  EXPECT_EQ(Names(book_), (std::vector<std::string>{"J\xF6rg", "Xena", "Zoe", "al", "bob"}));
  EXPECT_EQ(book_.entries()[0].Address.View(), "j@example.org");
  EXPECT_EQ(book_.entries()[1].Address.View(), "Ann@example.org");
}

TEST_F(AddressBookDialogTest, DeleteAsksFirstAndAnEmptiedBookStaysEmpty) {
  // Delete used to close the dialog like Cancel, and a book emptied by
  // deletions came back at the next start, since an empty book was not saved.
  testing::TempDir dir;
  // Puts the four names on disk first. Without them the empty book loaded at the end would prove
  // nothing.
  EXPECT_TRUE(book_.Save(dir.path()).ok());
  ScriptedUser user;
  user.AnswerNo();   // the first Delete is taken back
  user.AnswerYes();  // "Ann"
  user.AnswerYes();  // "bob", the last: no name is selected after it
  DialogScript script(res::kAddressBookDialogId);
  script.Press(res::kAddressDelete)
      .Press(res::kAddressDelete)
      .Inspect([](Dialog& d) {
        EXPECT_EQ(Items(d, kList), (std::vector<std::string>{"Zoe", "al", "bob"}));
        // The refused Delete removed nothing and the second removed "Ann" from position 0, where
        // "Zoe" now stands.
        EXPECT_EQ(d.SelectedItem(kList), 0);  // the name that took its place
      })
      .Select(kList, 2)
      .Press(res::kAddressDelete)
      .Inspect([](Dialog& d) {
        // "bob" was at position 2 and two names remain, so there is no position 2 left to select.
        EXPECT_EQ(d.SelectedItem(kList), fw::kNoItem);
        EXPECT_FALSE(d.IsEnabled(res::kAddressDelete));
      })
      .Select(kList, 0)
      .Press(res::kAddressDelete)
      .Press(res::kAddressDelete)
      .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemCount(kList), 0); })
      .Press(kIdOk);
  // Answers are used in the order queued, so these two follow the three above. One Select is
  // enough for both deletions, because "al" moves to position 0 when "Zoe" goes.
  user.AnswerYes().AnswerYes();  // "Zoe", "al"
  user.Expect(script);
  EXPECT_EQ(Run(), std::nullopt);
  // One box for each Delete pressed, the refused one included: one No and four Yes.
  ASSERT_EQ(user.boxes().size(), 5u);
  EXPECT_EQ(user.boxes()[0].text, "Are you sure?");

  EXPECT_TRUE(book_.SaveAtExit(dir.path()).ok());
  // A second book object, so that what it holds can come only from the directory and not from the
  // emptied book in memory.
  AddressBook next_start;
  EXPECT_EQ(next_start.Load(dir.path()), "");
  EXPECT_TRUE(next_start.empty());
}

}  // namespace
}  // namespace qp
