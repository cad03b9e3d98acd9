/*
 * Turns queued answers and scripts into user actions and reports each mismatch as a GoogleTest
 * failure. Boxes, file dialogs and font dialogs are answered at once from the front of their own
 * queue. A modal dialog takes the front script, whose steps start from a zero-delay timer, while
 * Drive runs its script directly. Both ways lead through RunSteps, which settles the event queue
 * before each step, and RunStep, which checks that the step is possible and performs it. Failures
 * here do not throw or abort: a fallback answer or a cancelled dialog lets the code under test
 * continue.
 */
#include "framework/scripted_user.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

#include "framework/wait.h"

namespace qp::fw::testing {
namespace {

std::string Describe(const BoxRequest& r) { return "\"" + r.caption + "\": \"" + r.text + "\""; }

// Tells whether a box of this style offers the button. A button set not listed here accepts any
// answer.
bool ButtonAllowed(unsigned style, int button) {
  switch (style & kMbButtonMask) {
    case kMbOk:
      return button == kMbidOk;
    case kMbOkCancel:
      return button == kMbidOk || button == kMbidCancel;
    case kMbYesNo:
      return button == kMbidYes || button == kMbidNo;
    case kMbYesNoCancel:
      return button == kMbidYes || button == kMbidNo || button == kMbidCancel;
    default:
      return true;
  }
}

// Kinds whose whole text can be set. Spin controls count here, but typing and selecting in RunStep
// leave them out.
bool IsTextControl(ControlKind kind) {
  return kind == ControlKind::kEntry || kind == ControlKind::kComboBox ||
         kind == ControlKind::kMultiLine || kind == ControlKind::kSpin;
}

// Handles what is waiting: window-system events (activation, focus), then the
// messages they and earlier actions posted.
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

}  // namespace

// Owns the test application and ends it when the tests are done: before the static
// objects of Qt that it still uses at its end (the input devices) are destroyed.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  QApplication& app() {
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "quillpost-test";
    static char* argv[] = {name, nullptr};
    if (!app_) {
      // Must come before the constructor, which is where Qt chooses its platform plugin.
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    return *app_;
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

bool AwaitGui(const std::function<bool()>& done) {
  // The 60 second limit is tested inside the wait condition, so it ends the wait just as success
  // does. The final done() call tells the two apart, which means `done` runs once more after it
  // has held and must bear repeating.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  WaitUntil([&] {
    QCoreApplication::sendPostedEvents();
    return done() || std::chrono::steady_clock::now() > until;
  });
  return done();
}

QApplication& TestApplication() {
  // gtest owns and deletes the environment; it tears it down after the last test.
  static ApplicationEnvironment* environment = static_cast<ApplicationEnvironment*>(
      ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));
  return environment->app();
}

