/*
 * Tests menus built from one small template, first on their own and then inside a FrameWindow. The
 * MenuTest fixture gives each test a fresh Menu whose handler appends the chosen ids to chosen_.
 * The frame window tests build a second menu from the same template, and there RecordingProc
 * collects the choices as commands. Those commands are queued, so a test must deliver posted
 * events before it looks at them.
 */
#include "framework/menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "framework/frame_window.h"
#include "framework/keys.h"
#include "framework/scripted_user.h"

namespace qp::fw {
namespace {

// A small menu in the shape of the main menu: a pull-down and an item share id 401.
constexpr MenuItem kRead[] = {{.id = 600, .text = "~Recent", .shortcut = "Ctrl+R"},
                              {.id = 703, .text = "~Personal"}};
// The separator keeps the default id 0 and is not filed under any id, so no by-id call can reach
// it.
constexpr MenuItem kFile[] = {{.id = 700, .text = "~Import QWK packet", .shortcut = "Ctrl+I"},
                              {.kind = MenuItem::kSeparator},
                              {.id = 4076, .text = "~Quit", .shortcut = "Ctrl+Q"}};
constexpr MenuItem kMessages[] = {{.id = 399, .text = "~Read", .items = kRead},
                                  {.id = 704, .text = "~New"},
                                  {.id = 710, .text = "~Wrap", .style = MenuItem::kChecked}};
constexpr MenuItem kMaintenance[] = {{.id = 401, .text = "~Process"},
                                     {.id = 402, .text = "Pack & compress"}};
constexpr MenuItem kBar[] = {{.id = 401, .text = "~File", .items = kFile},
                             {.id = 400, .text = "~Messages", .items = kMessages},
                             {.id = 411, .text = "Maintenance", .items = kMaintenance}};
constexpr MenuTemplate kMenu{.id = 3000, .items = kBar};

// Items disabled or checked in one test do not carry over, since each test has its own fixture
// object and thus its own menu.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
  std::vector<int> chosen_;
  Menu menu_{kMenu, [this](int id) { chosen_.push_back(id); }};
};

TEST_F(MenuTest, EnableAndDisableByIdReachSubmenus) {
  struct Case {
    int id;
    bool enabled;
  } cases[] = {{600, false}, {704, false}, {700, false}, {600, true}, {704, true}};
  // The steps build on each other. The first three disable 600, 704 and 700, so their Choose calls
  // fail. The last two enable 600 and 704 again, which leaves exactly those two in chosen_, while
  // 700 stays disabled.
  for (const Case& c : cases) {
    EXPECT_TRUE(menu_.SetEnabled(c.id, c.enabled));
    EXPECT_EQ(menu_.IsEnabled(c.id), c.enabled) << c.id;
    EXPECT_EQ(menu_.Choose(c.id), c.enabled) << c.id;
  }
  EXPECT_EQ(chosen_, (std::vector<int>{600, 704}));
  EXPECT_FALSE(menu_.SetEnabled(9999, false));
  EXPECT_FALSE(menu_.Choose(9999));
}

TEST_F(MenuTest, ItemAndPullDownSharingAnIdAreToldApart) {
  EXPECT_TRUE(menu_.SetEnabled(401, false));  // the Process item only
  EXPECT_FALSE(menu_.IsEnabled(401));
  EXPECT_TRUE(menu_.IsSubmenuEnabled(401));  // the File pull-down stays
  // Import sits under the File pull-down, which also has id 401. It can be chosen only because the
  // call above left that pull-down alone.
  EXPECT_TRUE(menu_.Choose(700));
  EXPECT_FALSE(menu_.Choose(401));

  EXPECT_TRUE(menu_.SetSubmenuEnabled(401, false));  // now the File pull-down
  EXPECT_FALSE(menu_.Choose(700));                   // an item under a disabled pull-down
  // IsEnabled reports the item's own state and ignores its pull-downs. It can therefore be true
  // for an item that Choose refuses.
  EXPECT_TRUE(menu_.IsEnabled(700));
  EXPECT_EQ(chosen_, (std::vector<int>{700}));
}

TEST_F(MenuTest, CheckMarksAndTexts) {
  EXPECT_TRUE(menu_.IsChecked(710));
  EXPECT_TRUE(menu_.Choose(710));  // a checkable item toggles as the user clicks it
  EXPECT_FALSE(menu_.IsChecked(710));
  // Item 704 has no check style in the template, so this also covers SetChecked making an item
  // checkable.
  EXPECT_TRUE(menu_.SetChecked(704, true));
  EXPECT_TRUE(menu_.IsChecked(704));
  EXPECT_EQ(menu_.Text(700), "~Import QWK packet");
  // The text is stored in Qt's form as "Pack && compress", so a plain "&" here shows that the
  // conversion back works.
  EXPECT_EQ(menu_.Text(402), "Pack & compress");
  EXPECT_EQ(menu_.Text(400), "~Messages");
  EXPECT_EQ(menu_.template_id(), 3000);
  EXPECT_EQ(menu_.Shortcut(4076), "Ctrl+Q");
  EXPECT_EQ(menu_.Shortcut(704), "");
  EXPECT_EQ(menu_.Shortcut(9999), "");
}

TEST_F(MenuTest, MnemonicMarkers) {
  struct Case {
    const char* ours;
    const char* qt;
    char letter;
  } cases[] = {{"~File", "&File", 'F'},
               {"Sub~ject", "Sub&ject", 'J'},
               {"A & B", "A && B", 0},
               {"", "", 0},
               {"Launch ~browser", "Launch &browser", 'B'},
               {"~1st", "&1st", '1'},
               {"End~", "End&", 0}};
  // Each row is checked in both directions. The row "End~" has a marker with no letter after it:
  // the marker survives both conversions, but the letter is 0.
  for (const Case& c : cases) {
    EXPECT_EQ(MnemonicToQt(c.ours), c.qt);
    EXPECT_EQ(MnemonicFromQt(c.qt), c.ours);
    EXPECT_EQ(MnemonicLetter(c.ours), c.letter) << c.ours;
  }
}

TEST_F(MenuTest, PopupAndMenuBarShowTheTemplate) {
  QMenu* popup = menu_.popup_menu();
  ASSERT_EQ(popup->actions().size(), 3);
  EXPECT_EQ(popup->actions()[1]->text(), QStringLiteral("&Messages"));
  menu_.Popup(QPoint(10, 10));
  EXPECT_TRUE(popup->isVisible());
  // Index 1 at the top is Messages, and index 1 inside it is New, after Read. Triggering the
  // action directly, without Choose, shows that the handler hangs on the action itself.
  popup->actions()[1]->menu()->actions()[1]->trigger();  // ~New
  EXPECT_EQ(chosen_, (std::vector<int>{704}));
  popup->close();

  QWidget window;
  QMenuBar* bar = menu_.CreateMenuBar(&window);
  ASSERT_EQ(bar->actions().size(), 3);
  // The bar already exists at this point. Its third entry is the action of pull-down 411, so the
  // change must show without building a new bar.
  menu_.SetSubmenuEnabled(411, false);
  EXPECT_FALSE(bar->actions()[2]->isEnabled());
}

class RecordingProc : public WindowProc {
 public:
  void Create(FrameWindow& w) override { created_with_menu = w.menu() != nullptr; }
  void Command(FrameWindow&, int id, std::any&) override { commands.push_back(id); }
  // Answers with a value that depends on the id, so the sender can tell that its own message was
  // answered: 41 gives 42.
  std::any Message(FrameWindow&, int id, std::any&) override { return id + 1; }
  bool CloseRequested(FrameWindow&) override { return allow_close; }
  void Closed(FrameWindow&) override { closed = true; }

