/*
 * Plays scripted input into the three small reading dialogs and checks what they leave behind in
 * the message list, the view, the reading record and the filter file. The End of messages tests
 * share a fixture that holds a list, a registry, a config and a record placed at the end of
 * conference 0. The bulk mark and filter tests build their own state, afresh for each case of a
 * table. In the dialog tests the script goes to the ScriptedUser before the Run function is
 * called, because that call returns only with the user's answer.
 */
#include "ui/aux_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "reading/reader_logic.h"
#include "resources/aux_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"
#include "ui/shell_dialogs.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::AddBbs;
using testing::ScopedClock;
using testing::TempDir;

// The fixed time makes dates predictable: a week from here is 23 December 2026.
constexpr DateTimeParts kNow{2026, 12, 16, 13, 30, 0};

// ---- End of messages ------------------------------------------------------------

// BBS 1 with Recent messages in conferences 0, 3 and 5; the reading is at
// the end of conference 0, whose first message is marked Discard.
class EndOfMessagesTest : public ::testing::Test {
 protected:
  // The messages must be in the list before BuildConferenceList runs, because the conference list
  // is drawn from them. The assertion pins the order the tests rely on: selection 0, 1 and 2 mean
  // conferences 0, 3 and 5.
  void SetUp() override {
    fw::testing::TestApplication();
    AddBbs(registry_, 1, "MYBBS", {{0, "Main"}, {3, "Chat"}, {5, "Sales"}});
    config_ = ConfigRecord::Defaults();
    marked_ = Add(0, kArchiveDiscard);
    unmarked_ = Add(0, kArchiveNone);
    conference3_ = {Add(3, kArchiveNone), Add(3, kArchiveNone)};
    Add(5, kArchiveNone);
    record_.context.kind = ViewKind::kRecent;
    record_.context.conferences =
        BuildConferenceList(ViewKind::kRecent, list_, registry_, config_, 1);
    ASSERT_EQ(record_.context.conferences.numbers, (std::vector<std::int32_t>{0, 3, 5}));
    Open(0);
  }

  // Numbers the message by the count so far plus one, so numbers do not repeat across conferences.
  // The pointer returned leads to the entry the list holds, which lets a test set or read flags
  // behind the dialog's back.
  EntryPtr Add(std::int32_t conference, std::uint16_t option) {
    MessageEntry e = MakeEntry(static_cast<std::int32_t>(list_.Count() + 1), conference, 1);
    e.ArchiveOption = option;
    return list_.At(list_.Append(std::move(e)));
  }

  // Builds the view of the conference at index `selected` and puts the position on its last
  // message, as at the end of a reading. The view must hold a message, or size() - 1 would wrap
  // around. Conference 0 has two messages, so the position becomes 1.
  void Open(std::size_t selected) {
    record_.context.selected = selected;
    record_.view =
        std::make_unique<View>(BuildContextView(record_.context, list_, registry_, config_));
    record_.position = record_.view->size() - 1;
  }

  // The callback stands in for the reader and notes the conference selected at the moment of the
  // call. It therefore also checks that the selection has moved before open_reader runs.
  EndOfMessagesExit Run() {
    EndOfMessagesServices services{
        list_, registry_, config_, [&](ViewRecord& r) {
          opened_.push_back(r.context.conferences.numbers.at(r.context.selected));
        }};
    return RunEndOfMessagesDialog(record_, services, nullptr);
  }

  // Declared first, so the fixed time is in force before the other members are built and until
  // they are destroyed.
  ScopedClock clock_{kNow};
  MessageList list_;
  Registry registry_;
  ConfigRecord config_;
  ViewRecord record_;
  EntryPtr marked_, unmarked_;
  std::vector<EntryPtr> conference3_;
  std::vector<std::int32_t> opened_;  // conferences open_reader was called for
};

