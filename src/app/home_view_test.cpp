#include "app/home_view.h"

#include <QPushButton>

#include "resources/commands.h"
#include "resources/reading_templates.h"
#include "testing/main_window_fixture.h"
#include "tools/packet_maker.h"

namespace qp::testing {
namespace {

using fw::KeyPress;
using fw::testing::DialogScript;
using Pane = fw::Panes::Pane;

constexpr int kRecentColumn = 1, kNewColumn = 2, kPersonalColumn = 3, kOutgoingColumn = 4;

class HomeViewTest : public MainWindowTest {
 protected:
  HomeView& home() { return *proc_->home(); }
  fw::Panes& panes() { return home().panes(); }

  // Waits until every count asked for has been counted and shown.
  // Waits until every count asked for has been counted and shown (a store
  // asks by a message, which may still be on its way).
  void Counted() {
    for (int round = 0; round < 3; ++round) {
      Pump();
      ASSERT_TRUE(Await([&] { return home().counts() != nullptr && !home().counting(); }));
    }
  }
  std::string Cell(const std::string& node, int column) { return panes().TreeCell(node, column); }
  EntryPtr Find(std::string_view subject) {
    for (std::size_t i = 0; i < session_->list.Count(); ++i) {
      EntryPtr e = session_->list.At(i);
      if (e && e->Subject.View() == subject) return e;
    }
    return nullptr;
  }
  void Press(Pane pane, KeyPress key) {
    panes().PressKey(pane, key);
    Pump();
  }