  bool created_with_menu = false;
  std::vector<int> commands;
  bool allow_close = false;
  bool closed = false;
};

TEST_F(MenuTest, FrameWindowGetsMenuChoicesAsCommandsAndMayRefuseToClose) {
  RecordingProc proc;
  FrameWindow window("QuillPost", proc, &kMenu);
  EXPECT_TRUE(proc.created_with_menu);
  window.Position(10, 10, 400, 300);

  // Choose succeeds at once, although the window's procedure hears of the choice only when the
  // queue is delivered.
  ASSERT_TRUE(window.menu()->Choose(600));
  window.ref().Post(Message::Command(5022));
  EXPECT_TRUE(proc.commands.empty());  // menu choices are queued like other commands
  QCoreApplication::sendPostedEvents();
  // The menu choice was queued before the posted command 5022, and the order must hold.
  EXPECT_EQ(proc.commands, (std::vector<int>{600, 5022}));
  auto answer = window.ref().Send(Message::Numbered(41));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(std::any_cast<int>(*answer), 42);

  // allow_close is still false, so the window must stay open and visible. The second Close, after
  // the flag changes, goes through.
  window.Close();
  EXPECT_FALSE(window.closed());
  EXPECT_TRUE(window.widget()->isVisible());
  proc.allow_close = true;
  window.Close();
  EXPECT_TRUE(window.closed());
  EXPECT_TRUE(proc.closed);
  EXPECT_FALSE(window.widget()->isVisible());
}

// A key typed into the active frame window, as the keyboard gives it: a key the
// focus widget does not take travels through the window's shortcuts first.
void Type(FrameWindow& window, const KeyPress& key) {
  QWidget* w = window.widget();
  // Without a focus widget the key goes to the window itself.
  QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
  // sendEvent does not take ownership. The temporary unique_ptr keeps the event alive until the
  // call returns, and then deletes it.
  QCoreApplication::sendEvent(target, KeyToQt(key).get());
  // A shortcut's command is only queued by the key, so it is delivered here, before the caller
  // compares.
  QCoreApplication::sendPostedEvents();
}

TEST_F(MenuTest, ShortcutKeysChooseEnabledItemsOnly) {
  RecordingProc proc;
  FrameWindow window("QuillPost", proc, &kMenu);
  window.Position(10, 10, 400, 300);
  // Shortcuts work only in the active window, and activation may arrive some time after the window
  // is shown. Typing earlier could make the keys do nothing.
  ASSERT_TRUE(testing::AwaitGui([&] { return QApplication::activeWindow() == window.widget(); }));
  Menu& menu = *window.menu();
  struct Case {
    const char* name;
    std::function<void()> before;
    KeyPress key;
    std::vector<int> chosen;
  } cases[] = {
      {"Ctrl+I chooses its item", [] {}, {'I', true}, {700}},
      {"an item under a pull-down", [] {}, {'R', true}, {600}},
      {"a disabled item's key does nothing",
       [&] { menu.SetEnabled(4076, false); },
       {'Q', true},
       {}},
      {"enabled again, it works", [&] { menu.SetEnabled(4076, true); }, {'Q', true}, {4076}},
      {"an item under a disabled pull-down does nothing",
       [&] { menu.SetSubmenuEnabled(399, false); },
       {'R', true},
       {}},
      {"a key no item has", [] {}, {'P', true}, {}},
  };
  // The rows share one window and run in order. Quit is disabled in the third row and enabled
  // again in the fourth, while pull-down 399 stays disabled to the end. Commands are cleared for
  // each row, so each sees only its own key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proc.commands.clear();
    c.before();
    Type(window, c.key);
    EXPECT_EQ(proc.commands, c.chosen);
  }
  // Without this the procedure would refuse the Close below.
  proc.allow_close = true;
  window.Close();
}

}  // namespace
}  // namespace qp::fw
