/*
 * Runs the shell dialogs under scripted input and checks what each leaves in its return value, the
 * caller's request or record, and its own controls. For a modal dialog the DialogScript is handed
 * to a ScriptedUser before the Run function is called, because that call returns only once the
 * dialog has closed. The modeless dialogs are driven through their WindowRef instead, and Drain
 * lets a posted close take effect before ref.alive() is checked. The Select Conference tests add
 * messages to the shared boards and compare the views handed to the reader with the list positions
 * noted while adding.
 */
#include "ui/shell_dialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QScreen>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "framework/wait.h"
#include "resources/dialog_templates.h"
#include "testing/board_fixture.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::Message;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::AddBbs;

// Reads the texts in index order, so one comparison checks content, order and count together.
std::vector<std::string> Items(const Dialog& d, int id) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(id); ++i) items.push_back(d.ItemText(id, i));
  return items;
}

// Lets posted messages and deferred deletions run.
void Drain() {
  QCoreApplication::sendPostedEvents();
  // A second pass for work queued while the first one ran, so that callers can test ref.alive()
  // straight afterwards.
  QCoreApplication::sendPostedEvents();
}

// Boards 1 and 2 both have conferences 0 and 3 under different names, so a mix-up between boards
// shows in the item texts.
class ShellDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before any dialog is opened, since Qt needs an application object before the first
    // widget is constructed.
    fw::testing::TestApplication();
    AddBbs(registry_, 1, "MYBBS", {{0, "Main"}, {3, "Chat"}});
    AddBbs(registry_, 2, "OTHER", {{0, "Netmail"}, {3, "Sales"}});
    // Number 4 sits at list position 2, so a result worked out as position plus one would give 3
    // and fail.
    AddBbs(registry_, 4, "THIRD", {});
    config_ = ConfigRecord::Defaults();
  }

  // Numbers run from 1 across all boards, because each is the count before the append plus one.
  // The result of Append is what tests later pass to list_.At and expect in a view's positions.
  std::size_t Add(std::int32_t bbs, std::int32_t conference, std::string_view subject,
                  bool outgoing = false) {
    MessageEntry e = MakeEntry(static_cast<std::int32_t>(list_.Count() + 1), conference, bbs);
    e.Subject = subject;
    e.SetOutgoing(outgoing);
    return list_.Append(std::move(e));
  }

  Registry registry_;
  ConfigRecord config_;
  MessageList list_;
};

// ---- Select BBS ---------------------------------------------------------------

TEST_F(ShellDialogsTest, SelectBbsGivesTheChosenNumber) {
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> choose;
    std::optional<std::int32_t> result;
  } cases[] = {
      {"OK on the first", [](DialogScript& s) { s.Press(kIdOk); }, 1},
      {"OK on another", [](DialogScript& s) { s.Select(res::kBbsList, 2).Press(kIdOk); }, 4},
      {"double click", [](DialogScript& s) { s.Activate(res::kBbsList, 1); }, 2},
      {"Escape",
       [](DialogScript& s) {
         // Selects another board before rejecting, so the expected nullopt also shows that a
         // selection alone is not returned.
         s.Select(res::kBbsList, 1).Inspect([](Dialog& d) {
           static_cast<QDialog*>(d.widget())->reject();
         });
       },
       std::nullopt},
  };
  // Each board by its ID and its title: the name its control file gave (in
  // its code page), none, the SOUP source's.
  registry_.Write([](BbsTable& t) {
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // "be" of "ber" would become part of the escape. The list below must show this one byte as the
    // two UTF-8 bytes C3 BC.
    t.Find(1)->BoardName =
        "The Night Owl BBS \x81"
        "ber";
    t.Find(4)->Kind = kKindSoup;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    DialogScript script(res::kSelectBbsDialogId);
    // Added ahead of the case's own steps, so the first selection and the focus are seen before
    // the script changes them.
    script.Inspect([](Dialog& d) {
      EXPECT_EQ(Items(d, res::kBbsList),
                (std::vector<std::string>{"MYBBS  The Night Owl BBS \xC3\xBC"
                                          "ber",
                                          "OTHER", "THIRD  Usenet"}));
      EXPECT_EQ(d.SelectedItem(res::kBbsList), 0);
      EXPECT_EQ(d.FocusId(), res::kBbsList);
    });
    c.choose(script);
    user.Expect(script);
    EXPECT_EQ(RunSelectBbsDialog(registry_, nullptr), c.result);
  }
}

