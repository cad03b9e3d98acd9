/*
 * Runs whole dialogs that hold one list box with columns and checks what a dialog procedure sees
 * of it: item texts, selection, handles, Enter, and the column widths. In the dialog tests a
 * Recorder fills the list from Init, a DialogScript queued on a ScriptedUser holds the steps and
 * the checks, and RunDialog then plays them; the script has to be queued before RunDialog. Checks
 * on geometry go past Dialog to the QTreeWidget inside. The last test only validates templates and
 * opens no window.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"

namespace qp::fw {
namespace {

using testing::DialogScript;
using testing::ScriptedUser;

// The last column gives no width: ColumnList sizes the columns before it by their characters and
// stretches the last over what remains.
constexpr ListColumn kColumns[] = {
    {.title = "Mark", .width = 4}, {.title = "From", .width = 12}, {.title = "Subject"}};
// OK is the default button here, so an Enter that leaked out of the list would end the dialog.
constexpr Control kControls[] = {
    {.kind = ControlKind::kListBox, .id = 3003, .columns = kColumns},
    {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault},
    {.kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel},
};
constexpr DialogTemplate kTemplate{.id = 3001, .title = "Index", .controls = kControls};

// Records what reaches the procedure from the list.
class Recorder : public DialogProc {
 public:
  explicit Recorder(std::vector<std::string> items) : items_(std::move(items)) {}
  // Items go in one by one at the end, so an item's row is its index in items_.
  void Init(Dialog& d) override {
    for (const std::string& item : items_) d.AddItem(3003, item);
  }
  // The selection is read at the moment of the notification, so the recorded row also shows that
  // the selection had moved before Enter was reported.
  void Control(Dialog& d, int id, Notify what) override {
    if (id == 3003 && what == Notify::kEnter) entered.push_back(d.SelectedItem(3003));
  }
  std::vector<int> entered;

 private:
  std::vector<std::string> items_;
};

class ColumnListTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, so this comes ahead of each
  // test body.
  void SetUp() override { testing::TestApplication(); }
};

TEST_F(ColumnListTest, AnItemIsItsColumnsSeparatedByTabs) {
  // With three columns, "\tA\tB\tC\tD" splits into five parts: the empty one and "A" keep their
  // columns, and "B", "C" and "D" are joined with blanks in the third. "D" alone gets two empty
  // parts, so it reads back with two tabs.
  struct Case {
    const char* name;
    std::string given;
    std::string read_back;
  } cases[] = {
      {"one text per column", "K\tJOHN SMITH\tHello", "K\tJOHN SMITH\tHello"},
      {"fewer columns: the rest empty", "D", "D\t\t"},
      {"more columns: the last takes the rest, tabs made blanks", "\tA\tB\tC\tD", "\tA\tB C D"},
      {"no text", "", "\t\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text under test enters at row 1 through AddItem and, further down, at row 0 through
    // SetItemText, so inserting and replacing must split it alike. Replacing "x\ty\tz" also shows
    // that old cells are emptied.
    Recorder proc({"x\ty\tz", c.given});
    ScriptedUser user;
    user.Expect(DialogScript(3001)
                    .Inspect([&](Dialog& d) {
                      // A failed ASSERT returns from this lambda alone, not from the test.
                      ASSERT_EQ(d.ItemCount(3003), 2);
                      EXPECT_EQ(d.ItemText(3003, 1), c.read_back);
                      d.SetItemText(3003, 0, c.given);
                      EXPECT_EQ(d.ItemText(3003, 0), c.read_back);
                      auto* table = d.widget()->findChild<QTreeWidget*>();
                      ASSERT_NE(table, nullptr);
                      ASSERT_EQ(table->columnCount(), 3);
                      EXPECT_EQ(table->headerItem()->text(1), QStringLiteral("From"));
                    })
                    .Press(kIdCancel));
    RunDialog(kTemplate, proc);
  }
}

TEST_F(ColumnListTest, SelectionHandlesEnterAndDoubleClickWorkAsInAList) {
  Recorder proc({"\tA\tfirst", "\tB\tsecond", "\tC\tthird"});
  ScriptedUser user;
  user.Expect(DialogScript(3001)
                  .Select(3003, 1)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.SelectedItem(3003), 1);
                    EXPECT_EQ(d.Text(3003), "\tB\tsecond");
                    d.SetItemHandle(3003, 2, 77);
                    EXPECT_EQ(d.ItemHandle(3003, 2), 77);
                    // A row that was never given a handle reads as 0.
                    EXPECT_EQ(d.ItemHandle(3003, 0), 0);
                    // The key below goes to whatever has the focus, so the list must have it
                    // first.
                    d.SetFocus(3003);
                  })
                  .Key({kKeyEnter})
                  .Activate(3003, 2)
                  .Inspect([](Dialog& d) {
                    d.AddItems(3003, {"\tD\tfourth", "\tE"});  // at once, at the end
                    ASSERT_EQ(d.ItemCount(3003), 5);
                    EXPECT_EQ(d.ItemText(3003, 3), "\tD\tfourth");
                    EXPECT_EQ(d.ItemText(3003, 4), "\tE\t");
                    // The rows below a deleted one move up, so the text of row 1 is now found at
                    // row 0.
                    d.DeleteItem(3003, 0);
                    EXPECT_EQ(d.ItemText(3003, 0), "\tB\tsecond");
                    // kNoItem is out of range for the list, which SelectItem takes as a request to
                    // select nothing.
                    d.SelectItem(3003, kNoItem);
                    EXPECT_EQ(d.SelectedItem(3003), kNoItem);
                    d.ClearItems(3003);
                    EXPECT_EQ(d.ItemCount(3003), 0);
                  })
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  // Enter on the list is the list's alone: OK was pressed by the script only.
  EXPECT_EQ(proc.entered, (std::vector<int>{1, 2}));
}

TEST_F(ColumnListTest, ColumnsAreAsWideAsTheirCharactersAndCutLongTextsWithAnEllipsis) {
  const std::string long_name = "A SENDER WITH A VERY MUCH LONGER NAME THAN TWELVE";
  Recorder proc({"K\t" + long_name + "\tHello"});
  ScriptedUser user;
  user.Expect(DialogScript(3001)
                  .Inspect([&](Dialog& d) {
                    // The font change makes ColumnList compute its widths again, so the digit
                    // width below must be measured after this call.
                    d.SetFont(3003, FontChoice{"Monospace", 20, false, false});
                    auto* table = d.widget()->findChild<QTreeWidget*>();
                    ASSERT_NE(table, nullptr);
                    const QFontMetrics metrics(table->font());
                    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
                    // The widths follow the font: 4 and 12 characters and a margin.
                    EXPECT_GE(table->columnWidth(0), 4 * digit);
                    // A column is its characters plus the cell margins; the bounds allow those
                    // margins less than two digits.
                    EXPECT_LT(table->columnWidth(0), 6 * digit);
                    EXPECT_GE(table->columnWidth(1), 12 * digit);
                    EXPECT_LT(table->columnWidth(1), 14 * digit);
                    // The long name does not fit its column: the view cuts it
                    // with "…" inside its own cell, apart from the next one.
                    EXPECT_GT(metrics.horizontalAdvance(QString::fromStdString(long_name)),
                              table->columnWidth(1));
                    EXPECT_EQ(table->textElideMode(), Qt::ElideRight);
                    QTreeWidgetItem* row = table->topLevelItem(0);
                    const QRect from = table->visualItemRect(row);
                    const QRect name_cell = table->visualRect(table->model()->index(0, 1));
                    const QRect subject_cell = table->visualRect(table->model()->index(0, 2));
                    EXPECT_LE(name_cell.right(), subject_cell.left());
                    EXPECT_EQ(name_cell.width(), table->columnWidth(1));
                    // Both cells belong to one row: the last column's cell starts inside the
                    // rectangle of the first item.
                    EXPECT_TRUE(from.contains(subject_cell.topLeft()));
                    EXPECT_TRUE(table->header()->stretchLastSection());
                  })
                  .Press(kIdCancel));
  RunDialog(kTemplate, proc);
}

// Two equal widths make the proportional shrinking easy to check: the two columns must stay equal.
constexpr ListColumn kWideColumns[] = {
    {.title = "From", .width = 20}, {.title = "To", .width = 20}, {.title = "Subject"}};
constexpr Control kWideControls[] = {
    {.kind = ControlKind::kListBox, .id = 3003, .columns = kWideColumns},
    {.kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel},
};
constexpr DialogTemplate kWide{.id = 3001, .title = "Index", .controls = kWideControls};

TEST_F(ColumnListTest, ANarrowListShrinksTheColumnsUntilTheUserSetsAWidth) {
  Recorder proc({"A NAME\tANOTHER\tHello"});
  ScriptedUser user;
  user.Expect(DialogScript(3001)
                  .Inspect([&](Dialog& d) {
                    auto* table = d.widget()->findChild<QTreeWidget*>();
                    ASSERT_NE(table, nullptr);
                    const int digit = table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
                    const int from = table->columnWidth(0);
                    const int to = table->columnWidth(1);
                    // Activating the layout places the list at once, so the widths read after a
                    // call are those for the new size.
                    auto resize = [&](int characters) {
                      d.widget()->resize(characters * digit, d.widget()->height());
                      d.widget()->layout()->activate();
                    };
                    // Too narrow for 20 + 20 characters and the last column's
                    // 12: both give up room, in proportion.
                    resize(45);
                    // With a digit of 10 pixels and margins of 10, each column wants 210 of 420;
                    // if the room beside the last column is 300, each gets 210 * 300 / 420 = 150.
                    // The division rounds down, so the sum stays within the room.
                    const int fixed = table->columnWidth(0) + table->columnWidth(1);
                    EXPECT_LE(fixed + 12 * digit, table->viewport()->width());
                    EXPECT_LT(table->columnWidth(0), from);
                    EXPECT_EQ(table->columnWidth(0), table->columnWidth(1));
                    // Wide again: the template's widths.
                    resize(90);
                    // Each resize starts from the template's widths, not from the shrunken ones,
                    // so nothing is lost on the way back.
                    EXPECT_EQ(table->columnWidth(0), from);
                    EXPECT_EQ(table->columnWidth(1), to);
                    // A width the user dragged stays, also in a narrower list.
                    table->header()->resizeSection(0, from / 2);
                    resize(45);
                    EXPECT_EQ(table->columnWidth(0), from / 2);
                    // One width set by the user stops the fitting for the whole list, so the
                    // untouched column keeps its width too.
                    EXPECT_EQ(table->columnWidth(1), to);
                  })
                  .Press(kIdCancel));
  RunDialog(kWide, proc);
}

// The same columns are refused on an entry field and accepted on the list box of kTemplate.
TEST(ColumnTemplateTest, ColumnsOnlyOnListBoxes) {
  constexpr Control kBad[] = {{.kind = ControlKind::kEntry, .id = 1, .columns = kColumns}};
  EXPECT_FALSE(ValidateTemplate(DialogTemplate{.id = 9, .controls = kBad}).ok());
  EXPECT_TRUE(ValidateTemplate(kTemplate).ok());
}

}  // namespace
}  // namespace qp::fw
