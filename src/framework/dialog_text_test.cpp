/*
 * Runs the text editing helpers of Dialog against real entry, combo box and multi-line controls.
 * The fixture opens one dialog from a shared template for each test, and the tests then address
 * its controls by id: they set a text, select or insert, and read back the text, cursor and
 * displayed lines. The proc behind the dialog counts change notifications, which shows how many
 * changes an edit is reported as. The last test goes through RunDialog instead, with a scripted
 * user doing the typing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QPlainTextEdit>
#include <algorithm>
#include <map>

#include "framework/dialog.h"
#include "framework/scripted_user.h"

namespace qp::fw {
namespace {

using testing::DialogScript;
using testing::ScriptedUser;

constexpr int kTextDialog = 9100;
constexpr int kEntry = 10, kCombo = 11, kEdit = 20, kLimited = 21;
// The edits differ on purpose: kEdit starts wrapped and has no limit set, while kLimited holds 10
// characters. The entry's limit admits the 300 characters one test puts in, so that limit is not
// what shortens them.
constexpr Control kControls[] = {
    {.kind = ControlKind::kEntry, .id = kEntry, .limit = 300},
    {.kind = ControlKind::kComboBox, .id = kCombo},
    {.kind = ControlKind::kMultiLine, .id = kEdit, .style = kWordWrap},
    {.kind = ControlKind::kMultiLine, .id = kLimited, .limit = 10},
    {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault},
};
constexpr DialogTemplate kTemplate{.id = kTextDialog, .title = "Text", .controls = kControls};

// Counts the change notifications of each control.
class CountingProc : public DialogProc {
 public:
  void Control(Dialog&, int id, Notify what) override {
    if (what == Notify::kChanged) ++changes[id];
  }
  // Keyed by control id; operator[] gives 0 for a control that never changed.
  std::map<int, int> changes;
};

class DialogTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApplication();
    auto proc = std::make_unique<CountingProc>();
    // Taken before the move, which leaves `proc` empty.
    proc_ = proc.get();
    d_ = OpenDialog(kTemplate, std::move(proc));
  }
  void TearDown() override {
    d_->Dismiss(kIdOk);
    // The fixture runs no event loop, so whatever is still posted after Dismiss is delivered here,
    // before the next test.
    QCoreApplication::sendPostedEvents();
  }
  // Gives the multi-line edit a width and lets the layout settle.
  void MakeEditWide(int width) {
    d_->widget()->resize(width, 400);
    // Applies the new size at once instead of waiting for a posted layout request. The width is
    // the dialog's; the edit gets what the layout leaves it.
    d_->widget()->layout()->activate();
  }
  CountingProc* proc_ = nullptr;
  Dialog* d_ = nullptr;
};

TEST_F(DialogTextTest, SelectionCursorAndInsertionInEveryTextControl) {
  const std::string long_line(280, 'x');
  struct Case {
    int id;
    std::string text;
    int anchor, position;
    std::string selected;
    std::string inserted;  // typed over the selection
    std::string after;
  } cases[] = {
      {kEntry, "Hello world", 6, 11, "world", "there", "Hello there"},
      {kEntry, "Hello world", 5, 0, "Hello", "Bye", "Bye world"},  // selected backwards
      {kCombo, "Conference", 0, 4, "Conf", "", "erence"},
      // Longer than any cut the layer makes elsewhere, and over a line end.
      {kEdit, "ab\n" + long_line + "\ncd", 1, 285, "b\n" + long_line + "\nc", "-\n-", "a-\n-d"},
      {kEdit, "line", 99, 2, "ne", "\n", "li\n"},  // an anchor past the end is the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    d_->SetText(c.id, c.text);
    d_->SetSelection(c.id, c.anchor, c.position);
    EXPECT_EQ(d_->SelectedText(c.id), c.selected);
    // The cursor sits at `position`, not at the larger end: selecting 5 to 0 leaves it at 0. The
    // texts are ASCII, so byte counts equal cursor positions.
    EXPECT_EQ(d_->CursorPosition(c.id), std::min<int>(c.position, int(c.text.size())));
    d_->InsertText(c.id, c.inserted);
    EXPECT_EQ(d_->FullText(c.id), c.after);
    EXPECT_EQ(d_->SelectedText(c.id), "");
    // The insertion replaces the selection from its smaller end: 5 to 0 with "Bye" gives 0 + 3 =
    // 3, and 99 to 2 with a line end gives 2 + 1 = 3.
    const int behind = int(std::min(c.anchor, c.position) + c.inserted.size());
    EXPECT_EQ(d_->CursorPosition(c.id), std::min<int>(behind, int(c.after.size())));
    d_->SetCursorPosition(c.id, 1);
    EXPECT_EQ(d_->CursorPosition(c.id), 1);
  }
}

TEST_F(DialogTextTest, MultiLineTextComesWholeOtherTextsAreCut) {
  const std::string message(1000, 'm');
  d_->SetText(kEdit, message);
  EXPECT_EQ(d_->Text(kEdit), message);
  d_->SetText(kEntry, std::string(300, 'e'));
  EXPECT_EQ(d_->Text(kEntry).size(), std::size_t(kMaxItemText));
}

TEST_F(DialogTextTest, UnwrappedLinesAreTheTextsLines) {
  using End = DisplayLine::End;
  // A text with n line ends gives n + 1 lines, the last marked kNone, so "ends\n" has an empty
  // second line and the empty text still has one.
  struct Case {
    std::string text;
    std::vector<DisplayLine> lines;
  } cases[] = {
      {"", {{"", End::kNone}}},
      {"one", {{"one", End::kNone}}},
      {"one\n\ntwo", {{"one", End::kNewline}, {"", End::kNewline}, {"two", End::kNone}}},
      {"ends\n", {{"ends", End::kNewline}, {"", End::kNone}}},
      {std::string(300, 'w'), {{std::string(300, 'w'), End::kNone}}},
  };
  // The template turns wrapping on; left on, the 300 letters would be broken at this width.
  d_->SetWordWrap(kEdit, false);
  EXPECT_FALSE(d_->WordWrap(kEdit));
  MakeEditWide(200);
  for (const Case& c : cases) {
    d_->SetText(kEdit, c.text);
    EXPECT_EQ(d_->DisplayedLines(kEdit), c.lines) << c.text;
  }
}

TEST_F(DialogTextTest, WrappedLinesFitTheWidthAndGiveTheTextBack) {
  // Paragraphs of words, one word longer than any line, and an empty line.
  std::string text;
  // Words 19, 39 and 59 end their paragraphs, so the line end added next makes an empty one.
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + (i % 20 == 19 ? "\n" : " ");
  text += "\n" + std::string(150, 'L') + " end";
  EXPECT_TRUE(d_->WordWrap(kEdit));  // the template's kWordWrap
  MakeEditWide(320);
  d_->SetText(kEdit, text);

  auto* edit = d_->widget()->findChildren<QPlainTextEdit*>().at(0);
  const QFontMetrics metrics(edit->font());
  const int width = edit->viewport()->width();
  const std::vector<DisplayLine> lines = d_->DisplayedLines(kEdit);
  std::string joined;
  int wrapped = 0;
  for (const DisplayLine& line : lines) {
    // What the edit shows of a line (its blanks at a break hang past the edge).
    const QString shown = QString::fromUtf8(line.text.c_str()).trimmed();
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << line.text;
    // A wrapped line adds nothing between itself and the next, because the blanks at the break are
    // already in its text.
    joined += line.text;
    if (line.end == DisplayLine::End::kNewline) joined += '\n';
    wrapped += line.end == DisplayLine::End::kWrapped ? 1 : 0;
  }
  EXPECT_EQ(joined, text);
  // Without real breaks, joining whole paragraphs would give the text back just as well.
  EXPECT_GT(wrapped, 3);
  EXPECT_EQ(lines.back().end, DisplayLine::End::kNone);
  // Each user's line end is one kNewline line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const DisplayLine& l) { return l.end == DisplayLine::End::kNewline; }),
            std::count(text.begin(), text.end(), '\n'));

  d_->SetWordWrap(kEdit, false);
  for (const DisplayLine& line : d_->DisplayedLines(kEdit)) {
    EXPECT_NE(line.end, DisplayLine::End::kWrapped);
  }
}

TEST_F(DialogTextTest, TypingBeyondTheLimitLosesWhatDoesNotFitOfTheTyping) {
  d_->SetText(kLimited, "0123456789abc");  // cut at the end
  EXPECT_EQ(d_->FullText(kLimited), "0123456789");
  d_->SetText(kLimited, "01234567");
  d_->SetCursorPosition(kLimited, 2);
  // Drops the counts from the SetText calls, leaving only those of the insertion.
  proc_->changes.clear();
  d_->InsertText(kLimited, "ABCD");  // two fit
  EXPECT_EQ(d_->FullText(kLimited), "01AB234567");
  EXPECT_EQ(proc_->changes[kLimited], 1);  // one change, not one for the typing and the cut
  // Lowering the limit cuts the text already there, from its end.
  d_->SetTextLimit(kLimited, 4);
  EXPECT_EQ(d_->FullText(kLimited), "01AB");
}

TEST(DialogTextScriptTest, TheScriptedUserTypesAndSelects) {
  testing::TestApplication();
  ScriptedUser user;
  CountingProc proc;
  // The script must be in place before RunDialog, which returns only once the dialog is closed.
  user.Expect(DialogScript(kTextDialog)
                  .SetText(kEdit, "Dear all,\n\nthanks")
                  .SelectText(kEdit, 0, 8)
                  .Type(kEdit, "Hi")
                  .SelectText(kEdit, 5, 99)
                  .Inspect([](Dialog& d) {
                    // "Hi" replaces the 8 characters of "Dear all", leaving 11, so the selection
                    // from 5 to 99 stops at 11.
                    EXPECT_EQ(d.FullText(kEdit), "Hi,\n\nthanks");
                    EXPECT_EQ(d.SelectedText(kEdit), "thanks");
                  })
                  .Type(kEntry, "typed")
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  EXPECT_GE(proc.changes[kEdit], 2);
  // Five typed letters arrive as one change.
  EXPECT_EQ(proc.changes[kEntry], 1);
}

}  // namespace
}  // namespace qp::fw