TEST_F(ShellDialogsTest, SelectBbsIsCentredAndOkOnAnEmptyListJustCloses) {
  // A local registry, because SetUp has already put three boards into registry_.
  Registry empty;
  ScriptedUser user;
  user.Expect(DialogScript(res::kSelectBbsDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.ItemCount(res::kBbsList), 0);
                    // The layer places it before its final layout: allow a few pixels.
                    const QWidget* w = d.widget();
                    // frameGeometry counts the title bar and borders, so it is the whole window
                    // that has to be centred, and on the full screen rather than the area left
                    // free by panels.
                    const QPoint centre = w->frameGeometry().center();
                    const QPoint screen_centre = w->screen()->geometry().center();
                    EXPECT_LE(std::abs(centre.x() - screen_centre.x()), 3) << centre.x();
                    EXPECT_LE(std::abs(centre.y() - screen_centre.y()), 3) << centre.y();
                  })
                  .Press(kIdOk));
  EXPECT_EQ(RunSelectBbsDialog(empty, nullptr), std::nullopt);
}

// ---- Search ------------------------------------------------------------------------

TEST_F(ShellDialogsTest, SearchOkFillsQueryAndFields) {
  struct Case {
    std::vector<int> checked;
    // The sum of the checked boxes' bits: sender and text give 1 + 8 = 9, all four give 1 + 2 + 4
    // + 8 = 15.
    std::uint8_t fields;
  } cases[] = {
      {{}, 0},  // searches nothing
      {{res::kSearchSender}, 1},
      {{res::kSearchRecipient}, 2},
      {{res::kSearchSubjectBox}, 4},
      {{res::kSearchTextBox}, 8},
      {{res::kSearchSender, res::kSearchTextBox}, 9},
      {{res::kSearchSender, res::kSearchRecipient, res::kSearchSubjectBox, res::kSearchTextBox},
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fields));
    // A new request for each case: OK writes the fields back, and a reused request would open the
    // next dialog with those boxes already checked.
    SearchRequest request;
    ScriptedUser user;
    DialogScript script(res::kSearchDialogId);
    script.Inspect([](Dialog& d) {
      EXPECT_EQ(d.FocusId(), res::kSearchEntry);
      // The entry accepts more than the query keeps; the cut to 128 bytes comes with OK, as the
      // next test shows.
      EXPECT_EQ(d.TextLimit(res::kSearchEntry), 256);
    });
    script.SetText(res::kSearchEntry, "modem;fax");
    for (int id : c.checked) script.Check(id);
    user.Expect(script.Press(kIdOk));
    // Holds for the case with no box checked too: the result depends on the query alone, not on
    // the fields.
    EXPECT_TRUE(RunSearchDialog(request, nullptr));
    EXPECT_EQ(request.query.Str(), "modem;fax");
    EXPECT_EQ(request.fields, c.fields);
  }
}