// Each case names the user's steps, whether the view gets processed, the exit, and the conferences
// the reader is opened for.
TEST_F(EndOfMessagesTest, EveryChoice) {
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> choose;
    bool processed;
    EndOfMessagesExit exit;
    std::vector<std::int32_t> opened;
  } cases[] = {
      {"process and continue (checked at opening)",
       [](DialogScript& s) { s.Press(kIdOk); },
       true,
       EndOfMessagesExit::kContinued,
       {3}},
      {"process and quit",
       [](DialogScript& s) { s.Check(res::kProcessAndQuit).Press(kIdOk); },
       true,
       EndOfMessagesExit::kQuit,
       {}},
      {"do not process and continue",
       [](DialogScript& s) { s.Check(res::kSkipAndContinue).Press(kIdOk); },
       false,
       EndOfMessagesExit::kContinued,
       {3}},
      {"do not process and quit",
       [](DialogScript& s) { s.Check(res::kSkipAndQuit).Press(kIdOk); },
       false,
       EndOfMessagesExit::kQuit,
       {}},
      {"Escape: as do not process and quit",
       [](DialogScript& s) { s.Key({fw::kKeyEscape}); },
       false,
       EndOfMessagesExit::kQuit,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entries outlive a case, so a deleted flag set by one case would spoil the check in the
    // next. It is cleared before Open builds the view again.
    marked_->SetFlags(0);
    opened_.clear();
    Open(0);
    ScriptedUser user;
    DialogScript script(res::kEndOfMessagesDialogId);
    script.Inspect([](Dialog& d) {
      EXPECT_TRUE(d.IsChecked(res::kProcessAndContinue));
      for (int id : {res::kProcessAndContinue, res::kProcessAndQuit, res::kSkipAndContinue,
                     res::kSkipAndQuit})
        EXPECT_TRUE(d.IsEnabled(id)) << id;
    });
    c.choose(script);
    user.Expect(script);
    EXPECT_EQ(Run(), c.exit);
    EXPECT_EQ(marked_->IsDeleted(), c.processed);
    // This message has no archive option, so processing must leave it alone.
    EXPECT_FALSE(unmarked_->IsDeleted() || unmarked_->IsArchived());
    EXPECT_EQ(marked_->ArchiveOption, kArchiveDiscard);  // the mark stays either way
    // Comparing the whole vector also proves that the reader was opened once at most.
    EXPECT_EQ(opened_, c.opened);
    if (c.exit == EndOfMessagesExit::kContinued) {
      // The next conference's view, from its first message.
      EXPECT_EQ(record_.context.selected, 1u);
      EXPECT_EQ(record_.position, 0u);
      ASSERT_NE(record_.view, nullptr);
      EXPECT_EQ(record_.view->size(), 2u);
      EXPECT_EQ(record_.view->MessageAt(0)->ConferenceNumber, 3);
    } else {
      // Quitting leaves the selection where the reading ended.
      EXPECT_EQ(record_.context.selected, 0u);
    }
  }
}

// Selection 2 is conference 5, the last of the three. The folder case stays at selection 0, where
// later conferences exist, so there the kind alone must turn the continue choices off.
TEST_F(EndOfMessagesTest, LastConferenceAndFolderOfferOnlyTheQuitChoices) {
  struct Case {
    const char* name;
    ViewKind kind;
    std::size_t selected;
  } cases[] = {
      {"last conference", ViewKind::kRecent, 2},
      {"folder", ViewKind::kFolder, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.selected);
    // Set after Open, so the folder case uses an ordinary view of conference 0 and differs in the
    // kind only.
    record_.context.kind = c.kind;
    ScriptedUser user;
    user.Expect(DialogScript(res::kEndOfMessagesDialogId)
                    .Inspect([](Dialog& d) {
                      EXPECT_TRUE(d.IsChecked(res::kProcessAndQuit));
                      EXPECT_FALSE(d.IsEnabled(res::kProcessAndContinue));
                      EXPECT_FALSE(d.IsEnabled(res::kSkipAndContinue));
                      EXPECT_TRUE(d.IsEnabled(res::kSkipAndQuit));
                    })
                    .Press(kIdOk));
    EXPECT_EQ(Run(), EndOfMessagesExit::kQuit);
    EXPECT_TRUE(opened_.empty());
  }
}

TEST_F(EndOfMessagesTest, ContinuingPassesConferencesWithNothingLeftToRead) {
  // The conference list was built in SetUp and still names conference 3, but its view would now be
  // empty. Continuing must pass index 1 and stop at index 2, conference 5.
  for (const EntryPtr& e : conference3_) e->SetArchived(true);  // read and kept meanwhile
  ScriptedUser user;
  user.Expect(DialogScript(res::kEndOfMessagesDialogId).Press(kIdOk));
  EXPECT_EQ(Run(), EndOfMessagesExit::kContinued);
  EXPECT_EQ(opened_, std::vector<std::int32_t>{5});
  EXPECT_EQ(record_.context.selected, 2u);
}

