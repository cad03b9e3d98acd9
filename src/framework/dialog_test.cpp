/*
 * Runs one test dialog with real widgets and checks what its procedure was told and what it handed
 * back. In the modal tests a ScriptedUser is given its scripts first, because RunDialog returns
 * only when the dialog has closed; TestProc fills the controls in Init, records notifications and
 * commands, and copies the controls into an Answer on OK. The modeless tests use OpenDialog and
 * have to deliver posted events themselves before a dismissed dialog and its procedure are gone.
 * Further tests expect failures on purpose, to check the messages for scripts, control ids and
 * templates that are wrong.
 */
#include "framework/dialog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <atomic>
#include <chrono>
#include <thread>

#include "framework/scripted_user.h"
#include "framework/text_list.h"
#include "framework/wait.h"

namespace qp::fw {
namespace {

using testing::DialogScript;
using testing::ScriptedUser;

// Ids of the test dialog.
constexpr int kTestDialog = 9000;
// Used by the template, the procedures and the scripts alike. kState is a plain text, so it is
// changed by the program and not by a script step.
constexpr int kEntry = 101, kFirst = 111, kSecond = 112, kCheck = 113, kList = 120, kDrop = 121,
              kCombo = 122, kEdit = 130, kSpin = 140, kAdd = 150, kState = 160;
constexpr int kSetState = 5015;  // a command a worker sends with a text

// At namespace scope, because the template keeps only a span over these texts.
constexpr std::string_view kSizes[] = {"8", "10", "12"};
// The tests rely on the limits here: 8 characters in the entry, 5 in the combo box, 20 in the
// multi-line edit. The group box frames the three controls after it, so the two radio buttons are
// one exclusive group with the check box beside them.
constexpr Control kControls[] = {
    {.kind = ControlKind::kStatic, .text = "Search ~text:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = kEntry, .limit = 8},
    {.kind = ControlKind::kGroupBox, .text = "Options", .members = 3},
    {.kind = ControlKind::kRadio, .id = kFirst, .text = "~First"},
    {.kind = ControlKind::kRadio, .id = kSecond, .text = "~Second"},
    {.kind = ControlKind::kCheckBox, .id = kCheck, .text = "~Check"},
    {.kind = ControlKind::kListBox, .id = kList},
    {.kind = ControlKind::kPushButton, .id = kAdd, .text = "~Add", .style = kSameRow},
    {.kind = ControlKind::kDropDown, .id = kDrop},
    {.kind = ControlKind::kComboBox, .id = kCombo, .limit = 5},
    {.kind = ControlKind::kMultiLine, .id = kEdit, .limit = 20},
    {.kind = ControlKind::kSpin, .id = kSpin, .values = kSizes},
    {.kind = ControlKind::kStatic, .id = kState, .text = "idle"},
    {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault},
    {.kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel},
};
constexpr DialogTemplate kTemplate{.id = kTestDialog, .title = "Test", .controls = kControls};

// What the dialog hands back on OK.
struct Answer {
  // Only Command with kIdOk overwrites this, so a test that still finds "untouched" knows that OK
  // never ran.
  std::string text = "untouched";
  int radio = kNoId;
  bool checked = false;
  int selected = kNoItem;
  std::string selected_text;
};

// The procedure behind most of the tests. It records what reaches it in the order it arrives, and
// hands results back through the Answer, which must outlive it.
class TestProc : public DialogProc {
 public:
  explicit TestProc(Answer& answer) : answer_(answer) {}
  // Tells a test that the object itself is gone, which is later than, and different from, the
  // Destroy call. The flag pointed to must outlive the procedure.
  ~TestProc() override {
    if (deleted != nullptr) *deleted = true;
  }
  void Init(Dialog& d) override {
    TextList items(3);
    for (const char* name : {"ALPHA", "BETA", "GAMMA", "DELTA"}) items.Add(name);  // DELTA: full
    items.Fill(d, kList);
    d.AddItem(kDrop, "one");
    d.AddItem(kDrop, "two");
    // Starts with one radio button checked, so that checking the other one shows whether the group
    // is exclusive.
    d.SetChecked(kFirst);
    d.SetText(kEntry, "start");
    d.SetFocus(kEntry);
  }
  // True means handled, and the dialog stays open. False leaves the command to the dialog, which
  // closes on OK and Cancel. The id is recorded before anything else, so Cancel shows up too
  // although no branch here handles it.
  bool Command(Dialog& d, int id, std::any& payload) override {
    commands.push_back(id);
    if (id == kAdd) {
      d.AddItem(kList, d.Text(kEntry));
      return true;
    }
    if (id == kSetState) {
      // any_cast throws unless the payload holds exactly a std::string, so a sender must wrap a
      // literal first.
      d.SetText(kState, std::any_cast<std::string>(payload));
      return true;
    }
    if (id == kIdOk) {
      answer_.text = d.Text(kEntry);
      // The id of the checked button, or kNoId when neither is checked.
      answer_.radio = d.CheckedOf({kFirst, kSecond});
      answer_.checked = d.IsChecked(kCheck);
      // An index counted from 0, or kNoItem when OK is pressed with nothing selected.
      answer_.selected = d.SelectedItem(kList);
      answer_.selected_text = d.ItemText(kList, answer_.selected);
    }
    return false;
  }
  void Control(Dialog&, int id, Notify what) override { notes.emplace_back(id, what); }
  void Destroy(Dialog&) override { destroyed = true; }

  std::vector<int> commands;
  std::vector<std::pair<int, Notify>> notes;
  bool destroyed = false;
  bool* deleted = nullptr;  // set when the procedure itself goes

 private:
  Answer& answer_;
};

class DialogTest : public ::testing::Test {
 protected:
  // Only makes sure that the application object exists. The tests open their own dialogs, as the
  // ScriptedUser has to be there before them.
  void SetUp() override { testing::TestApplication(); }
};

TEST_F(DialogTest, OkHandsBackWhatTheUserDid) {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  // Has to be queued before RunDialog, which doesn't return until the script's last step has
  // closed the dialog.
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.Text(kEntry), "start");
                    EXPECT_EQ(d.FocusId(), kEntry);
                    EXPECT_EQ(d.ItemCount(kList), 3);  // the fourth did not fit the TextList
                  })
                  .SetText(kEntry, "QuillPost rules")  // cut to the limit of 8
                  .Check(kSecond)
                  .Check(kCheck)
                  .Select(kList, 2)
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  // The script typed 15 characters, and the limit of 8 kept the first eight.
  EXPECT_EQ(answer.text, "QuillPos");
  EXPECT_EQ(answer.radio, kSecond);  // and kFirst went off: one exclusive group
  EXPECT_TRUE(answer.checked);
  EXPECT_EQ(answer.selected, 2);
  // Init left ALPHA, BETA and GAMMA in the list, so index 2 is the last of them.
  EXPECT_EQ(answer.selected_text, "GAMMA");
  EXPECT_TRUE(proc.destroyed);
  EXPECT_EQ(user.dialogs_run(), (std::vector<int>{kTestDialog}));
}