TEST_F(ShellDialogsTest, SearchCutsTheQueryAndEmptyOrCancelStartsNothing) {
  {
    SearchRequest request;
    ScriptedUser user;
    // 200 characters fit the entry's limit of 256, so the loss of the last 72 has to come from OK
    // storing the query.
    user.Expect(DialogScript(res::kSearchDialogId)
                    .SetText(res::kSearchEntry, std::string(200, 'q'))
                    .Press(kIdOk));
    EXPECT_TRUE(RunSearchDialog(request, nullptr));
    EXPECT_EQ(request.query.Str(), std::string(128, 'q'));
  }
  {
    SearchRequest request;
    ScriptedUser user;
    user.Expect(DialogScript(res::kSearchDialogId).Check(res::kSearchTextBox).Press(kIdOk));
    // A checked box without a query starts no search, even though OK was pressed.
    EXPECT_FALSE(RunSearchDialog(request, nullptr));
    EXPECT_TRUE(request.query.empty());
  }
  {
    SearchRequest request;
    request.query = "old";
    // 3 is 1 + 2, so sender and recipient open checked and the text box does not.
    request.fields = 3;
    ScriptedUser user;
    user.Expect(DialogScript(res::kSearchDialogId)
                    .Inspect([](Dialog& d) {
                      EXPECT_EQ(d.Text(res::kSearchEntry), "old");
                      EXPECT_TRUE(d.IsChecked(res::kSearchSender));
                      EXPECT_TRUE(d.IsChecked(res::kSearchRecipient));
                      EXPECT_FALSE(d.IsChecked(res::kSearchTextBox));
                    })
                    .SetText(res::kSearchEntry, "new")
                    .Check(res::kSearchTextBox)
                    .Press(kIdCancel));
    EXPECT_FALSE(RunSearchDialog(request, nullptr));
    // Both the query and a box were changed in the dialog, so the old values here show that Cancel
    // wrote neither back.
    EXPECT_EQ(request.query.Str(), "old");
    EXPECT_EQ(request.fields, 3);
  }
}

// ---- Select Conference ---------------------------------------------------------

class SelectConferenceTest : public ShellDialogsTest {
 protected:
  // Adds four incoming and four outgoing messages on top of the base boards. Subjects go in out of
  // order ("b main" before "a main", "y mine" before "x mine"), so a sorted view differs from list
  // order.
  void SetUp() override {
    ShellDialogsTest::SetUp();
    Add(1, 0, "b main");
    Add(1, 0, "a main");
    chat_ = Add(1, 3, "chat");
    Add(2, 3, "sales");
    out_[0] = Add(1, 3, "y mine", true);
    out_[1] = Add(2, 3, "x theirs", true);
    out_[2] = Add(2, 0, "netmail", true);
    out_[3] = Add(1, 3, "x mine", true);
  }

  // Builds the record as the caller of the dialog would: the conference list is filled for `bbs`,
  // where 0 means every BBS, and the view stays null until a conference is chosen.
  ViewRecord Record(ViewKind kind, std::int32_t bbs) {
    ViewRecord record;
    record.context.kind = kind;
    record.context.conferences = BuildConferenceList(kind, list_, registry_, config_, bbs);
    return record;
  }

  // The result refers to the fixture's own members and captures `this`, so it must not outlive the
  // test.
  SelectConferenceServices Services() {
    return SelectConferenceServices{
        list_, registry_, config_, [this](ViewRecord& r) {
          // The wait pointer belongs to building the view and has to be gone by the time the
          // reader opens.
          EXPECT_FALSE(fw::WaitPointer::Active());
          // Copies the values out, because the next choice in the same dialog overwrites the
          // record. A null view is noted as an empty list instead of being dereferenced.
          opened_.push_back({r.context.selected, r.position,
                             r.view ? r.view->positions() : std::vector<std::size_t>{}});
        }};
  }

  // What the record held at one call of open_reader. The defaulted comparison lets a whole
  // sequence of calls be checked with one EXPECT_EQ.
  struct Opened {
    std::size_t selected;
    std::size_t position;
    std::vector<std::size_t> view;
    friend bool operator==(const Opened&, const Opened&) = default;
  };
  std::vector<Opened> opened_;
  std::size_t chat_ = 0;
  std::size_t out_[4] = {};
};