TEST_F(EndOfMessagesTest, ContinuingWithNothingLeftAnywhereEndsWithTheNotice) {
  // Conferences 3 and 5 stay in the conference list, so continuing is still offered and checked;
  // that nothing is left shows only after OK.
  list_.ForEach([](std::size_t, MessageEntry& e) {
    if (e.ConferenceNumber != 0) e.SetArchived(true);
  });
  ScriptedUser user;
  user.Expect(DialogScript(res::kEndOfMessagesDialogId).Press(kIdOk));
  EXPECT_EQ(Run(), EndOfMessagesExit::kQuit);
  EXPECT_TRUE(opened_.empty());
  // An assertion rather than an expectation, because the next lines index the first box.
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(user.boxes()[0].caption, "Recent");
  EXPECT_EQ(user.boxes()[0].text, "No recent messages.");
  EXPECT_TRUE(marked_->IsDeleted());  // the view was processed before
}

// ---- Bulk mark messages -------------------------------------------------------------

TEST(BulkMarkTest, EveryChoice) {
  fw::testing::TestApplication();
  ScopedClock clock(kNow);
  const PackedDate week_ahead = DefaultExpiryDate(kNow);
  // Later than the week-ahead date, so overwriting it would show.
  const PackedDate set_before = PackDate({2027, 1, 2, 3, 4, 6});
  // Messages without option, Discard, Keep, and Expire with a date of its own.
  const std::uint16_t before[] = {kArchiveNone, kArchiveDiscard, kArchiveKeep, kArchiveExpire};
  // A date of 0 means that the message has none.
  const PackedDate dates_before[] = {0, 0, 0, set_before};
  struct Case {
    int button;
    // Expected options in the order of `before`: 1 is Discard, 2 Keep and 4 Expire. Unmarked to
    // Expire thus turns none, 1, 2, 4 into 4, 1, 2, 4.
    std::vector<std::uint16_t> after;
  } cases[] = {
      {res::kBulkAllDiscard, {1, 1, 1, 1}},
      {res::kBulkAllExpire, {4, 4, 4, 4}},
      {res::kBulkUnmarkedDiscard, {1, 1, 2, 4}},
      {res::kBulkUnmarkedExpire, {4, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    MessageList list;
    // Sorted by number, so position i holds message i + 1 and lines up with the arrays.
    View view(list, SortKey::kNumber);
    for (std::size_t i = 0; i < std::size(before); ++i) {
      MessageEntry e = MakeEntry(static_cast<std::int32_t>(i + 1), 0, 1);
      e.ArchiveOption = before[i];
      e.ExpiryDate = dates_before[i];
      view.Insert(list.Append(std::move(e)));
    }
    ScriptedUser user;
    DialogScript script(res::kBulkMarkDialogId);
    script.Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kBulkAllDiscard)); });
    // The first choice is left untouched, so that case also proves that OK alone applies the
    // default.
    if (c.button != res::kBulkAllDiscard) script.Check(c.button);
    user.Expect(script.Press(kIdOk));
    EXPECT_TRUE(RunBulkMarkDialog(view, list, nullptr));
    for (std::size_t i = 0; i < view.size(); ++i) {
      EXPECT_EQ(view.MessageAt(i)->ArchiveOption, c.after[i]) << i;
      // Every message without a date gets one a week ahead; a date stays.
      EXPECT_EQ(view.MessageAt(i)->ExpiryDate, i == 3 ? set_before : week_ahead) << i;
    }
  }
}

TEST(BulkMarkTest, EscapeMarksNothing) {
  fw::testing::TestApplication();
  MessageList list;
  View view(list, SortKey::kNumber);
  // Has neither an option nor a date, so a mark or a date given by mistake would show.
  view.Insert(list.Append(MakeEntry(1, 0, 1)));
  ScriptedUser user;
  user.Expect(DialogScript(res::kBulkMarkDialogId).Key({fw::kKeyEscape}));
  EXPECT_FALSE(RunBulkMarkDialog(view, list, nullptr));
  EXPECT_EQ(view.MessageAt(0)->ArchiveOption, kArchiveNone);
  EXPECT_EQ(view.MessageAt(0)->ExpiryDate, 0u);
}