TEST_F(DialogTest, CancelAndEscapeCloseWithoutOk) {
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> close;
  };
  const Case cases[] = {
      {"Cancel button", [](DialogScript& s) { s.Press(kIdCancel); }},
      {"Escape",
       [](DialogScript& s) {
         // QDialog turns Escape into reject(), so calling it takes the same way out as the key.
         s.Inspect([](Dialog& d) { static_cast<QDialog*>(d.widget())->reject(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    Answer answer;
    TestProc proc(answer);
    DialogScript script(kTestDialog);
    // Text is typed before closing, so that an answer copied on Cancel would differ from
    // "untouched".
    script.SetText(kEntry, "typed");
    c.close(script);
    user.Expect(script);
    EXPECT_EQ(RunDialog(kTemplate, proc), kIdCancel);
    EXPECT_EQ(answer.text, "untouched");
    // Both ways of closing reach Command as kIdCancel, and just once.
    EXPECT_EQ(proc.commands, (std::vector<int>{kIdCancel}));
  }
}

TEST_F(DialogTest, HandledButtonKeepsTheDialogOpen) {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  user.Expect(DialogScript(kTestDialog)
                  .SetText(kEntry, "EPSILON")
                  .Press(kAdd)
                  .Inspect([](Dialog& d) {
                    EXPECT_FALSE(d.dismissed());
                    ASSERT_EQ(d.ItemCount(kList), 4);
                    EXPECT_EQ(d.ItemText(kList, 3), "EPSILON");
                  })
                  .Activate(kList, 3)
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  // EPSILON was added as item 3. Activating it also selected it, which is why OK finds it;
  // TestProc does nothing on the activation itself, so the dialog was still open for OK.
  EXPECT_EQ(answer.selected_text, "EPSILON");
  EXPECT_EQ(proc.commands, (std::vector<int>{kAdd, kIdOk}));
}

// Opens a second modal dialog from a button, as configuration dialogs do.
class OpenerProc : public DialogProc {
 public:
  // Runs the inner dialog to its end inside the outer one's command. Other ids return false, so OK
  // closes the outer dialog.
  bool Command(Dialog& d, int id, std::any&) override {
    if (id != kAdd) return false;
    Answer inner_answer;
    TestProc inner(inner_answer);
    // The outer window is passed as the owner of the inner dialog.
    inner_result = RunDialog(kTemplate, inner, d.widget());
    inner_text = inner_answer.text;
    return true;
  }
  int inner_result = 0;
  std::string inner_text;
};

TEST_F(DialogTest, DialogOpenedFromADialogTakesTheNextScript) {
  ScriptedUser user;
  OpenerProc outer;
  // Scripts are taken in the order in which dialogs open. The second one is used while the first
  // is still in the middle of its Press(kAdd) step.
  user.Expect(DialogScript(kTestDialog).Press(kAdd).Press(kIdOk))
      .Expect(DialogScript(kTestDialog).SetText(kEntry, "inner").Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, outer), kIdOk);
  EXPECT_EQ(outer.inner_result, kIdOk);
  EXPECT_EQ(outer.inner_text, "inner");
  EXPECT_EQ(user.dialogs_run(), (std::vector<int>{kTestDialog, kTestDialog}));
}

TEST_F(DialogTest, NotificationsFollowTheUserNotInit) {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([&](Dialog&) { EXPECT_TRUE(proc.notes.empty()); })
                  .SetText(kEntry, "x")
                  .Check(kCheck)
                  .Select(kList, 1)
                  .Activate(kList, 0)
                  .Press(kIdOk));
  RunDialog(kTemplate, proc);
  // Activating row 0 moves the selection there from row 1, so it yields kSelected and then kEnter.
  // Pressing OK adds nothing here, because a push button arrives as a command.
  const std::vector<std::pair<int, Notify>> expected = {{kEntry, Notify::kChanged},
                                                        {kCheck, Notify::kClicked},
                                                        {kList, Notify::kSelected},
                                                        {kList, Notify::kSelected},
                                                        {kList, Notify::kEnter}};
  EXPECT_EQ(proc.notes, expected);
}

TEST_F(DialogTest, ControlHelpersByIdOnAModelessDialog) {
  Answer answer;
  auto owned = std::make_unique<TestProc>(answer);
  bool proc_deleted = false;
  // Set before the procedure is moved into the dialog, as `owned` is empty afterwards.
  owned->deleted = &proc_deleted;
  Dialog* d = OpenDialog(kTemplate, std::move(owned));
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->modal());

  // Text limits: typed and set texts are cut; a limit set later cuts what is there.
  d->SetText(kCombo, "abcdefgh");
  EXPECT_EQ(d->Text(kCombo), "abcde");
  d->SetText(kEdit, std::string(30, 'm'));
  EXPECT_EQ(d->Text(kEdit), std::string(20, 'm'));
  // A limit of 0 means none, so the 300 characters set next all stay in the field.
  d->SetTextLimit(kEntry, 0);
  d->SetText(kEntry, std::string(300, 'e'));
  EXPECT_EQ(d->Text(kEntry).size(), 255u);  // read through Text: at most 255 characters
  EXPECT_EQ(d->FullText(kEntry).size(), 300u);
  // Lowering the limit shortens the text already there. The remaining "eeee" is what OK hands back
  // at the end of this test.
  d->SetTextLimit(kEntry, 4);
  EXPECT_EQ(d->FullText(kEntry), "eeee");
  EXPECT_EQ(d->TextLimit(kEntry), 4);

  // Lists: insert, delete, handles, selection, the drop-down's text.
  d->InsertItem(kList, 0, "FIRST");
  // The list is FIRST, ALPHA, BETA, GAMMA at this point, so index 2 is BETA. Afterwards ALPHA is
  // at 1 and GAMMA at 2.
  d->DeleteItem(kList, 2);  // BETA
  d->SetItemHandle(kList, 1, 4711);
  EXPECT_EQ(d->ItemCount(kList), 3);
  EXPECT_EQ(d->ItemText(kList, 1), "ALPHA");
  EXPECT_EQ(d->ItemHandle(kList, 1), 4711);
  // An item whose handle was never set reads as 0.
  EXPECT_EQ(d->ItemHandle(kList, 0), 0);
  EXPECT_EQ(d->SelectedItem(kList), kNoItem);
  d->SelectItem(kList, 2);
  // For a list box, Text gives the text of the selected item.
  EXPECT_EQ(d->Text(kList), "GAMMA");
  d->SelectItem(kList, kNoItem);
  EXPECT_EQ(d->SelectedItem(kList), kNoItem);
  // Setting the text of a drop-down selects the item with that text.
  d->SetText(kDrop, "two");
  EXPECT_EQ(d->SelectedItem(kDrop), 1);
  // Appends to the three items left above: 3 + 2 = 5, with "Y" at index 4.
  d->AddItems(kList, {"X", "Y"});
  EXPECT_EQ(d->ItemCount(kList), 5);
  EXPECT_EQ(d->ItemText(kList, 4), "Y");
  d->AddItems(kDrop, {"three"});
  EXPECT_EQ(d->ItemText(kDrop, 2), "three");
  d->ClearItems(kList);
  EXPECT_EQ(d->ItemCount(kList), 0);

  // Spin button over its values.
  EXPECT_EQ(d->Text(kSpin), "8");
  d->SetSpinIndex(kSpin, 2);
  EXPECT_EQ(d->Text(kSpin), "12");
  // A spin button is set by value as well as by index: "10" is the second of the three sizes,
  // hence index 1.
  d->SetText(kSpin, "10");
  EXPECT_EQ(d->SpinIndex(kSpin), 1);
  d->SetSpinValues(kSpin, {"small", "large"});
  d->SetSpinIndex(kSpin, 1);
  EXPECT_EQ(d->Text(kSpin), "large");

  // Enable, show, button texts keep their mnemonic marker; unknown ids read as empty.
  d->Enable(kAdd, false);
  d->Show(kCheck, false);
  EXPECT_FALSE(d->IsEnabled(kAdd));
  // Click reports whether the button could be pressed, and a disabled one could not.
  EXPECT_FALSE(d->Click(kAdd));
  EXPECT_FALSE(d->IsShown(kCheck));
  EXPECT_TRUE(d->IsShown(kSecond));
  EXPECT_EQ(d->Text(kFirst), "~First");
  EXPECT_FALSE(d->Has(4242));
  EXPECT_EQ(d->Text(4242), "");

  // A modeless dialog goes when dismissed, and its procedure with it.
  WindowRef ref = d->ref();
  // Post only queues the command. The first sendPostedEvents below delivers it, and OK then
  // dismisses the dialog; the second one carries out the deletion which that dismissal queued.
  ASSERT_TRUE(ref.Post(Message::Command(kIdOk)));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();  // the deferred deletion
  EXPECT_FALSE(ref.alive());
  EXPECT_EQ(answer.text, "eeee");  // OK ran on the way out
  EXPECT_TRUE(proc_deleted);
}

TEST_F(DialogTest, ANoteGoesByItselfUnlessItsTextWasSetAgain) {
  Answer answer;
  Dialog* d = OpenDialog(kTemplate, std::make_unique<TestProc>(answer));
  using std::chrono::milliseconds;
  // Shows the text at once and empties the control when the time is up. The clearing needs the
  // event loop, which AwaitGui runs.
  d->SetTextFor(kState, "Quoted 3 lines", milliseconds(1));
  EXPECT_EQ(d->Text(kState), "Quoted 3 lines");  // there at once
  EXPECT_TRUE(testing::AwaitGui([&] { return d->Text(kState).empty(); }));

  // A text set after the note stays: the note's time takes only the note away.
  d->SetTextFor(kState, "first note", milliseconds(1));
  d->SetText(kState, "busy");
  // Serves as a clock: when this later note has gone, the time of "first note" has passed as well,
  // so finding "busy" below means that the earlier timer left it alone.
  d->SetTextFor(kEntry, "later", milliseconds(20));
  ASSERT_TRUE(testing::AwaitGui([&] { return d->Text(kEntry).empty(); }));
  EXPECT_EQ(d->Text(kState), "busy");
  // A second note replaces the first, and its own time counts.
  d->SetTextFor(kState, "one", milliseconds(1));
  // Ten minutes is far beyond the length of the test, so only a leftover timer from "one" could
  // clear this text.
  d->SetTextFor(kState, "two", std::chrono::minutes(10));
  d->SetTextFor(kEntry, "marker", milliseconds(5));  // comes after "one"'s time
  ASSERT_TRUE(testing::AwaitGui([&] { return d->Text(kEntry).empty(); }));
  EXPECT_EQ(d->Text(kState), "two");
  d->Dismiss(kIdCancel);  // the window takes the pending note's timer with it
  QCoreApplication::sendPostedEvents();
}

TEST_F(DialogTest, WorkerSendsToAModelessDialogWhileAModalOneRuns) {
  // The Progress situation: a worker reports to a modeless dialog with Send while the
  // GUI thread sits in a modal dialog's loop.
  Answer progress_answer;
  // Nothing keeps a pointer to this procedure after the move, so its work is checked through the
  // dialog's own text.
  auto progress_proc = std::make_unique<TestProc>(progress_answer);
  Dialog* progress = OpenDialog(kTemplate, std::move(progress_proc));
  WindowRef progress_ref = progress->ref();

  // Atomic, because the worker writes it while the GUI thread polls it. `sent` needs no such care:
  // it is read only after join().
  std::atomic<bool> worker_done{false};
  std::optional<std::any> sent;
  std::thread worker;
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([&](Dialog&) {
                    // Started from a script step, so the modal dialog's loop is already running
                    // when the message is sent.
                    worker = std::thread([&] {
                      sent =
                          progress_ref.Send(Message::Command(kSetState, std::string("50% done")));
                      worker_done = true;
                    });
                    // Keeps handling events while it waits. A plain join() here would block the
                    // GUI thread, which the worker needs to answer its Send, and neither would
                    // ever go on.
                    WaitUntil([&] { return worker_done.load(); });
                  })
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  // If the step did not run, no thread was started, and join() on an empty std::thread throws.
  ASSERT_TRUE(worker.joinable());
  worker.join();
  EXPECT_TRUE(sent.has_value());
  EXPECT_EQ(progress->Text(kState), "50% done");
  progress->Dismiss(kIdOk);
  QCoreApplication::sendPostedEvents();
}

TEST_F(DialogTest, ModelessDialogEndsWithItsOwnerWindow) {
  auto owner = std::make_unique<QWidget>();
  Answer answer;
  auto proc = std::make_unique<TestProc>(answer);
  bool proc_deleted = false;
  proc->deleted = &proc_deleted;
  Dialog* d = OpenDialog(kTemplate, std::move(proc), owner.get());
  WindowRef ref = d->ref();
  // Takes the dialog's window along, so `d` must not be used from here on. The reference is dead
  // at once and refuses to post, while the procedure goes only with the posted events.
  owner.reset();
  EXPECT_FALSE(ref.alive());
  EXPECT_FALSE(ref.Post(Message::Command(kIdOk)));
  QCoreApplication::sendPostedEvents();  // the deferred deletion
  EXPECT_TRUE(proc_deleted);
}

// Dismisses itself, then waits in a loop of its own (as a message box would) while
// the deletion of the dialog is already queued, and reads a control afterwards.
class LingeringProc : public DialogProc {
 public:
  // Writes into the test's own string, because the procedure is deleted before the test could ask
  // it.
  explicit LingeringProc(std::string& seen) : seen_(seen) {}
  bool Command(Dialog& d, int id, std::any&) override {
    if (id != kIdOk) return false;
    d.Dismiss(kIdOk);
    int turns = 0;
    // The condition comes true on its fourth call, so the loop goes round several times with the
    // deletion already queued.
    WaitUntil([&] { return ++turns > 3; }, std::chrono::milliseconds(1));
    seen_ = d.Text(kEntry);
    // The dialog is already dismissed, so there is nothing left for it to do with the command.
    return true;
  }

 private:
  std::string& seen_;
};

TEST_F(DialogTest, DismissedModelessDialogOutlivesTheCallOfItsProcedure) {
  // The bug: the queued deletion ran inside the procedure's own loop, and the
  // procedure then used a deleted dialog.
  std::string seen;
  Dialog* d = OpenDialog(kTemplate, std::make_unique<LingeringProc>(seen));
  d->SetText(kEntry, "kept");
  WindowRef ref = d->ref();
  // Click runs the command before it returns, so `seen` can be checked straight away.
  ASSERT_TRUE(d->Click(kIdOk));
  EXPECT_EQ(seen, "kept");
  // The reference counts as dead from the dismissal on, although the object stays until the events
  // below are delivered.
  EXPECT_FALSE(ref.alive());
  QCoreApplication::sendPostedEvents();  // now it goes
}

TEST_F(DialogTest, HeadlessWithoutScriptCancelsAtOnce) {
  Answer answer;
  TestProc proc(answer);
  ::testing::internal::CaptureStderr();
  // With nobody to press a button this call would otherwise never return. It ends as Cancel and
  // names the dialog on stderr.
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdCancel);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("9000"), std::string::npos) << err;
  EXPECT_EQ(answer.text, "untouched");
}

