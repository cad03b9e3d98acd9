/*
 * Checks message boxes, file and font dialogs and the wait pointer by what they ask for and what
 * the caller gets back. Where a ScriptedUser is in scope, answers are queued on it first, the box
 * or dialog function is called, and the requests it recorded are then compared. Tests that open a
 * box without one take the headless path, where the text goes to standard error and the reply is
 * No, Cancel or nothing chosen. The platform test works on environment variables alone and puts
 * them back afterwards.
 */
#include "framework/message_box.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "framework/file_dialogs.h"
#include "framework/interaction.h"
#include "framework/scripted_user.h"
#include "framework/wait.h"

namespace qp::fw {
namespace {

using testing::ScriptedUser;

// SetUp runs before each test of this fixture. The platform test further down is a plain TEST, so
// it does without the application.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
};

TEST_F(MessageBoxTest, EachBoxAsksWhatItShouldAndTakesTheScriptedAnswer) {
  struct Case {
    const char* name;
    std::function<int()> ask;  // returns what the caller got, as a button id
    int answer;                // queued for boxes with a choice; 0: none queued
    BoxRequest expected;
    int got;
  } cases[] = {
      {"notice",
       [] {
         // Notice returns nothing, so the lambda supplies kMbidOk itself to fit the table. For
         // such rows the real check is the recorded request, not the value got.
         Notice(nullptr, "No packets found.", "Import");
         return kMbidOk;
       },
       0,
       {BoxKind::kNotice, "Import", "No packets found.", kMbOk | kMbWarning},
       kMbidOk},
      {"question yes",
       [] { return Question(nullptr, "Export now?", "QuillPost") ? kMbidYes : kMbidNo; },
       kMbidYes,
       {BoxKind::kQuestion, "QuillPost", "Export now?", 0x14},
       kMbidYes},
      {"question no",
       [] { return Question(nullptr, "Export now?", "QuillPost") ? kMbidYes : kMbidNo; },
       kMbidNo,
       {BoxKind::kQuestion, "QuillPost", "Export now?", 0x14},
       kMbidNo},
      {"confirm",
       [] { return Confirm("Delete") ? kMbidYes : kMbidNo; },
       kMbidYes,
       {BoxKind::kQuestion, "Delete", "Are you sure?", kMbYesNo | kMbQuery},
       kMbidYes},
      {"error",
       [] {
         ErrorBox("Archiver not found.");
         return kMbidOk;
       },
       0,
       {BoxKind::kError, "Error!", "Archiver not found.", kMbOk | kMbError},
       kMbidOk},
      {"debug",
       [] {
         DebugBox("Error: 4101");
         return kMbidOk;
       },
       0,
       {BoxKind::kDebug, "Debug", "Error: 4101", 0x20},
       kMbidOk},
      {"ok/cancel",
       [] { return MessageBox(nullptr, "Go on?", "Pack", kMbOkCancel); },
       kMbidCancel,
       {BoxKind::kMessage, "Pack", "Go on?", kMbOkCancel},
       kMbidCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scripted user for each row keeps the records apart, so boxes()[0] and alarms() belong
    // to this row alone.
    ScriptedUser user;
    // Only boxes with a choice get an answer queued. One queued for an OK-only box would be left
    // over and fail the test when `user` is destroyed.
    if (c.answer != 0) user.Answer(c.answer);
    EXPECT_EQ(c.ask(), c.got);
    // An ASSERT, since the next line indexes the first box and must not run when none was
    // recorded.
    ASSERT_EQ(user.boxes().size(), 1u);
    const BoxRequest& asked = user.boxes()[0];
    EXPECT_EQ(asked.kind, c.expected.kind);
    EXPECT_EQ(asked.caption, c.expected.caption);
    EXPECT_EQ(asked.text, c.expected.text);
    EXPECT_EQ(asked.style, c.expected.style);
    // Only the error box sounds the alarm, and before it shows.
    const bool alarmed = c.expected.kind == BoxKind::kError;
    EXPECT_EQ(user.alarms(),
              alarmed ? std::vector<AlarmKind>{AlarmKind::kError} : std::vector<AlarmKind>{});
  }
}

// EXPECT_NONFATAL_FAILURE accepts exactly one failure from this call. The missing answer must
// therefore be reported once while Question still returns false; a true would add a second
// failure.
void AskUnanswered() {
  ScriptedUser user;
  EXPECT_FALSE(Question(nullptr, "Import them now?", "QuillPost"));  // the headless answer
}
void AnswerWithWrongButton() {
  ScriptedUser user;
  // A Yes/No box offers no OK, so the queued id cannot be pressed. The expected text names the id
  // as a number, 1.
  user.Answer(kMbidOk);
  Question(nullptr, "Import them now?", "QuillPost");
}
// No box is opened, so the complaint comes when `user` goes out of scope. Keeping it local to a
// function puts its destructor inside the statement that EXPECT_NONFATAL_FAILURE watches.
void LeaveAnswerUnused() {
  ScriptedUser user;
  user.AnswerYes();
}

TEST_F(MessageBoxTest, ScriptedUserFailsOnUnexpectedOrUnusedAnswers) {
  EXPECT_NONFATAL_FAILURE(AskUnanswered(), "unexpected message box \"QuillPost\"");
  EXPECT_NONFATAL_FAILURE(AnswerWithWrongButton(), "has no button 1");
  EXPECT_NONFATAL_FAILURE(LeaveAnswerUnused(), "never used");
}

TEST_F(MessageBoxTest, HeadlessBoxesGoToStandardErrorAndQuestionsAreAnsweredNo) {
  // The calls below have no scripted user. On a platform with a real screen they would open boxes
  // and wait for a person, so the test stops here instead.
  ASSERT_TRUE(IsHeadless());  // the tests run offscreen
  ::testing::internal::CaptureStderr();
  Notice(nullptr, "No new packets.", "Import");
  const bool yes = Question(nullptr, "Would you like to import them now?", "QuillPost");
  const int pressed = MessageBox(nullptr, "Go on?", "Pack", kMbOkCancel);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(yes);
  EXPECT_EQ(pressed, kMbidCancel);
  // Each line is the program's prefix, the caption, then the text, which is why a box captioned
  // QuillPost shows the name twice. Only boxes with a choice add the reply; the notice has none.
  EXPECT_EQ(err,
            "QuillPost: Import: No new packets.\n"
            "QuillPost: QuillPost: Would you like to import them now? [answered No]\n"
            "QuillPost: Pack: Go on? [answered Cancel]\n");
}

// A null field means the variable is unset. Only the first row, with all three unset, may choose
// offscreen: a named platform, an X display or a Wayland display each prevents it.
TEST(HeadlessPlatformTest, OffscreenIsChosenOnlyWhenThereIsNoDisplayAndNoChoice) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool chosen;
  } cases[] = {
      {nullptr, nullptr, nullptr, true},
      {"xcb", nullptr, nullptr, false},
      {nullptr, ":0", nullptr, false},
      {nullptr, nullptr, "wayland-0", false},
  };
  const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                              qgetenv("WAYLAND_DISPLAY")};
  const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  for (const Case& c : cases) {
    const char* values[] = {c.platform, c.display, c.wayland};
    // All three variables are set or removed for every row, so the "offscreen" written by the
    // first row does not carry over into the next.
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        qunsetenv(names[i]);
      } else {
        qputenv(names[i], values[i]);
      }
    }
    EXPECT_EQ(UseOffscreenWithoutDisplay(), c.chosen);
    // qgetenv gives an empty array for an unset variable, so "" stands for a platform that was
    // left unset, as in the two rows with a display.
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"),
              QByteArray(c.chosen ? "offscreen" : (c.platform ? c.platform : "")));
  }
  // The environment belongs to the whole process, so later tests would see the last row's values
  // without this. The checks above are EXPECTs, which do not return early, so the loop is reached
  // even when one fails.
  for (int i = 0; i < 3; ++i) {
    if (saved[i].isEmpty()) {
      qunsetenv(names[i]);
    } else {
      qputenv(names[i], saved[i]);
    }
  }
}

