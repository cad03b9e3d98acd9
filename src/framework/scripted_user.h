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
// What it does:
// - Boxes with only OK (notices, errors) are recorded and acknowledged. A box with a
//   choice takes the next queued answer; with none queued the test fails and the box
//   gets the headless answer.
// - File and font dialogs take the next queued choice (nullopt: cancelled); none
//   queued fails the test.
// - A modal dialog takes the next queued script, which must be for its template id.
//   The steps run in order as the user's actions once the dialog is up; messages
//   posted in the meantime are handled between steps. Typing honours the control's
//   text limit. A step the user could not do (a missing, disabled or hidden control,
//   an item out of range, unchecking a radio button), a step after the dialog has
//   closed, or a script that leaves the dialog open fails the test; a dialog left open
//   is then cancelled.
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
  DialogScript& Inspect(std::function<void(Dialog&)> look);

  int template_id() const { return template_id_; }

 private:
  friend class ScriptedUser;
  enum class Action { kSetText, kCheck, kSelect, kActivate, kPress, kKey, kInspect };
  struct Step {
    Step(Action a, int control) : action(a), id(control) {}
    Action action;
    int id = 0;
    std::string text;
    int index = 0;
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

  // Interaction
  int AnswerBox(const BoxRequest& request) override;
  std::optional<std::string> AnswerFile(const FileRequest& request) override;
  std::optional<FontChoice> AnswerFont(const FontRequest& request) override;
  void AlarmSounded(AlarmKind kind) override;
  void ModalDialogStarted(Dialog& dialog) override;

 private:
  void RunScript(Dialog& dialog, const DialogScript& script);
  bool RunStep(Dialog& dialog, const DialogScript::Step& step);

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
};

}  // namespace qp::fw::testing