TEST_F(SelectConferenceTest, OkOpensTheReaderAndTheDialogStaysOpen) {
  ViewRecord record = Record(ViewKind::kRecent, 1);
  const SelectConferenceServices services = Services();
  ScriptedUser user;
  user.Expect(DialogScript(res::kSelectConferenceDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d, res::kConferenceList),
                              (std::vector<std::string>{"0  Main", "3  Chat"}));
                    EXPECT_EQ(d.SelectedItem(res::kConferenceList), 0);
                    EXPECT_EQ(d.FocusId(), res::kConferenceList);
                  })
                  .Select(res::kConferenceList, 1)
                  .Press(kIdOk)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Activate(res::kConferenceList, 0)
                  .Press(kIdCancel));
  EXPECT_EQ(RunSelectConferenceDialog(record, services, nullptr), kIdCancel);

  const View main_view = BuildConferenceView(ViewKind::kRecent, list_, registry_, config_, 0, 1);
  // Without this check two empty views would compare equal below and prove nothing; the two "main"
  // messages must be there.
  ASSERT_EQ(main_view.size(), 2u);
  EXPECT_EQ(opened_, (std::vector<Opened>{{1, 0, {chat_}}, {0, 0, main_view.positions()}}));
  // The last choice, item 0, stays in the record although the dialog was closed with Cancel.
  EXPECT_EQ(record.context.selected, 0u);
  ASSERT_NE(record.view, nullptr);
  EXPECT_EQ(record.view->positions(), main_view.positions());
}

TEST_F(SelectConferenceTest, EnterOnTheListOpensTheChosenConferenceOnce) {
  // The bug: Enter on the list both activated the item and pressed OK, so the view
  // was built and the reader opened twice.
  ViewRecord record = Record(ViewKind::kRecent, 1);
  const SelectConferenceServices services = Services();
  ScriptedUser user;
  user.Expect(DialogScript(res::kSelectConferenceDialogId)
                  .Select(res::kConferenceList, 1)
                  .Key(fw::KeyPress{fw::kKeyEnter})
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Press(kIdCancel));
  EXPECT_EQ(RunSelectConferenceDialog(record, services, nullptr), kIdCancel);
  // Comparing the whole vector also fails on a second call, not just on a wrong one.
  EXPECT_EQ(opened_, (std::vector<Opened>{{1, 0, {chat_}}}));
}

TEST_F(SelectConferenceTest, OkOnAnEmptyListDoesNothing) {
  ViewRecord record = Record(ViewKind::kArchived, 1);
  // SetUp archives nothing, so the list is empty; if it were not, OK would rightly open a
  // conference.
  ASSERT_TRUE(record.context.conferences.numbers.empty());
  const SelectConferenceServices services = Services();
  ScriptedUser user;
  user.Expect(DialogScript(res::kSelectConferenceDialogId)
                  .Press(kIdOk)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Press(kIdCancel));
  EXPECT_EQ(RunSelectConferenceDialog(record, services, nullptr), kIdCancel);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(record.view, nullptr);
}

TEST_F(SelectConferenceTest, AConferenceEmptiedMeanwhileGetsTheNoticeInstead) {
  // Reading a conference and processing it at its end empties it; choosing it
  // again must not open the reader on nothing.
  ViewRecord record = Record(ViewKind::kRecent, 1);
  const SelectConferenceServices services = Services();
  ScriptedUser user;
  // The message is archived only once the dialog is up, after Record has built the list, so
  // conference 3 is still offered. That message is the only incoming one in conference 3 of BBS 1,
  // which leaves its view empty.
  user.Expect(DialogScript(res::kSelectConferenceDialogId)
                  .Inspect([&](Dialog&) { list_.At(chat_)->SetArchived(true); })
                  .Select(res::kConferenceList, 1)
                  .Press(kIdOk)
                  .Press(kIdCancel));
  RunSelectConferenceDialog(record, services, nullptr);
  EXPECT_TRUE(opened_.empty());
  // Item 1 was chosen, but the empty view leaves the previous selection in place.
  EXPECT_EQ(record.context.selected, 0u);
  // Stops the test here if no box was shown, since the next lines index the first one.
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(user.boxes()[0].caption, "Recent");
  EXPECT_EQ(user.boxes()[0].text, "No recent messages.");
}

