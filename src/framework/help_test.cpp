#include "framework/help.h"

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <cstdlib>
#include <fstream>

#include "framework/scripted_user.h"
#include "testing/test_support.h"

namespace qp::fw {
namespace {

// Two windows in the shape of the program's help table.
constexpr HelpItem kMainItems[] = {{321, 321}, {322, 30000}, {323, 323}};
constexpr HelpItem kReaderItems[] = {{4060, 30157}, {4061, 30157}, {2001, 30175}};
constexpr HelpSubtable kWindows[] = {{3000, 30000, kMainItems},
                                     {1000, 30200, kReaderItems},
                                     {4111, 30154, {}}};
constexpr HelpTable kTable{.id = 5350, .windows = kWindows};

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
  EXPECT_EQ(DefaultHelpDirectory().filename(), "help");
}

TEST(HelpWindowTest, ShowsThePanelOfAnItemOrSaysThereIsNone) {
  testing::TestApplication();
  qp::testing::TempDir dir;
  std::ofstream(dir / "30000.html") << "<html><body><p>The main window.</p></body></html>";
  HelpWindow help(kTable, dir.path());
  EXPECT_EQ(help.browser()->windowTitle(), QStringLiteral("QuillPost Help"));
  EXPECT_EQ(help.current_panel(), 0);

  EXPECT_TRUE(help.ShowFor(3000, 322));
  EXPECT_EQ(help.current_panel(), 30000);
  EXPECT_TRUE(help.browser()->isVisible());
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("The main window.")));

  EXPECT_FALSE(help.ShowFor(3000, 321));  // in the table, but no page
  EXPECT_EQ(help.current_panel(), 321);
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("321")));
  EXPECT_FALSE(help.ShowFor(7777, 1));  // not in the table
  EXPECT_TRUE(help.ShowExtended(3000));
  help.Hide();
  EXPECT_FALSE(help.browser()->isVisible());
}

}  // namespace
}  // namespace qp::fw