// Each runs a dialog with a script the user cannot carry out.
void PressDisabledButton() {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([](Dialog& d) { d.Enable(kIdOk, false); })
                  .Press(kIdOk)
                  .Press(kIdCancel));
  RunDialog(kTemplate, proc);
}
void LeaveDialogOpen() {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  // Has no step that closes the dialog. After reporting that, the scripted user ends it as Cancel.
  user.Expect(DialogScript(kTestDialog).SetText(kEntry, "x"));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdCancel);
}
void RunUnexpectedDialog() {
  // A ScriptedUser with no script for the dialog fails the test, unlike the case above where there
  // is no scripted user and only stderr tells.
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdCancel);
}
void UncheckRadio() {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  // A click cannot uncheck a radio button, so a script may not either. The program can, through
  // SetChecked.
  user.Expect(DialogScript(kTestDialog).Check(kFirst, false).Press(kIdOk));
  RunDialog(kTemplate, proc);
}
void ScriptNeverRuns() {
  // No dialog is run, so the unused script is noticed when `user` is destroyed. That must happen
  // inside this function for the failure to be caught around the call.
  ScriptedUser user;
  user.Expect(DialogScript(kTestDialog));
}

TEST_F(DialogTest, ScriptedUserFailsTheTestOnWhatItCannotDo) {
  // The macro wants exactly one failure containing the text, so the other expectations inside
  // these functions have to hold. Steps count from 1: Inspect is step 1 and the press on the
  // disabled OK button is step 2.
  EXPECT_NONFATAL_FAILURE(PressDisabledButton(), "step 2 (control 1) cannot be done");
  EXPECT_NONFATAL_FAILURE(LeaveDialogOpen(), "left it open");
  EXPECT_NONFATAL_FAILURE(RunUnexpectedDialog(), "unexpected dialog 9000");
  EXPECT_NONFATAL_FAILURE(UncheckRadio(), "cannot be done");
  EXPECT_NONFATAL_FAILURE(ScriptNeverRuns(), "never ran");
}