TEST_F(SelectConferenceTest, AListOfEveryBbsNamesEachAndViewsThemAll) {
  // Conference 0 exists on both boards, but only OTHER has an outgoing message in it, so its item
  // names OTHER alone.
  ViewRecord record = Record(ViewKind::kOutgoing, 0);
  ASSERT_EQ(record.context.conferences.numbers, (std::vector<std::int32_t>{0, 3}));
  const SelectConferenceServices services = Services();
  ScriptedUser user;
  user.Expect(DialogScript(res::kSelectConferenceDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d, res::kConferenceList),
                              (std::vector<std::string>{"0  Netmail (OTHER)",
                                                        "3  Chat (MYBBS), Sales (OTHER)"}));
                  })
                  .Activate(res::kConferenceList, 1)
                  .Press(kIdCancel));
  RunSelectConferenceDialog(record, services, nullptr);
  // Sorted by subject: "x mine" and "x theirs" before "y mine".
  EXPECT_EQ(opened_, (std::vector<Opened>{{1, 0, {out_[3], out_[1], out_[0]}}}));
}

TEST_F(SelectConferenceTest, ContextViewOfOneBbsAndOfEvery) {
  ViewContext context;
  context.kind = ViewKind::kOutgoing;
  context.conferences = BuildConferenceList(ViewKind::kOutgoing, list_, registry_, config_, 2);
  context.selected = 1;  // conference 3
  // Conference 3 of BBS 1 has outgoing messages as well; a list built for BBS 2 must leave them
  // out.
  EXPECT_EQ(BuildContextView(context, list_, registry_, config_).positions(),
            (std::vector<std::size_t>{out_[1]}));
  // The list holds conferences 0 and 3 at positions 0 and 1, so 2 is the first position past it.
  context.selected = 2;  // past the end
  EXPECT_TRUE(BuildContextView(context, list_, registry_, config_).empty());
  context.conferences = BuildConferenceList(ViewKind::kOutgoing, list_, registry_, config_, 0);
  // Back in range, since the new list also has just two entries.
  context.selected = 0;
  EXPECT_EQ(BuildContextView(context, list_, registry_, config_).positions(),
            (std::vector<std::size_t>{out_[2]}));
}

// Needs no fixture: the notice depends on the kind alone. The fields are string_views, so
// comparing them with the literals compares text, not pointers.
TEST(EmptyViewNoticeTest, TextsOfEachKind) {
  struct Case {
    ViewKind kind;
    const char* caption;
    const char* text;
  } cases[] = {
      {ViewKind::kRecent, "Recent", "No recent messages."},
      {ViewKind::kPersonal, "Personal", "No personal messages."},
      {ViewKind::kOutgoing, "Outgoing", "No outgoing messages."},
      {ViewKind::kChronicle, "Chronicle", "No messages."},
      {ViewKind::kArchived, "Archived", "No archived messages."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmptyViewNotice(c.kind).caption, c.caption);
    EXPECT_EQ(EmptyViewNotice(c.kind).text, c.text);
  }
}

// ---- Progress and Statistics ----------------------------------------------------

TEST_F(ShellDialogsTest, ProgressTakesPercentageAndTextAndClosesOnOne) {
  Dialog* d = OpenProgressDialog(nullptr);
  ASSERT_NE(d, nullptr);
  // Taken while the dialog is open: once a close has been drained, `d` must not be used, while the
  // ref can still be asked whether the dialog is alive.
  const fw::WindowRef ref = d->ref();
  EXPECT_EQ(d->template_id(), res::kProgressDialogId);

  struct Case {
    int sent;
    int bar;
    const char* text;
  } cases[] = {
      {40, 40, "40%"}, {0, 0, "0%"}, {100, 100, "100%"}, {130, 100, "100%"}, {-5, 0, "0%"}};
  for (const Case& c : cases) {
    // The controls are read right after Send, so the command must have been handled by the time it
    // returns. Out of range values are clamped: 130 shows as 100 and -5 as 0.
    ref.Send(Message::Command(kSetPercentCommand, c.sent));
    EXPECT_EQ(d->BarPercent(res::kProgressBar), c.bar) << c.sent;
    EXPECT_EQ(d->Text(res::kProgressPercentText), c.text) << c.sent;
  }
  ref.Send(Message::Command(kSetProgressTextCommand, std::string("Searching message base....")));
  EXPECT_EQ(d->Text(res::kProgressCaption), "Searching message base....");

  static_cast<QDialog*>(d->widget())->reject();  // Escape: the work decides, not the user
  // Gives a close that was merely queued the chance to happen, so that the check for a living
  // dialog means something.
  Drain();
  ASSERT_TRUE(ref.alive());
  EXPECT_FALSE(d->dismissed());

  // Post only queues the command; the dialog goes during the Drain that follows.
  ASSERT_TRUE(ref.Post(Message::Command(kIdOk)));
  Drain();
  EXPECT_FALSE(ref.alive());
}