DialogScript& DialogScript::SetText(int id, std::string text) {
  Step s(Action::kSetText, id);
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Check(int id, bool checked) {
  Step s(Action::kCheck, id);
  s.checked = checked;
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Select(int id, int index) {
  Step s(Action::kSelect, id);
  s.index = index;
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Activate(int id, int index) {
  Step s(Action::kActivate, id);
  s.index = index;
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Press(int id) {
  steps_.push_back(Step(Action::kPress, id));
  return *this;
}

DialogScript& DialogScript::Key(KeyPress key) {
  // The id 0 is a filler: RunSteps does not look up a control for key and inspect steps.
  Step s(Action::kKey, 0);
  s.key = key;
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Type(int id, std::string text) {
  Step s(Action::kType, id);
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::SelectText(int id, int anchor, int position) {
  Step s(Action::kSelectText, id);
  // The anchor travels in `index`, the field that holds the item number in Select and Activate
  // steps.
  s.index = anchor;
  s.position = position;
  steps_.push_back(std::move(s));
  return *this;
}

DialogScript& DialogScript::Inspect(std::function<void(Dialog&)> look) {
  Step s(Action::kInspect, 0);
  s.look = std::move(look);
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedUser::ScriptedUser() : scope_(this) {}

// Each kind of leftover is reported separately, and each unused script gets its own failure, so
// one run shows them all.
ScriptedUser::~ScriptedUser() {
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " message box answer(s) never used";
  EXPECT_TRUE(files_.empty()) << files_.size() << " file choice(s) never used";
  EXPECT_TRUE(fonts_.empty()) << fonts_.size() << " font choice(s) never used";
  for (const DialogScript& s : scripts_) {
    ADD_FAILURE() << "the script for dialog " << s.template_id() << " never ran";
  }
}

ScriptedUser& ScriptedUser::Answer(int button_id) {
  answers_.push_back(button_id);
  return *this;
}

ScriptedUser& ScriptedUser::ChooseFile(std::optional<std::string> path) {
  files_.push_back(std::move(path));
  return *this;
}

ScriptedUser& ScriptedUser::ChooseFont(std::optional<FontChoice> font) {
  fonts_.push_back(std::move(font));
  return *this;
}

ScriptedUser& ScriptedUser::Expect(DialogScript script) {
  scripts_.push_back(std::move(script));
  return *this;
}

// The request is recorded before anything can fail, so boxes() also lists unexpected ones. A box
// with only OK leaves the queue alone: with Yes queued, a notice followed by a yes/no question
// returns OK, then Yes.
int ScriptedUser::AnswerBox(const BoxRequest& request) {
  boxes_.push_back(request);
  if ((request.style & kMbButtonMask) == kMbOk) return kMbidOk;
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected message box " << Describe(request) << ": no answer queued";
    return HeadlessAnswer(request.style);
  }
  const int answer = answers_.front();
  answers_.pop_front();
  // The unsuitable answer has already left the queue, so the next box gets the answer after it.
  if (!ButtonAllowed(request.style, answer)) {
    ADD_FAILURE() << "message box " << Describe(request) << " has no button " << answer;
    return HeadlessAnswer(request.style);
  }
  return answer;
}

// A queued nullopt and an empty queue both return nullopt to the caller, but only the empty queue
// fails the test.
std::optional<std::string> ScriptedUser::AnswerFile(const FileRequest& request) {
  file_requests_.push_back(request);
  if (files_.empty()) {
    ADD_FAILURE() << "unexpected file dialog \"" << request.title << "\": no choice queued";
    return std::nullopt;
  }
  auto choice = std::move(files_.front());
  files_.pop_front();
  return choice;
}

std::optional<FontChoice> ScriptedUser::AnswerFont(const FontRequest& request) {
  font_requests_.push_back(request);
  if (fonts_.empty()) {
    ADD_FAILURE() << "unexpected font dialog \"" << request.title << "\": no choice queued";
    return std::nullopt;
  }
  auto choice = std::move(fonts_.front());
  fonts_.pop_front();
  return choice;
}

void ScriptedUser::AlarmSounded(AlarmKind kind) { alarms_.push_back(kind); }

void ScriptedUser::ModalDialogStarted(Dialog& dialog) {
  dialogs_run_.push_back(dialog.template_id());
  // Only the front script is compared. On a mismatch it stays queued, so a later dialog can still
  // take it, or the destructor reports it.
  if (scripts_.empty() || scripts_.front().template_id() != dialog.template_id()) {
    ADD_FAILURE() << "unexpected dialog " << dialog.template_id() << " (next script: "
                  << (scripts_.empty() ? std::string("none")
                                       : std::to_string(scripts_.front().template_id()))
                  << "); cancelled";
    dialog.Dismiss(kIdCancel);
    return;
  }
  // The script leaves the queue before its steps run, so a second dialog opened by one of them
  // finds its own script in front. Shared ownership keeps it alive for the timer callback, which
  // runs after this function has returned.
  auto script = std::make_shared<DialogScript>(std::move(scripts_.front()));
  scripts_.pop_front();
  // The steps start once the dialog's own loop runs, as a person's would.
  Dialog* d = &dialog;
  // The widget is the timer's context object: if it is destroyed first, Qt drops the callback and
  // `d` is not used.
  QTimer::singleShot(0, dialog.widget(), [this, d, script] { RunScript(*d, *script); });
}

void ScriptedUser::ModelessDialogOpened(Dialog& dialog) {
  modeless_opened_.push_back(dialog.template_id());
  modeless_.push_back(OpenModeless{dialog.template_id(), &dialog, dialog.ref()});
}

void ScriptedUser::UnknownControl(const Dialog& dialog, int id, const char* operation) {
  ADD_FAILURE() << operation << ": dialog " << dialog.template_id() << " has no control " << id;
}

// Searches from the newest entry back. Entries of closed dialogs stay in the list, so `alive()`
// has to be asked before the stored pointer is handed out.
Dialog* ScriptedUser::Modeless(int template_id) const {
  for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
    if (it->template_id == template_id && it->ref.alive()) return it->dialog;
  }
  return nullptr;
}

void ScriptedUser::Drive(Dialog& dialog, const DialogScript& script) {
  if (script.template_id() != dialog.template_id()) {
    ADD_FAILURE() << "a script for dialog " << script.template_id() << " given to dialog "
                  << dialog.template_id();
    return;
  }
  RunSteps(dialog, script);
}

// Returns false only when the dialog closed too early. A step that cannot be done is reported and
// the next one still runs, so true does not mean that every step worked.
bool ScriptedUser::RunSteps(Dialog& dialog, const DialogScript& script) {
  const int tid = dialog.template_id();
  for (std::size_t i = 0; i < script.steps_.size(); ++i) {
    const DialogScript::Step& step = script.steps_[i];
    // The user acts once the screen has settled: what earlier steps or the opening
    // caused (a dialog posting to itself, the window becoming active) comes first.
    Settle();
    // Tested after settling, because a message posted by the previous step may be what closes the
    // dialog.
    if (dialog.dismissed()) {
      ADD_FAILURE() << "dialog " << tid << " closed before step " << i + 1 << " of its script";
      return false;
    }
    const bool names_control =
        step.action != DialogScript::Action::kKey && step.action != DialogScript::Action::kInspect;
    if (names_control && !dialog.Has(step.id)) {
      ADD_FAILURE() << "dialog " << tid << ": step " << i + 1 << " names control " << step.id
                    << ", which the dialog does not have";
    } else if (!RunStep(dialog, step)) {
      ADD_FAILURE() << "dialog " << tid << ": step " << i + 1 << " (control " << step.id
                    << ") cannot be done";
    }
  }
  // Lets a close caused by the last step take effect before RunScript asks whether the dialog is
  // still open.
  Settle();
  return true;
}

void ScriptedUser::RunScript(Dialog& dialog, const DialogScript& script) {
  const int tid = dialog.template_id();
  // The early close has been reported by now, and there is no open dialog left to cancel.
  if (!RunSteps(dialog, script)) return;
  if (!dialog.dismissed()) {
    ADD_FAILURE() << "the script for dialog " << tid << " left it open; cancelled";
    dialog.Dismiss(kIdCancel);
  }
}

bool ScriptedUser::RunStep(Dialog& dialog, const DialogScript::Step& step) {
  using Action = DialogScript::Action;
  // Inspect and key steps name no control, so they are handled before the checks on `step.id`.
  if (step.action == Action::kInspect) {
    step.look(dialog);
    return true;
  }
  if (step.action == Action::kKey) {
    dialog.PressKey(step.key);
    return true;
  }
  if (!dialog.Has(step.id) || !dialog.IsEnabled(step.id) || !dialog.IsShown(step.id)) {
    return false;
  }
  const ControlKind kind = dialog.Kind(step.id);
  switch (step.action) {
    case Action::kSetText:
      if (!IsTextControl(kind)) return false;
      dialog.SetText(step.id, step.text);
      return true;
    case Action::kType:
    case Action::kSelectText:
      if (kind != ControlKind::kEntry && kind != ControlKind::kComboBox &&
          kind != ControlKind::kMultiLine) {
        return false;
      }
      if (step.action == Action::kType) {
        dialog.InsertText(step.id, step.text);
      } else {
        dialog.SetSelection(step.id, step.index, step.position);
      }
      return true;
    case Action::kCheck:
      // A radio button that is already on counts as done without a click. Turning one off is
      // refused, since a click cannot do that.
      if (kind == ControlKind::kRadio) {
        if (!step.checked) return false;
        return dialog.IsChecked(step.id) || dialog.Click(step.id);
      }
      if (kind != ControlKind::kCheckBox) return false;
      // Clicks only when the state differs: Check(id, false) on a clear box succeeds untouched,
      // while on a ticked box it clicks once.
      return dialog.IsChecked(step.id) == step.checked || dialog.Click(step.id);
    case Action::kSelect:
      // With three items, indexes 0 to 2 pass; -1 and 3 fail the step.
      if (step.index < 0 || step.index >= dialog.ItemCount(step.id)) return false;
      dialog.SelectItem(step.id, step.index);
      return true;
    case Action::kActivate:
      return dialog.Activate(step.id, step.index);
    case Action::kPress:
      return kind == ControlKind::kPushButton && dialog.Click(step.id);
    // Both returned before the switch, so these labels only complete the list of actions.
    case Action::kKey:
    case Action::kInspect:
      break;
  }
  return false;
}

}  // namespace qp::fw::testing