  // Board 1: conference 1 holds A (to the user) and B (read); conference 3
  // holds C and D. Board 2: conference 1 holds E. An outgoing reply F.
  void SeedTwoBoards() {
    MessageEntry a = Message(1, 1, 10, "A");
    a.ToName = "JOE";
    MessageEntry b = Message(1, 1, 11, "B");
    b.ReadDate = PackDate({2024, 5, 1, 10, 0, 0});
    MessageEntry f = Message(1, 3, 0, "F");
    f.SetOutgoing(true);
    Seed(2, {a, b, Message(1, 3, 20, "C"), Message(1, 3, 21, "D"), Message(2, 1, 30, "E"), f});
    Registry registry;
    (void)registry.Load(dir_.path(), "");
    registry.Write([](BbsTable& boards) {
      boards.Find(1)->UserName = "JOE";
      boards.Find(1)->BoardName = "The Night Owl";
    });
    EXPECT_TRUE(registry.Save(dir_.path()).ok());
  }
};

TEST_F(HomeViewTest, BoardsShowTheirConferencesAndCounts) {
  SeedTwoBoards();
  Open();
  Counted();
  EXPECT_EQ(panes().TreeKeys(), (std::vector<std::string>{"b1", "b1/c1", "b1/c3", "b2", "b2/c1",
                                                          "out", "personal", "folders"}));
  EXPECT_EQ(Cell("b1", 0), "BBS1  The Night Owl");
  EXPECT_EQ(Cell("b2", 0), "BBS2");  // no name of its own
  EXPECT_EQ(Cell("b1/c3", 0), "3  Chat");
  struct Row {
    const char* node;
    const char* recent;
    const char* unread;
    const char* personal;
    const char* outgoing;
  };
  for (const Row& r : {Row{"b1", "4", "3", "1", "1"}, Row{"b1/c1", "2", "1", "1", ""},
                       Row{"b1/c3", "2", "2", "0", ""}, Row{"b2", "1", "1", "0", "0"},
                       Row{"out", "", "", "", "1"}, Row{"personal", "", "1", "1", ""}}) {
    SCOPED_TRACE(r.node);
    EXPECT_EQ(Cell(r.node, kRecentColumn), r.recent);
    EXPECT_EQ(Cell(r.node, kNewColumn), r.unread);
    EXPECT_EQ(Cell(r.node, kPersonalColumn), r.personal);
    EXPECT_EQ(Cell(r.node, kOutgoingColumn), r.outgoing);
  }
}

// Each kind of change the user makes shows in the counts.
TEST_F(HomeViewTest, CountsFollowReadingMarkingProcessingAndStoring) {
  SeedTwoBoards();
  Open();
  Counted();
  // Choosing a conference lists it and makes its board current.
  ASSERT_TRUE(panes().SelectNode("b1/c3"));
  Pump();
  EXPECT_EQ(session_->current_bbs, 1);
  EXPECT_NE(window_->StatusText().find("BBS1"), std::string::npos);
  ASSERT_EQ(panes().TableRows(), 2);
  EXPECT_EQ(panes().TableCell(0, 1), "20");
  EXPECT_EQ(panes().TableCell(0, 0), "\u2022");  // unread

  // Showing a message reads it.
  panes().Focus(Pane::kTable);
  panes().SelectRow(0);
  Pump();
  EXPECT_NE(panes().Text().find("Body of C"), std::string::npos);
  EXPECT_NE(Find("C")->ReadDate, 0u);
  Counted();
  EXPECT_EQ(Cell("b1/c3", kNewColumn), "1");
  EXPECT_EQ(Cell("b1", kNewColumn), "2");

  // Discard D and process the list: it leaves Recent.
  Press(Pane::kTable, {.key = 'N'});
  ASSERT_EQ(panes().CurrentRow(), 1);
  Press(Pane::kTable, {.key = 'D', .ctrl = true});
  EXPECT_EQ(panes().TableCell(1, 0), "D");
  EXPECT_EQ(Find("D")->ArchiveOption, kArchiveDiscard);
  Press(Pane::kTable, {.key = 'P', .alt = true});
  Counted();
  EXPECT_EQ(Cell("b1/c3", kRecentColumn), "1");
  EXPECT_EQ(panes().TableRows(), 1);

  // A store (an import's batch) is counted as it arrives.
  MessageList& list = session_->list;
  std::vector<MessageEntry> batch = {Message(2, 1, 31, "G"), Message(2, 5, 32, "H")};
  MessageBase::Turn turn = session_->base.OpenTextFile();
  std::vector<TextLines> texts = {{"g"}, {"h"}};
  ASSERT_TRUE(session_->base.TryStoreMessages(turn, list, batch, texts).ok());
  Counted();
  EXPECT_EQ(Cell("b2", kRecentColumn), "3");
  EXPECT_EQ(Cell("b2/c5", kNewColumn), "1");
}

TEST_F(HomeViewTest, AnOutgoingMessageShownStaysUnread) {
  SeedTwoBoards();
  Open();
  Counted();
  ASSERT_TRUE(panes().SelectNode("out"));
  Pump();
  ASSERT_EQ(panes().TableRows(), 1);
  panes().SelectRow(0);
  Pump();
  EXPECT_NE(panes().Text().find("Body of F"), std::string::npos);
  EXPECT_EQ(Find("F")->ReadDate, 0u);  // its status character must not change
}

TEST_F(HomeViewTest, KeysMoveBetweenPanesAndReadOn) {
  SeedTwoBoards();
  Open();
  Counted();
  ASSERT_TRUE(panes().SelectNode("b1/c1"));
  panes().Focus(Pane::kTree);
  Pump();
  Press(Pane::kTree, {.key = fw::kKeyTab});
  EXPECT_EQ(panes().Focused(), Pane::kTable);
  Press(Pane::kTable, {.key = fw::kKeyTab});
  EXPECT_EQ(panes().Focused(), Pane::kText);
  Press(Pane::kText, {.key = fw::kKeyTab, .shift = true});
  EXPECT_EQ(panes().Focused(), Pane::kTable);

  // Space goes from unread to unread: A in conference 1, then on into
  // conference 3 (B was read before).
  Press(Pane::kTable, {.key = ' '});
  EXPECT_NE(panes().Text().find("Body of A"), std::string::npos);
  Press(Pane::kTable, {.key = ' '});
  EXPECT_EQ(panes().CurrentNode(), "b1/c3");
  EXPECT_NE(panes().Text().find("Body of C"), std::string::npos);
  Press(Pane::kTable, {.key = 'P'});
  EXPECT_EQ(panes().CurrentRow(), 0);

  // Enter opens the reader on the message, in its conference's view; its
  // Quit comes back here with the message still chosen.
  Press(Pane::kTable, {.key = 'N'});
  user_->Expect(DialogScript(res::kReaderDialogId)
                    .Inspect([](fw::Dialog& d) { EXPECT_EQ(d.Text(res::kReaderSubject), "D"); })
                    .Press(res::kReaderQuit));
  Press(Pane::kTable, {.key = fw::kKeyEnter});
  EXPECT_EQ(user_->dialogs_run(), std::vector<int>{res::kReaderDialogId});
  EXPECT_EQ(panes().TableCell(panes().CurrentRow(), 4), "D");
  Counted();
  EXPECT_EQ(Cell("b1", kNewColumn), "0");  // A, C and D have been shown
  EXPECT_EQ(Cell("b2", kNewColumn), "1");
}

// An import in the window leaves a note of what it brought until the user
// dismisses it; the same packet again brings nothing, and the counts stay.
TEST_F(HomeViewTest, ANoteTellsWhatEachImportBrought) {
  Seed(0, {});
  std::filesystem::create_directories(dir_ / "in");
  PacketPlan plan;
  plan.bbs_id = "ALPHA";
  plan.board_name = "Alpha Centauri BBS";
  plan.conferences = {{0, "Main"}, {1, "Chat"}};
  plan.messages = {{.conference = 0, .number = 1, .to = "JOHN DOE", .lines = {"One"}},
                   {.conference = 1, .number = 2, .lines = {"Two"}}};
  PosixSessionRunner runner;
  auto import = [&] {
    ASSERT_TRUE(MakeQwkPacket(plan, dir_ / "in" / "ALPHA.QWK", runner).ok());
    Choose(cmd::kImportAllQwk);
    ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0; }));
    Counted();
  };
  Open();
  import();
  EXPECT_TRUE(panes().NoteShowing());
  EXPECT_EQ(panes().NoteText(), "ALPHA.QWK: 2 messages stored (1 to you)");
  EXPECT_EQ(Cell("b1", 0), "ALPHA  Alpha Centauri BBS");
  EXPECT_EQ(Cell("b1", kNewColumn), "2");
  EXPECT_EQ(Cell("b1", kPersonalColumn), "1");

  import();
  EXPECT_EQ(panes().NoteText(),
            "ALPHA.QWK: 2 messages stored (1 to you)\n"
            "ALPHA.QWK: all 2 messages were already in the base");
  EXPECT_EQ(Cell("b1", kNewColumn), "2");
  // Dismissed, the note starts afresh with the next import.
  panes().Focus(Pane::kTree);
  Press(Pane::kTree, {.key = fw::kKeyTab, .shift = true});  // back round to the note's button
  // The window may not be the active one after the import's dialogs: its own focus.
  auto* dismiss = qobject_cast<QPushButton*>(window_->widget()->focusWidget());
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->accessibleName().toStdString(), "Dismiss");
  dismiss->click();
  Pump();
  EXPECT_FALSE(panes().NoteShowing());
  import();
  EXPECT_EQ(panes().NoteText(), "ALPHA.QWK: all 2 messages were already in the base");
}

TEST_F(HomeViewTest, PaneSizesAreKeptBetweenRuns) {
  SeedTwoBoards();
  Open();
  home().SetPaneSizes({150, 450, 100, 300});
  const std::vector<int> sizes = home().PaneSizes();
  user_->AnswerNo();  // export the outgoing reply now?
  window_->Close();
  ASSERT_TRUE(Await([&] { return window_->closed(); }));
  auto layout = ReadFileBytes(dir_ / kLayoutFile);
  ASSERT_TRUE(layout.ok());
  window_.reset();
  proc_.reset();
  session_.reset();
  Open();
  EXPECT_EQ(session_->pane_sizes, sizes);
}

}  // namespace
}  // namespace qp::testing