TEST_F(DialogTest, RadioGroupCanShowNoneChecked) {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([](Dialog& d) {
                    EXPECT_TRUE(d.IsChecked(kFirst));  // Init checked it
                    // With the only checked button turned off, the group has none checked, which a
                    // user could not bring about.
                    d.SetChecked(kFirst, false);
                    EXPECT_EQ(d.CheckedOf({kFirst, kSecond}), kNoId);
                  })
                  .Check(kSecond)
                  .Inspect([](Dialog& d) { d.SetChecked(kFirst); })
                  .Press(kIdOk));
  RunDialog(kTemplate, proc);
  EXPECT_EQ(answer.radio, kFirst);  // one exclusive group again: kSecond went off
  // Only the script's click is reported. The three SetChecked calls, the one in Init and the two
  // in the Inspect steps, notify nobody.
  EXPECT_EQ(proc.notes, (std::vector<std::pair<int, Notify>>{{kSecond, Notify::kClicked}}));
}

TEST_F(DialogTest, EnterActsOnceOnTheListOrButtonWithTheFocusElseOnTheDefault) {
  // The bug: Enter on a list box activated the item and also pressed the default
  // button, so Select Conference built its view twice.
  struct Case {
    const char* name;
    int focus;
    int selected;  // in the list, kNoItem: none
    std::vector<std::pair<int, Notify>> notes;
    int result;  // for the list, Enter leaves the dialog open and Cancel closes it
  } cases[] = {
      {"list with a selected item", kList, 1, {{kList, Notify::kEnter}}, kIdCancel},
      {"list without one", kList, kNoItem, {}, kIdOk},
      {"entry field", kEntry, 1, {}, kIdOk},
      // The bug: Enter on a button with the focus pressed the default button instead.
      {"Cancel button", kIdCancel, 1, {}, kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    Answer answer;
    TestProc proc(answer);
    DialogScript script(kTestDialog);
    script
        .Inspect([&](Dialog& d) {
          // Sets up selection and focus from the program and then empties the notes, so that the
          // comparison sees only what Enter causes.
          d.SelectItem(kList, c.selected);
          d.SetFocus(c.focus);
          proc.notes.clear();
        })
        .Key(KeyPress{kKeyEnter});
    // Enter on a selected item leaves the dialog open, so the script has to close it. In the
    // Cancel button row Enter has closed it already, and a further press would have no dialog to
    // act on.
    if (c.result == kIdCancel && c.focus != kIdCancel) script.Press(kIdCancel);
    user.Expect(script);
    EXPECT_EQ(RunDialog(kTemplate, proc), c.result);
    EXPECT_EQ(proc.notes, c.notes);
    // A single command shows that Enter did not also press the default button. For the list with a
    // selected item, that one command is the Cancel added above.
    EXPECT_EQ(proc.commands, (std::vector<int>{c.result}));
  }
}

// Moves the focus to the multi-line edit whenever the dialog becomes active, and
// opens a second dialog from the Add button.
class FocusingProc : public DialogProc {
 public:
  void Init(Dialog& d) override { d.SetFocus(kEntry); }
  // Comes after Init when the dialog opens, so the focus ends up on the multi-line edit and not on
  // the entry.
  void Activated(Dialog& d) override {
    ++activations;
    d.SetFocus(kEdit);
  }
  bool Command(Dialog& d, int id, std::any&) override {
    if (id != kAdd) return false;
    // The base class serves as it is: the inner dialog only needs to open and close.
    DialogProc inner;
    RunDialog(kTemplate, inner, d.widget());
    return true;
  }
  int activations = 0;
};

TEST_F(DialogTest, ActivationReachesTheProcedureWhichKeepsTheFocus) {
  ScriptedUser user;
  FocusingProc proc;
  user.Expect(DialogScript(kTestDialog)
                  .Inspect([&](Dialog& d) {
                    EXPECT_EQ(proc.activations, 1);
                    EXPECT_EQ(d.FocusId(), kEdit);
                    // Moves the focus away again, so that finding it on the multi-line edit later
                    // proves a second activation and not a leftover from the first.
                    d.SetFocus(kEntry);
                  })
                  .Press(kAdd)
                  // The user comes back from the other dialog (a window manager
                  // activates the owner of a closed dialog; offscreen, nobody does).
                  .Inspect([](Dialog& d) { d.widget()->activateWindow(); })
                  .Inspect([&](Dialog& d) {
                    EXPECT_EQ(proc.activations, 2);
                    EXPECT_EQ(d.FocusId(), kEdit);
                  })
                  .Press(kIdOk))
      .Expect(DialogScript(kTestDialog).Press(kIdCancel));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
}

// Addresses a control the template does not have.
class TypoProc : public DialogProc {
 public:
  // No control has this id, so the text goes nowhere, and the scripted user turns that into a test
  // failure.
  void Init(Dialog& d) override { d.SetText(4242, "lost"); }
};

void RunTypoProc() {
  ScriptedUser user;
  TypoProc proc;
  user.Expect(DialogScript(kTestDialog).Press(kIdOk));
  RunDialog(kTemplate, proc);
}
void ScriptNamesMissingControl() {
  ScriptedUser user;
  Answer answer;
  TestProc proc(answer);
  // Here the script names the wrong id, where TypoProc has the program do so. The two have
  // messages of their own.
  user.Expect(DialogScript(kTestDialog).Press(4343).Press(kIdOk));
  RunDialog(kTemplate, proc);
}

TEST_F(DialogTest, AControlTheTemplateDoesNotHaveFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(RunTypoProc(), "Dialog::SetText: dialog 9000 has no control 4242");
  EXPECT_NONFATAL_FAILURE(ScriptNamesMissingControl(),
                          "names control 4343, which the dialog does not have");
}

TEST_F(DialogTest, ScriptedUserDrivesModelessDialogs) {
  ScriptedUser user;
  Answer answer;
  // Opened after the ScriptedUser was made, which is how it gets to know of the dialog.
  Dialog* d = OpenDialog(kTemplate, std::make_unique<TestProc>(answer));
  EXPECT_EQ(user.modeless_opened(), (std::vector<int>{kTestDialog}));
  ASSERT_EQ(user.Modeless(kTestDialog), d);
  EXPECT_EQ(user.Modeless(4711), nullptr);
  // Runs the script at once on a dialog that is already open, so nothing is queued with Expect.
  // The added item makes the count 3 + 1 = 4.
  user.Drive(
      *d,
      DialogScript(kTestDialog).SetText(kEntry, "EPSILON").Press(kAdd).Inspect([](Dialog& dialog) {
        EXPECT_EQ(dialog.ItemCount(kList), 4);
      }));
  EXPECT_FALSE(d->dismissed());  // may stay open
  user.Drive(*d, DialogScript(kTestDialog).Check(kCheck).Press(kIdOk));
  EXPECT_TRUE(answer.checked);
  // Once dismissed, the dialog is no longer found by its id.
  EXPECT_EQ(user.Modeless(kTestDialog), nullptr);
  // The script is meant for another id and is refused, so its OK isn't pressed and the dialog is
  // dismissed by hand.
  EXPECT_NONFATAL_FAILURE(
      {
        Dialog* other = OpenDialog(kTemplate, std::make_unique<TestProc>(answer));
        user.Drive(*other, DialogScript(4711).Press(kIdOk));
        other->Dismiss(kIdCancel);
      },
      "a script for dialog 4711 given to dialog 9000");
  // Lets the queued deletions run while `answer` still exists, because both procedures refer to
  // it.
  QCoreApplication::sendPostedEvents();
}

TEST_F(DialogTest, ValidateTemplateNamesTheFault) {
  // Static, because the constexpr table below holds a span over it, and a constant may only point
  // to static storage.
  static constexpr std::string_view kOne[] = {"1"};
  // Each of these tables breaks a single rule, so the message can come from no other check.
  constexpr Control kDuplicate[] = {{.kind = ControlKind::kEntry, .id = 5},
                                    {.kind = ControlKind::kCheckBox, .id = 5}};
  // Claims two members while only one control follows.
  constexpr Control kGroupPastEnd[] = {{.kind = ControlKind::kGroupBox, .members = 2},
                                       {.kind = ControlKind::kRadio, .id = 1}};
  constexpr Control kValuesOnEntry[] = {{.kind = ControlKind::kEntry, .id = 5, .values = kOne}};
  constexpr Control kTwoDefaults[] = {
      {.kind = ControlKind::kPushButton, .id = 1, .style = kDefault},
      {.kind = ControlKind::kPushButton, .id = 2, .style = kDefault}};
  constexpr Control kDefaultEntry[] = {{.kind = ControlKind::kEntry, .id = 1, .style = kDefault}};
  constexpr Control kHelpCheck[] = {{.kind = ControlKind::kCheckBox, .id = 1, .style = kHelp}};
  constexpr Control kPictureStatic[] = {{.kind = ControlKind::kStatic, .id = 1, .bitmap = 810}};
  constexpr Control kWrappedEntry[] = {{.kind = ControlKind::kEntry, .id = 1, .style = kWordWrap}};
  struct Case {
    std::span<const Control> controls;
    const char* message;  // empty: valid
  } cases[] = {
      {kControls, ""},
      {kDuplicate, "duplicate id"},
      {kGroupPastEnd, "past the end"},
      {kValuesOnEntry, "not a spin button"},
      {kTwoDefaults, "more than one default"},
      {kDefaultEntry, "not a button"},
      {kHelpCheck, "not a button"},
      {kPictureStatic, "picture on a control that is not a button"},
      {kWrappedEntry, "not a multi-line edit"},
  };
  for (const Case& c : cases) {
    // The id 77 appears in the expected message, which has to name the template as well as the
    // fault.
    const Status s = ValidateTemplate(DialogTemplate{.id = 77, .controls = c.controls});
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_FALSE(s.ok()) << c.message;
      EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
      EXPECT_NE(s.message().find("dialog template 77"), std::string::npos) << s.message();
    }
  }
}

}  // namespace
}  // namespace qp::fw