// A worker reports while the GUI thread waits for it without blocking.
class ProgressDialogThreaded : public ShellDialogsTest {};

TEST_F(ProgressDialogThreaded, WorkerSendsTextAndPercentages) {
  Dialog* d = OpenProgressDialog(nullptr);
  const fw::WindowRef ref = d->ref();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ref.Send(Message::Command(kSetProgressTextCommand, std::string("Importing MYBBS.QWK")));
    // Sends 0, 20, 40 and 60, so 60 is the value left on the bar.
    for (int p = 0; p <= 60; p += 20) ref.Send(Message::Command(kSetPercentCommand, p));
    done = true;
  });
  // Has to come before join, which blocks this thread: the dialog's messages are handled here, and
  // a worker waiting for one to be handled would never finish.
  fw::WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(d->Text(res::kProgressCaption), "Importing MYBBS.QWK");
  EXPECT_EQ(d->BarPercent(res::kProgressBar), 60);
  EXPECT_EQ(d->Text(res::kProgressPercentText), "60%");
  ref.Post(Message::Command(kIdOk));
  Drain();
  EXPECT_FALSE(ref.alive());
}

TEST_F(ShellDialogsTest, StatisticsShowsCountersAndClosesOnlyWhenOkIsOn) {
  // In the order of the values in the Statistics initialisers below, so shown() can be compared
  // with them one for one.
  const int ids[] = {res::kStatTotal,    res::kStatMissing,   res::kStatRecovered, res::kStatRecent,
                     res::kStatArchived, res::kStatChronicle, res::kStatOutgoing};
  auto shown = [&](const Dialog& d) {
    std::vector<std::string> values;
    for (int id : ids) values.push_back(d.Text(id));
    return values;
  };

  // Seven different numbers, so two swapped counters cannot go unnoticed.
  Dialog* d = OpenStatisticsDialog(nullptr, Statistics{10, 1, 2, 3, 4, 5, 6});
  const fw::WindowRef ref = d->ref();
  EXPECT_EQ(shown(*d), (std::vector<std::string>{"10", "1", "2", "3", "4", "5", "6"}));

  ref.Send(Message::Command(kDisableOkCommand));
  EXPECT_FALSE(d->IsEnabled(kIdOk));
  EXPECT_FALSE(d->Click(kIdOk));
  // With OK off, neither the click above nor this reject may close the dialog.
  static_cast<QDialog*>(d->widget())->reject();
  Drain();
  ASSERT_TRUE(ref.alive());

  // The same command number carries an int for Progress and a Statistics here. Counters go on
  // updating while OK is off.
  ref.Send(Message::Command(kSetPercentCommand, Statistics{700, 0, 12, 500, 150, 30, 8}));
  EXPECT_EQ(shown(*d), (std::vector<std::string>{"700", "0", "12", "500", "150", "30", "8"}));

  ref.Send(Message::Command(kEnableOkCommand));
  EXPECT_TRUE(d->IsEnabled(kIdOk));
  EXPECT_TRUE(d->Click(kIdOk));
  Drain();
  EXPECT_FALSE(ref.alive());

  // Command 1 from the main window closes it at any time.
  Dialog* again = OpenStatisticsDialog(nullptr);
  const fw::WindowRef again_ref = again->ref();
  // Opened without counters, so the default Statistics argument is what shows.
  EXPECT_EQ(again->Text(res::kStatTotal), "0");
  again_ref.Send(Message::Command(kDisableOkCommand));
  // Sent as a command rather than a click, so the disabled button does not hold it back.
  again_ref.Post(Message::Command(kIdOk));
  Drain();
  EXPECT_FALSE(again_ref.alive());
}

}  // namespace
}  // namespace qp