TEST_F(MessageBoxTest, FileAndFontDialogsTakeTheScriptedChoice) {
  ScriptedUser user;
  // Choices are taken in the order queued: the path goes to the open dialog, and nullopt, meaning
  // cancelled, to the save dialog.
  user.ChooseFile("in/MYBBS.QWK").ChooseFile(std::nullopt);
  const FontChoice font{"DejaVu Sans Mono", 12, true, false};
  user.ChooseFont(font);

  EXPECT_EQ(OpenFileDialog(nullptr, {.title = "Import", .directory = "in", .pattern = "*.Q*"}),
            "in/MYBBS.QWK");
  EXPECT_EQ(SaveFileDialog(nullptr, {.title = "Export"}), std::nullopt);
  EXPECT_EQ(FontDialog(nullptr, {.title = "Reading", .initial = {"Courier", 10}}), font);

  ASSERT_EQ(user.file_requests().size(), 2u);
  EXPECT_EQ(user.file_requests()[0].kind, FileDialogKind::kOpen);
  EXPECT_EQ(user.file_requests()[0].directory, "in");
  EXPECT_EQ(user.file_requests()[0].pattern, "*.Q*");
  EXPECT_EQ(user.file_requests()[1].kind, FileDialogKind::kSave);
  ASSERT_EQ(user.font_requests().size(), 1u);
  EXPECT_EQ(user.font_requests()[0].initial.family, "Courier");
}

TEST_F(MessageBoxTest, HeadlessFileDialogIsCancelled) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenFileDialog(nullptr, {.title = "Import"}), std::nullopt);
  EXPECT_EQ(FontDialog(nullptr, {.title = "Reading"}), std::nullopt);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Only the part naming the dialog and its outcome is searched for, so the rest of the wording
  // may change. The whole capture is printed on failure.
  EXPECT_NE(err.find("Import: no file chosen"), std::string::npos) << err;
  EXPECT_NE(err.find("Reading: no font chosen"), std::string::npos) << err;
}

TEST_F(MessageBoxTest, WaitPointerShowsForItsScopeAndNests) {
  EXPECT_FALSE(WaitPointer::Active());
  {
    WaitPointer outer;
    {
      WaitPointer inner;
      // Read while both pointers exist. Once the inner one ends, the checks that follow show that
      // the outer one still holds the wait cursor.
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_TRUE(WaitPointer::Active());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_FALSE(WaitPointer::Active());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace qp::fw
