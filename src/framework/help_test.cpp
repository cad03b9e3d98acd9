/*
 * Tests the help lookup, the help window and the ways a user reaches them. Lookups run on a small
 * constant table without any window; the window tests write real HTML pages into a temporary
 * directory and check which panel the browser ends up on. The last tests drive a scripted modal
 * dialog and a frame window, sending F1 and pressing the help button to check the path from key
 * press to panel. Help windows are local to each test, because the newest one alive is the
 * program's help.
 */
#include "framework/help.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <cstdlib>
#include <fstream>

#include "framework/dialog.h"
#include "framework/frame_window.h"
#include "framework/scripted_user.h"
#include "testing/test_support.h"

namespace qp::fw {
namespace {

// Two windows in the shape of the program's help table.
constexpr HelpItem kMainItems[] = {{321, 321}, {322, 30000}, {323, 323}};
// Two items share panel 30157, so a panel number does not identify an item.
constexpr HelpItem kReaderItems[] = {{4060, 30157}, {4061, 30157}, {2001, 30175}};
// Window 4111 has no items, so every lookup in it falls back to its extended panel, 30154.
constexpr HelpSubtable kWindows[] = {
    {3000, 30000, kMainItems}, {1000, 30200, kReaderItems}, {4111, 30154, {}}};
constexpr HelpTable kTable{.id = 5350, .windows = kWindows};
// Same windows as kTable; only the general panel differs, so a different result for an unknown
// window comes from that field alone.
constexpr HelpTable kTableWithGeneralHelp{.id = 5350, .windows = kWindows, .general_panel = 321};

// Covers the three outcomes: 3000/321 finds the item's own panel, 1000/9999 misses the item and
// falls back to 30200, and 7777/321 finds nothing because the window is unknown, even though item
// 321 exists elsewhere.
TEST(HelpTableTest, PanelLookup) {
  struct Case {
    int window;
    int item;
    std::optional<int> item_panel;
    std::optional<int> panel;  // with the fallback to the extended help
  } cases[] = {
      {3000, 321, 321, 321},          {3000, 322, 30000, 30000},
      {1000, 4061, 30157, 30157},     {1000, 9999, std::nullopt, 30200},
      {4111, 1, std::nullopt, 30154}, {7777, 321, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the failing pair, for example "1000/9999", since all cases share the same two checks.
    SCOPED_TRACE(std::to_string(c.window) + "/" + std::to_string(c.item));
    EXPECT_EQ(ItemPanel(kTable, c.window, c.item), c.item_panel);
    EXPECT_EQ(PanelFor(kTable, c.window, c.item), c.panel);
  }
  EXPECT_EQ(ExtendedPanel(kTable, 1000), 30200);
  EXPECT_EQ(ExtendedPanel(kTable, 7777), std::nullopt);
}

TEST(HelpTableTest, PanelFilesAndTheirDirectory) {
  EXPECT_EQ(PanelPath("res/help", 30000), std::filesystem::path("res/help/30000.html"));
  ::setenv("QUILLPOST_RESOURCES", "/opt/qp", 1);
  EXPECT_EQ(DefaultHelpDirectory(), std::filesystem::path("/opt/qp/help"));
  ::unsetenv("QUILLPOST_RESOURCES");
  // Without the variable the base directory depends on the environment, so only the last component
  // is checked.
  EXPECT_EQ(DefaultHelpDirectory().filename(), "help");
}

TEST(HelpWindowTest, ShowsThePanelOfAnItemOrSaysThereIsNone) {
  testing::TestApplication();
  qp::testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so the page is on disk before it is
  // asked for. It is the only page written; every other panel counts as missing.
  std::ofstream(dir / "30000.html") << "<html><body><p>The main window.</p></body></html>";
  HelpWindow help(kTable, dir.path());
  EXPECT_EQ(help.browser()->windowTitle(), QStringLiteral("QuillPost Help"));
  EXPECT_EQ(help.current_panel(), 0);

  // Item 322 maps to panel 30000, the page that exists.
  EXPECT_TRUE(help.ShowFor(3000, 322));
  EXPECT_EQ(help.current_panel(), 30000);
  EXPECT_TRUE(help.browser()->isVisible());
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("The main window.")));

  EXPECT_FALSE(help.ShowFor(3000, 321));  // in the table, but no page
  EXPECT_EQ(help.current_panel(), 321);
  // The missing page's number appears in the substitute text.
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("321")));
  EXPECT_FALSE(help.ShowFor(7777, 1));  // not in the table
  // Window 3000's extended panel is 30000 again, so this succeeds after the two failures.
  EXPECT_TRUE(help.ShowExtended(3000));
  help.Hide();
  EXPECT_FALSE(help.browser()->isVisible());
}

// A help directory with a page for every panel of kTable.
class HelpPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApplication();
    // All six panel numbers used in kTable get a page, so a false result in these tests means a
    // failed lookup and not a missing file.
    for (int panel : {30000, 321, 30200, 30157, 30175, 30154}) {
      std::ofstream(PanelPath(dir_.path(), panel)) << "<p>panel " << panel << "</p>";
    }
  }
  qp::testing::TempDir dir_;
};

TEST_F(HelpPagesTest, OpensOnTheScreenAndEscapeClosesIt) {
  HelpWindow help(kTable, dir_.path());
  ASSERT_TRUE(help.ShowPanel(30000));
  QTextBrowser* b = help.browser();
  // The geometry excludes the window manager's frame; it must lie wholly inside the screen's free
  // area.
  EXPECT_TRUE(b->screen()->availableGeometry().contains(b->geometry()));
  EXPECT_EQ(b->windowModality(), Qt::NonModal);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once, so the result can be checked without running an event loop.
  QCoreApplication::sendEvent(b, &escape);
  EXPECT_FALSE(b->isVisible());
}

