// The scripted user: answers the window layer in tests instead of a person.
//
//   qp::fw::testing::ScriptedUser user;       // installed until the end of the scope
//   user.AnswerYes();                          // the next question
//   user.ChooseFile("in/MYBBS.QWK");           // the next file dialog
//   user.Expect(DialogScript(5170)             // the next modal dialog run
//                   .SetText(5153, "QuillPost")
//                   .Check(5157)
//                   .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(5157)); })
//                   .Press(kIdOk));
//   RunTheCommandUnderTest();
//   EXPECT_EQ(user.boxes().size(), 1u);        // what was asked, in order
//
//   OpenTheProgressWindow();                   // a modeless dialog
//   user.Drive(*user.Modeless(4013), DialogScript(4013).Inspect(...));
//
// What it does:
// - Boxes with only OK (notices, errors) are recorded and acknowledged. A box with a
//   choice takes the next queued answer; with none queued the test fails and the box
//   gets the headless answer.
// - File and font dialogs take the next queued choice (nullopt: cancelled); none
//   queued fails the test.
// - A modal dialog takes the next queued script, which must be for its template id.
//   The steps run in order as the user's actions once the dialog is up; before each
//   step and after the last, the screen settles: window-system events (activation,
//   focus) and posted messages are handled. Typing honours the control's
//   text limit. A step the user could not do (a missing, disabled or hidden control,
//   an item out of range, unchecking a radio button), a step after the dialog has
//   closed, or a script that leaves the dialog open fails the test; a dialog left open
//   is then cancelled. A step naming a control the template does not have fails
//   the test saying so.
// - Modeless dialogs are recorded as they open; `Drive` runs a script on one at
//   once, step by step like a modal one, and the dialog may stay open after it.
// - A dialog procedure that addresses a control its template does not have fails
//   the test (Interaction::UnknownControl).
// - At the end of its scope, answers and scripts never used fail the test.
// Lives in qp_framework_testing, which links GoogleTest. GUI thread only.
#pragma once

#include <QApplication>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/interaction.h"

namespace qp::fw::testing {

// The test executable's application object, created on first use (offscreen unless
// QT_QPA_PLATFORM says otherwise).
QApplication& TestApplication();

// Handles the GUI thread's events until `done` holds, or until a generous
// patience runs out (which only a hang takes: the test then fails instead of
// hanging). Returns `done()`.
bool AwaitGui(const std::function<bool()>& done);

class DialogScript {
 public:
  explicit DialogScript(int template_id) : template_id_(template_id) {}

  DialogScript& SetText(int id, std::string text);
  // A check box is clicked when its state differs; a radio button is clicked.
  DialogScript& Check(int id, bool checked = true);
  DialogScript& Select(int id, int index);    // click on a list item
  DialogScript& Activate(int id, int index);  // double-click on a list item
  DialogScript& Press(int id);                // push button
  DialogScript& Key(KeyPress key);            // a key, in the control with the focus
  // Types `text` at the cursor of a text control, over its selection ("\n" ends a
  // line); the limit holds.
  DialogScript& Type(int id, std::string text);
  // Selects text in a text control from `anchor` to `position`, as by dragging.
  DialogScript& SelectText(int id, int anchor, int position);
  DialogScript& Inspect(std::function<void(Dialog&)> look);

  int template_id() const { return template_id_; }

 private:
  friend class ScriptedUser;
  enum class Action {
    kSetText,
    kCheck,
    kSelect,
    kActivate,
    kPress,
    kKey,
    kType,
    kSelectText,
    kInspect
  };
  struct Step {
    Step(Action a, int control) : action(a), id(control) {}
    Action action;
    int id = 0;
    std::string text;
    int index = 0;  // also the selection's anchor
    int position = 0;
    bool checked = true;
    KeyPress key;
    std::function<void(Dialog&)> look;
  };
  int template_id_;
  std::vector<Step> steps_;
};

class ScriptedUser : public Interaction {
 public:
  ScriptedUser();
  ~ScriptedUser() override;

  ScriptedUser& Answer(int button_id);  // kMbidYes, kMbidNo, kMbidOk, kMbidCancel
  ScriptedUser& AnswerYes() { return Answer(kMbidYes); }
  ScriptedUser& AnswerNo() { return Answer(kMbidNo); }
  ScriptedUser& ChooseFile(std::optional<std::string> path);
  ScriptedUser& ChooseFont(std::optional<FontChoice> font);
  ScriptedUser& Expect(DialogScript script);

  // Everything asked so far, in order.
  const std::vector<BoxRequest>& boxes() const { return boxes_; }
  const std::vector<FileRequest>& file_requests() const { return file_requests_; }
  const std::vector<FontRequest>& font_requests() const { return font_requests_; }
  const std::vector<AlarmKind>& alarms() const { return alarms_; }
  const std::vector<int>& dialogs_run() const { return dialogs_run_; }
  const std::vector<int>& modeless_opened() const { return modeless_opened_; }

  // The modeless dialog of this template opened last, while it is still open;
  // otherwise null.
  Dialog* Modeless(int template_id) const;
  // Runs `script` on an open dialog now, as the user's actions; posted messages are
  // handled between the steps. The script must be for the dialog's template; a step
  // that cannot be done fails the test. The dialog may stay open.
  void Drive(Dialog& dialog, const DialogScript& script);

  // Interaction
  int AnswerBox(const BoxRequest& request) override;
  std::optional<std::string> AnswerFile(const FileRequest& request) override;
  std::optional<FontChoice> AnswerFont(const FontRequest& request) override;
  void AlarmSounded(AlarmKind kind) override;
  void ModalDialogStarted(Dialog& dialog) override;
  void ModelessDialogOpened(Dialog& dialog) override;
  void UnknownControl(const Dialog& dialog, int id, const char* operation) override;

 private:
  // Runs the steps; false when the dialog closed before the last of them.
  bool RunSteps(Dialog& dialog, const DialogScript& script);
  void RunScript(Dialog& dialog, const DialogScript& script);
  bool RunStep(Dialog& dialog, const DialogScript::Step& step);

  struct OpenModeless {
    int template_id;
    Dialog* dialog;
    WindowRef ref;  // tells whether `dialog` is still there
  };

  ScopedInteraction scope_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<FontChoice>> fonts_;
  std::deque<DialogScript> scripts_;
  std::vector<BoxRequest> boxes_;
  std::vector<FileRequest> file_requests_;
  std::vector<FontRequest> font_requests_;
  std::vector<AlarmKind> alarms_;
  std::vector<int> dialogs_run_;
  std::vector<int> modeless_opened_;
  std::vector<OpenModeless> modeless_;
};

}  // namespace qp::fw::testing