// ---- Add filter ----------------------------------------------------------------------

TEST(AddFilterTest, EachChoiceReachesFiltersQp) {
  fw::testing::TestApplication();
  MessageEntry message = MakeEntry(1, 0, 1);
  message.FromName = "SPAMMER";
  message.Subject = "Make money";
  const std::string long_selection(300, 'x');
  // The literals with hex escapes are split before the "e" because an escape takes in all hex
  // digits that follow, and "\x9F" would swallow it.
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> choose;
    int choice;
    std::string selection;
    TextOrigin origin;
    // The exact bytes expected in the saved file; empty when no filter is added. In code page 437
    // the UTF-8 pair C3 BC becomes 81 and C3 9F becomes E1.
    std::string file;
  } cases[] = {
      {"sender (checked at opening)", [](DialogScript& s) { s.Press(kIdOk); }, kAddSenderFilter, "",
       TextOrigin::kQwk, "from SPAMMER\r\n"},
      {"subject", [](DialogScript& s) { s.Check(res::kFilterSubject).Press(kIdOk); },
       kAddSubjectFilter, "", TextOrigin::kQwk, "subject Make money\r\n"},
      {"highlighted text, stored in code page 437",
       [](DialogScript& s) { s.Check(res::kFilterText).Press(kIdOk); }, kAddTextFilter,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       TextOrigin::kQwk,
       "text Gr\x81\xE1"
       "e\r\n"},
      {"highlighted text of a SOUP message stays UTF-8",
       [](DialogScript& s) { s.Check(res::kFilterText).Press(kIdOk); }, kAddTextFilter,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       TextOrigin::kSoup,
       "text Gr\xC3\xBC\xC3\x9F"
       "e\r\n"},
      {"a long selection is cut to 255",
       [](DialogScript& s) { s.Check(res::kFilterText).Press(kIdOk); }, kAddTextFilter,
       long_selection, TextOrigin::kQwk, "text " + std::string(255, 'x') + "\r\n"},
      {"highlighted text without a selection adds nothing",
       [](DialogScript& s) { s.Check(res::kFilterText).Press(kIdOk); }, kAddTextFilter, "",
       TextOrigin::kQwk, ""},
      {"Escape adds nothing",
       [](DialogScript& s) { s.Check(res::kFilterSubject).Key({fw::kKeyEscape}); }, kAddNoFilter,
       "sel", TextOrigin::kQwk, ""},
      {"Cancel adds nothing",
       [](DialogScript& s) { s.Check(res::kFilterSubject).Press(kIdCancel); }, kAddNoFilter, "sel",
       TextOrigin::kQwk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory and new lists for each case keep filters of earlier cases out of the file.
    TempDir dir;
    FilterLists filters;
    ScriptedUser user;
    DialogScript script(res::kAddFilterDialogId);
    script.Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kFilterSender)); });
    c.choose(script);
    user.Expect(script);
    const int choice = RunAddFilterDialog(nullptr);
    EXPECT_EQ(choice, c.choice);
    // Passes on the number the dialog returned, so the dialog and the function must agree on its
    // meaning.
    EXPECT_EQ(AddFilterFromMessage(filters, choice, message, c.selection, c.origin),
              !c.file.empty());
    EXPECT_TRUE(filters.Save(dir.path()).ok());
    const std::vector<unsigned char> bytes = testing::ReadAll(dir / "FILTERS.QP");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.file);
  }
}

// Needs no dialog: the second call meets the filter the first one added, returns false and leaves
// the count at 1.
TEST(AddFilterTest, TheSameFilterTwiceIsKeptOnce) {
  FilterLists filters;
  MessageEntry message = MakeEntry(1, 0, 1);
  message.Subject = "Hello";
  EXPECT_TRUE(AddFilterFromMessage(filters, kAddSubjectFilter, message, "", TextOrigin::kQwk));
  EXPECT_FALSE(AddFilterFromMessage(filters, kAddSubjectFilter, message, "", TextOrigin::kQwk));
  EXPECT_EQ(filters.Count(FilterKind::kSubject), 1u);
}

}  // namespace
}  // namespace qp