TEST_F(HelpPagesTest, TheLastHelpWindowIsTheProgramsHelp) {
  // Holds only if earlier tests left no help window alive.
  EXPECT_EQ(HelpWindow::Current(), nullptr);
  EXPECT_FALSE(ShowHelp(3000, 321));  // no help: nothing happens
  {
    HelpWindow first(kTable, dir_.path());
    {
      HelpWindow second(kTableWithGeneralHelp, dir_.path());
      EXPECT_EQ(HelpWindow::Current(), &second);
      EXPECT_TRUE(ShowHelp(7777, 1));  // a window the table does not know: general help
      // Window 7777 has no entry, so the general panel 321 is shown.
      EXPECT_EQ(second.current_panel(), 321);
      second.Hide();
    }
    // The inner window's destructor has put the first one back.
    EXPECT_EQ(HelpWindow::Current(), &first);
    EXPECT_FALSE(ShowHelp(7777, 1));  // no general help in this table
    // A lookup without a result never reaches ShowPanel, so the number is still the initial 0.
    EXPECT_EQ(first.current_panel(), 0);
  }
  EXPECT_EQ(HelpWindow::Current(), nullptr);
}

// The reader's shape: a control with a panel, one without, a help button.
constexpr int kNext = 2001, kQuit = 2004, kHelpButton = 5352, kText = 1001;
// Of these ids only kNext (2001) is listed in kReaderItems, with panel 30175; kText is not, so its
// help is the window's 30200.
constexpr Control kReaderControls[] = {
    {.kind = ControlKind::kMultiLine, .id = kText},
    {.kind = ControlKind::kPushButton, .id = kNext, .text = "~Next"},
    {.kind = ControlKind::kPushButton, .id = kHelpButton, .text = "~Help", .style = kHelp},
    {.kind = ControlKind::kPushButton, .id = kQuit, .text = "Q~uit"},
};
constexpr DialogTemplate kReader{.id = 1000, .title = "Read Message", .controls = kReaderControls};

// Records each command id that reaches the procedure, so the test can show which keys and buttons
// did not.
class CommandLog : public DialogProc {
 public:
  bool Command(Dialog&, int id, std::any&) override {
    commands.push_back(id);
    return false;
  }
  std::vector<int> commands;
};

TEST_F(HelpPagesTest, F1AndHelpButtonsShowThePanelsOfTheirWindow) {
  HelpWindow help(kTable, dir_.path());
  testing::ScriptedUser user;
  CommandLog proc;
  const KeyPress f1{kKeyF1};
  // The script is set up before RunDialog because that call returns only once the dialog is over.
  // Its id, 1000, is that of kReader.
  user.Expect(testing::DialogScript(1000)
                  .Inspect([](Dialog& d) { d.SetFocus(kNext); })
                  .Key(f1)
                  .Inspect([&](Dialog&) {
                    EXPECT_EQ(help.current_panel(), 30175);  // the button's own panel
                    // Over a modal dialog the help is modal too, or it could not be read.
                    EXPECT_EQ(help.browser()->windowModality(), Qt::ApplicationModal);
                    // Hidden after each check, so the next step has to show the window again.
                    help.Hide();
                  })
                  .Inspect([](Dialog& d) { d.SetFocus(kText); })
                  .Key(f1)
                  .Inspect([&](Dialog&) {
                    EXPECT_EQ(help.current_panel(), 30200);  // none: the window's
                    help.Hide();
                    // Moves the help to another panel first; otherwise the 30200 left from the F1
                    // step would let the button check pass even if the button did nothing.
                    help.ShowPanel(321);
                  })
                  .Press(kHelpButton)
                  .Inspect([&](Dialog& d) {
                    EXPECT_EQ(help.current_panel(), 30200);
                    EXPECT_TRUE(help.browser()->isVisible());
                    // The help button must not end the dialog as kQuit does.
                    EXPECT_FALSE(d.dismissed());
                    help.Hide();
                  })
                  .Press(kQuit));
  EXPECT_EQ(RunDialog(kReader, proc), kQuit);
  EXPECT_EQ(proc.commands, (std::vector<int>{kQuit}));  // neither F1 nor Help
}

TEST_F(HelpPagesTest, F1InAFrameWindowShowsItsPanel) {
  HelpWindow help(kTable, dir_.path());
  // Static because the constexpr template below refers to this array, and a constant expression
  // cannot hold the address of an automatic variable.
  static constexpr MenuItem kItems[] = {{.id = 321, .text = "Help ~index"}};
  constexpr MenuTemplate kMenu{.id = 3000, .items = kItems};
  // The base class is enough: its handlers do nothing by default.
  WindowProc proc;
  FrameWindow main("QuillPost", proc, &kMenu);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // The frame uses its menu's template id, 3000, as its help id and passes kNoId as the item, so
  // the lookup ends at the window's extended panel, 30000.
  QCoreApplication::sendEvent(main.widget(), &f1);
  EXPECT_EQ(help.current_panel(), 30000);
  // No modal dialog is running here, unlike in the dialog test.
  EXPECT_EQ(help.browser()->windowModality(), Qt::NonModal);
  help.Hide();
}

}  // namespace
}  // namespace qp::fw
