/*
 * Drives the main window as a user would, by menu commands, keys and posted messages, and checks
 * what it shows, stores and writes. A test seeds the message base if it needs one, opens the
 * window, queues the answers the scripted user will give, and then runs the command. The queue has
 * to be filled first because a dialog or box takes its answer while the command is still running.
 * Results are read from the recorded boxes and dialogs, from the session in memory and from the
 * files in the test's directory. Work done by a worker is awaited before its results are checked.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <cerrno>

#include "framework/keys.h"
#include "store/taglines.h"
#include "testing/faulty_disk.h"
#include "testing/main_window_fixture.h"
#include "tools/packet_maker.h"
#include "util/config_record.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::Await;
using testing::MainWindowTest;
using testing::Pump;

// Commands whose work runs on a worker that reports to the window.
class MainWindowThreaded : public MainWindowTest {};

TEST_F(MainWindowTest, BusyCommandsDisableAndEnableTheBusySensitiveItems) {
  Open();
  fw::Menu& menu = *window_->menu();
  // 5003 raises the window's busy depth from 0 to 1, and the sensitive items are enabled only at
  // depth 0. The message is posted, not sent, so nothing has changed until Pump delivers it.
  window_->ref().Post(fw::Message::Command(5003));
  Pump();
  for (int id : {600, 703, 701, 4075, 702, 704, 4074, 700, 4077, 4076, 4086, 40100, 402, 4110})
    EXPECT_FALSE(menu.IsEnabled(id)) << id;
  // The Read pull-down is switched by a call of its own, apart from the list of items, so it needs
  // its own check.
  EXPECT_FALSE(menu.IsSubmenuEnabled(399));
  EXPECT_TRUE(menu.IsSubmenuEnabled(401));  // the File pull-down shares 401 with Process
  for (int id : {5019, 5152, 5024, 5023, 5025, 5029, 321, 325})
    EXPECT_TRUE(menu.IsEnabled(id)) << id;
  // One 5004 balances the one 5003: the depth goes from 1 back to 0 and the items return. After
  // two 5003 a single 5004 would leave depth 1 and the items still off.
  window_->ref().Post(fw::Message::Command(5004));
  Pump();
  for (int id : {600, 704, 4076, 40100, 402, 4110}) EXPECT_TRUE(menu.IsEnabled(id)) << id;
  EXPECT_TRUE(menu.IsSubmenuEnabled(399));
}

TEST_F(MainWindowTest, ShortcutKeysRunTheirCommandsWhileTheirItemsAreEnabled) {
  Seed(1, {});
  Open();
  QWidget* w = window_->widget();
  // A shortcut acts in the active window: the main window, again once a dialog
  // it opened has gone.
  auto type = [&](char letter) {
    w->activateWindow();
    // Activation takes effect only once the event loop has run, so the key has to wait for it. A
    // failed ASSERT here leaves only the lambda; the test itself goes on.
    ASSERT_TRUE(fw::testing::AwaitGui([&] { return QApplication::activeWindow() == w; }));
    // Keys go to the widget with the focus, as real typing does; the window itself stands in when
    // nothing has it.
    QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
    QCoreApplication::sendEvent(target, fw::KeyToQt({.key = letter, .ctrl = true}).get());
    Pump();
  };
  // Busy: Quit is disabled, its key does nothing; Search stays enabled.
  window_->ref().Post(fw::Message::Command(5003));
  Pump();
  type('Q');
  EXPECT_FALSE(window_->closed());
  // With a single board already current, Search goes straight to its own dialog, so 5170 is the
  // only one recorded. Cancel makes Search return before it starts a worker.
  user_->Expect(DialogScript(5170).Press(fw::kIdCancel));
  type('F');
  EXPECT_EQ(user_->dialogs_run(), std::vector<int>{5170});
  window_->ref().Post(fw::Message::Command(5004));
  Pump();
  // Enabled again: Ctrl+Q closes the window.
  type('Q');
  EXPECT_TRUE(window_->closed());
}

TEST_F(MainWindowTest, EmptyViewsShowTheirNoticeWithoutSelectBbsForTheOnlyBbs) {
  Seed(1, {});
  Open();
  // ShowView calls SelectBbs only while current_bbs is 0, so this value is what keeps the dialog
  // list empty at the end.
  EXPECT_EQ(session_->current_bbs, 1);
  struct Case {
    int command;
    const char* caption;
    const char* text;
  } cases[] = {{600, "Recent", "No recent messages."},
               {703, "Personal", "No personal messages."},
               {701, "Outgoing", "No outgoing messages."},
               {4075, "Chronicle", "No messages."},
               {702, "Archived", "No archived messages."}};
  for (const auto& c : cases) {
    Choose(c.command);
    ASSERT_FALSE(user_->boxes().empty());
    // Captions differ from case to case, so a box left over from the case before cannot pass for
    // the new one.
    EXPECT_EQ(user_->boxes().back().caption, c.caption);
    EXPECT_EQ(user_->boxes().back().text, c.text);
  }
  EXPECT_TRUE(user_->dialogs_run().empty());
}

TEST_F(MainWindowTest, WithOneBbsSelectBbsIsSkippedAndThatBbsBecomesCurrent) {
  // BBS > Select, and a view while no BBS is current (the first board came
  // with an import after the start).
  Seed(1, {});
  Open();
  for (int command : {4086, 600}) {
    SCOPED_TRACE(command);
    // Reset in each round, so that the second command has to set the board itself: 4086 calls
    // SelectBbs directly, 600 reaches it through ShowView.
    session_->current_bbs = 0;
    Choose(command);
    EXPECT_EQ(session_->current_bbs, 1);
    EXPECT_TRUE(user_->dialogs_run().empty());
  }
}

TEST_F(MainWindowTest, RecentWithNoBbsChosenAsksForOneFirst) {
  Seed(2, {Message(2, 1, 5, "Hello")});
  Open();
  EXPECT_EQ(session_->current_bbs, 0);
  user_->Expect(DialogScript(4084).Key(fw::KeyPress{.key = fw::kKeyEscape}));  // cancelled
  Choose(600);
  // Cancelling leaves current_bbs at 0 and ShowView carries on with it. The conference list for
  // board 0 is empty, so the notice appears although board 2 has a message.
  EXPECT_EQ(user_->boxes().back().text, "No recent messages.");
}

TEST_F(MainWindowTest, TheBbsChosenInSelectBbsBecomesCurrent) {
  Seed(2, {Message(2, 1, 5, "Hello")});
  Open();
  // Rows count from 0, so row 1 is the second board and current_bbs ends as 2. The conference list
  // scripted next then has one line, for the one seeded message.
  user_->Expect(DialogScript(4084).Select(4085, 1).Press(1));
  user_->Expect(
      DialogScript(4020).Inspect([](fw::Dialog& d) { EXPECT_EQ(d.ItemCount(4019), 1); }).Press(2));
  Choose(600);
  EXPECT_EQ(session_->current_bbs, 2);
}

TEST_F(MainWindowThreaded, ImportAllStoresTheWaitingPacketsThroughTheProgressDialog) {
  std::filesystem::create_directory(dir_ / "in");
  PacketPlan plan;
  plan.conferences = {{0, "Main"}, {1, "Chat"}};
  // The remainder sends odd numbers to conference 1 and even ones to conference 0, 15 messages
  // each.
  for (int i = 1; i <= 30; ++i)
    plan.messages.push_back(
        {.conference = i % 2, .number = i, .lines = {"Line " + std::to_string(i)}});
  PosixSessionRunner runner;
  ASSERT_TRUE(MakeQwkPacket(plan, dir_ / "in" / "MYBBS.QWK", runner).ok());
  Open();
  // Has to exist before the command runs, since it records titles as windows appear. It still
  // knows the Progress dialog after that has closed, while ShownWindows looks only at what is open
  // now.
  testing::WindowsShown shown;
  Choose(5019);
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0 && !proc_->menus_disabled(); }));
  Pump();
  EXPECT_EQ(shown.titles, std::vector<std::string>{"Progress"});
  EXPECT_TRUE(testing::ShownWindows("Progress").empty());
  EXPECT_EQ(session_->list.Count(), 30u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in" / "MYBBS.QWK"));
  EXPECT_TRUE(user_->boxes().empty());
}

TEST_F(MainWindowTest, ClosingWithOutgoingMessagesOfAnyBbsAsksToExport) {
  MessageEntry out = Message(2, 1, 0, "Reply");
  out.SetOutgoing(true);
  Seed(2, {out});
  Open();
  // The outgoing message belongs to board 2 while board 1 is current; a check limited to the
  // current board would miss it.
  session_->current_bbs = 1;
  user_->AnswerNo();
  window_->Close();
  Pump();
  EXPECT_TRUE(window_->closed());
  ASSERT_EQ(user_->boxes().size(), 1u);
  EXPECT_EQ(user_->boxes()[0].caption, "Exit Quillpost");
  EXPECT_EQ(user_->boxes()[0].text,
            "You have outgoing messages.  Would you like to export them now?");
}

// With the data directory read-only, quitting used to end the program on
// the fatal path and every change of the session was lost without a word.
// Now the close names each file it could not save and asks; No keeps the
// program open, and once the disk takes writes again the close saves.
TEST_F(MainWindowTest, ClosingWhenFilesCannotBeSavedNamesThemAndLetsTheUserStay) {
  Seed(1, {Message(1, 1, 1, "Kept")});
  Open();
  session_->config.EmailAddress = "changed@example.org";
  {
    // The failing disk lasts only for this block. Pump stays inside it so that anything Close
    // leaves queued meets the same failure; after the brace, writes work again.
    testing::FailingOps read_only(1, EROFS);
    ScopedFileOps use(read_only);
    user_->AnswerNo();  // "Quit anyway?"
    window_->Close();
    Pump();
  }
  EXPECT_FALSE(window_->closed());
  ASSERT_EQ(user_->boxes().size(), 1u);
  EXPECT_EQ(user_->boxes()[0].caption, "Exit Quillpost");
  EXPECT_EQ(user_->boxes()[0].style & fw::kMbDefButton2, fw::kMbDefButton2);  // No by default
  // "Read-only file system" is the system's wording for EROFS: the box has to give the reason as
  // well as the file names.
  for (const char* named : {"MSGIDX.DAT", "CONFIG.QP", "Read-only file system", "Quit anyway?"})
    EXPECT_NE(user_->boxes()[0].text.find(named), std::string::npos) << named;
  EXPECT_FALSE(proc_->save_failed());

  window_->Close();  // the disk takes writes again
  Pump();
  EXPECT_TRUE(window_->closed());
  EXPECT_EQ(user_->boxes().size(), 1u);
  EXPECT_FALSE(proc_->save_failed());
  // Read back from disk, because the session in memory would hold the changed address even if
  // nothing had been saved.
  EXPECT_EQ(LoadConfig(dir_.path()).config.EmailAddress.View(), "changed@example.org");
}

TEST_F(MainWindowThreaded, TextFileLeftOpenLeadsToVerification) {
  Seed(1, {Message(1, 1, 1, "Kept")});
  {
    auto text = testing::ReadAll(dir_ / "MSGTXT.DAT");
    // A first byte of 1 marks the text file as left open. The verification sets it back to 0,
    // which the last check looks for.
    text[0] = 1;
    testing::WriteAll(dir_ / "MSGTXT.DAT", std::string(text.begin(), text.end()));
  }
  Open();
  // No workers running is also true before the verification starts, so the wait asks for the box
  // too.
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0 && !user_->boxes().empty(); }));
  ASSERT_TRUE(Await([&] { return !proc_->menus_disabled(); }));
  EXPECT_EQ(user_->boxes()[0].caption, "Text file not closed.");
  EXPECT_EQ(user_->boxes()[0].text,
            "Quillpost did not shut down properly last time.\r\n\r\n"
            "We need to verify the text file integrity before proceeding.");
  EXPECT_EQ(testing::ReadAll(dir_ / "MSGTXT.DAT")[0], 0);
}

TEST_F(MainWindowTest, WaitingPacketsAreOfferedOnlyWithoutArguments) {
  std::filesystem::create_directory(dir_ / "in");
  testing::WriteAll(dir_ / "in" / "MYBBS.QWK", "PK");
  user_ = std::make_unique<ScriptedUser>();
  user_->AnswerNo();
  // The empty argument list matters: in the import test above, plain Open() with a packet waiting
  // brings up no box.
  Open({});
  ASSERT_EQ(user_->boxes().size(), 1u);
  EXPECT_EQ(user_->boxes()[0].caption, "You've got mail!");
  EXPECT_EQ(user_->boxes()[0].text,
            "You have new mail packets.  Would you like to import them now?");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "in" / "MYBBS.QWK"));
}

TEST_F(MainWindowTest, ReplyByEmailTakesTheAddressFromTheText) {
  MessageEntry original = Message(1, 1, 9, "Question");
  Seed(1, {original});
  Open();
  session_->config.AutoReplyBbs = 1;
  session_->config.AutoReplyConference = 3;
  EntryPtr message = session_->list.At(0);
  ASSERT_NE(message, nullptr);
  // The stored text is "Body of Question": no address in it, so the selection
  // is used. The editor addresses the reply to it, privately, in conference 3,
  // and empties it in the source.
  user_->AnswerYes();
  user_->Expect(DialogScript(4030)
                    .Inspect([](fw::Dialog& d) {
                      EXPECT_EQ(d.Text(4032), "pick@example.org");
                      EXPECT_EQ(d.Text(4042), "3  Chat");
                      EXPECT_TRUE(d.IsChecked(5057));
                    })
                    .Press(2));
  // Send runs the command before it returns, unlike Post, so no Pump is needed and the results can
  // be checked at once.
  window_->ref().Send(
      fw::Message::Command(5012, ReplyRequest{message, *message, "pick@example.org"}));
  EXPECT_EQ(user_->boxes().back().caption, "Reply");
  EXPECT_EQ(user_->boxes().back().text, "Reply privately via E-Mail?");
  EXPECT_EQ(message->ReplyViaBbs, 1);
  EXPECT_EQ(message->ReplyViaConference, 3);
  EXPECT_EQ(message->ReplyAddress.View(), "");
  EXPECT_TRUE(message->IsPrivate());

  // No: the reply goes to the sender in the message's own conference.
  user_->AnswerNo();
  // The first reply left the stored entry private. Clearing that here lets the last IsPrivate
  // check speak for the second reply alone.
  message->SetPrivate(false);
  user_->Expect(DialogScript(4030)
                    .Inspect([](fw::Dialog& d) {
                      EXPECT_EQ(d.Text(4032), "SENDER");
                      EXPECT_EQ(d.Text(4042), "1  General");
                      EXPECT_FALSE(d.IsChecked(5057));
                    })
                    .Press(2));
  window_->ref().Send(fw::Message::Command(5012, ReplyRequest{message, *message, ""}));
  // The first reply set this to 1. ReplyToMessage clears the old route before it asks, so a No
  // leaves 0 and not the earlier board.
  EXPECT_EQ(message->ReplyViaBbs, 0);
  EXPECT_FALSE(message->IsPrivate());
  EXPECT_EQ(session_->list.Count(), 1u);  // both aborted: nothing stored
}

TEST_F(MainWindowTest, NewMessageGoesToTheFirstBoardsFirstConference) {
  Seed(2, {});
  Open();
  // Board 2 is current on purpose: NewMessage takes the front entry of the registry, so the editor
  // must still show BBS1.
  session_->current_bbs = 2;
  user_->Expect(DialogScript(4030)
                    .Inspect([](fw::Dialog& d) {
                      EXPECT_EQ(d.widget()->windowTitle().toStdString(), "New message");
                      EXPECT_EQ(d.Text(4043), "BBS1");
                      EXPECT_EQ(d.Text(4042), "1  General");
                      EXPECT_EQ(d.Text(4032), "All");
                      EXPECT_EQ(d.Text(4033), "");
                    })
                    .SetText(4033, "Hello")
                    .Type(4031, "First words")
                    .Press(1));
  Choose(704);
  ASSERT_EQ(session_->list.Count(), 1u);
  const EntryPtr stored = session_->list.At(0);
  EXPECT_TRUE(stored->IsOutgoing());
  EXPECT_EQ(stored->BbsNumber, 1);
  EXPECT_EQ(stored->Subject.View(), "Hello");
  TextLines lines;
  // Reads the text back from the message base, which shows that the body was stored along with its
  // list entry.
  ASSERT_TRUE(session_->base.ReadMessageText(*stored, lines).whole());
  EXPECT_EQ(lines, TextLines{"First words"});
}

TEST_F(MainWindowTest, NewMessageWithNoBoardOpensNothing) {
  Seed(0, {});
  Open();
  // With an empty registry NewMessage returns before it reaches OpenEditor, so no script is
  // queued.
  Choose(704);
  EXPECT_TRUE(user_->dialogs_run().empty());
}
TEST_F(MainWindowTest, ConfigurationDialogsChangeTheSettingsInMemory) {
  Open();
  user_->Expect(DialogScript(5058).SetText(5069, "incoming").Press(1));
  Choose(5024);
  EXPECT_EQ(session_->config.IncomingQwkPath.View(), "incoming");
  // OK changes only the session's settings; the dialog must not write the file itself.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CONFIG.QP"));
}

TEST_F(MainWindowTest, TaglinesAddressBookAndFontsOpenTheirDialogs) {
  Open();
  user_->Expect(DialogScript(5111).SetText(4034, "Carpe diem").Press(5115).Press(1));
  Choose(5150);
  // Unlike the settings, the taglines are already on disk when the dialog ends, with the window
  // still open.
  EXPECT_EQ(ReadTaglines(dir_ / kTaglinesFile).value(), std::vector<std::string>{"Carpe diem"});
  user_->Expect(DialogScript(5212).Press(2));
  Choose(5225);
  user_->Expect(DialogScript(5230).Press(2));
  Choose(5229);
  EXPECT_EQ(user_->dialogs_run(), (std::vector<int>{5111, 5212, 5230}));
}

TEST_F(MainWindowTest, BbsConfigurationChangesTheRegistryOfTheCurrentBoard) {
  Seed(2, {});
  Open();
  session_->current_bbs = 2;
  user_->Expect(DialogScript(5210)
                    .Inspect([](fw::Dialog& d) { EXPECT_EQ(d.Text(4043), "BBS2"); })
                    .Check(5240)  // AutoQuote
                    .Press(1));
  Choose(5028);
  // Taken after the dialog has ended, so it holds the change. Checking both boards shows that only
  // the current one was altered.
  const BbsTable boards = session_->registry.Snapshot();
  EXPECT_TRUE(boards.FindById("BBS2")->AutoQuote);
  EXPECT_FALSE(boards.FindById("BBS1")->AutoQuote);
}

TEST_F(MainWindowTest, BbsConfigurationNeverMakesABoardCurrent) {
  // Opening the dialog with no board chosen made board 1 current: the views
  // and Search stopped asking Select BBS, and Personal and Outgoing shrank to
  // one board.
  Seed(2, {});
  Open();
  session_->current_bbs = 0;
  user_->Expect(
      DialogScript(5210).Inspect([](fw::Dialog& d) { EXPECT_EQ(d.Text(4043), "BBS1"); }).Press(1));
  Choose(5028);
  // A 0 must survive, since it is what makes ShowView and Search ask for a board.
  EXPECT_EQ(session_->current_bbs, 0);
}

TEST_F(MainWindowTest, ProductInformationNamesVersionAndLicence) {
  Open();
  Choose(325);
  ASSERT_EQ(user_->boxes().size(), 1u);
  // Looks for parts of the text only, so the wording around them may change, but a new version
  // number has to be entered here too.
  EXPECT_NE(user_->boxes()[0].text.find("QuillPost 0.1.0"), std::string::npos);
  EXPECT_NE(user_->boxes()[0].text.find("MIT License"), std::string::npos);
}

}  // namespace
}  // namespace qp
