// The main window's workers and its close: threads joined as they end, a
// Progress dialog per job, the export as a worker, message boxes asked for by
// workers, and a close that waits for running work without holding up the
// GUI thread.
#include <gtest/gtest.h>

#include "framework/menu.h"
#include "resources/commands.h"
#include "testing/main_window_fixture.h"

namespace qp {
namespace {

using testing::Await;
using testing::Hold;
using testing::MainWindowTest;
using testing::Pump;
using testing::ShownWindows;

class MainWindowWorkersThreaded : public MainWindowTest {
 protected:
  // An outgoing message to BBS1 (the only board), with the out/ directory.
  void SeedOutgoing() {
    MessageEntry out = Message(1, 1, 0, "Re: Hello");
    out.ToName = "SYSOP";
    out.SetOutgoing(true);
    Seed(1, {out});
    std::filesystem::create_directory(dir_ / "out");
  }
  bool Exported() const { return std::filesystem::exists(dir_ / "out" / "BBS1.REP"); }
  bool StillOutgoing() { return session_->list.At(0)->IsOutgoing(); }
};

TEST_F(MainWindowWorkersThreaded, AWorkerIsJoinedWhenItEndsNotAtExit) {
  // The bug: finished workers were joined only when the program ended.
  Open();
  Hold& hold = NewHold();
  proc_->StartWorker([&](Notifier&) { hold.Wait(); });
  ASSERT_TRUE(Await([&] { return hold.arrived(); }));
  EXPECT_EQ(proc_->running_workers(), 1);
  hold.Release();
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0; }));
  EXPECT_FALSE(window_->closed());
}

TEST_F(MainWindowWorkersThreaded, EachJobKeepsItsOwnProgressDialogUntilItEnds) {
  // The bug: one Progress slot for all jobs. A search started during an
  // import took the import's dialog away, and the import's end then closed
  // the search's.
  Open();
  Hold& first = NewHold();
  Hold& second = NewHold();
  for (Hold* hold : {&first, &second}) {
    proc_->StartWorker([hold](Notifier& n) {
      n.ProgressOpen();
      n.ProgressText("Working");
      hold->Wait();
      n.ProgressClose();
    });
    ASSERT_TRUE(Await([&] { return hold->arrived(); }));
  }
  ASSERT_TRUE(Await([&] { return proc_->open_progress_windows() == 2; }));
  const std::vector<QWidget*> shown = ShownWindows("Progress");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0]->pos(), shown[1]->pos()) << "one covers the other";

  first.Release();
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 1; }));
  Pump();
  EXPECT_EQ(proc_->open_progress_windows(), 1);
  EXPECT_EQ(ShownWindows("Progress").size(), 1u);

  second.Release();
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0; }));
  Pump();
  EXPECT_EQ(proc_->open_progress_windows(), 0);
  EXPECT_TRUE(ShownWindows("Progress").empty());
}

TEST_F(MainWindowWorkersThreaded, TheExportIsAWorkerThatWaitsBehindRunningWork) {
  // The bug: the export ran the archivers on the GUI thread, and waited
  // there for running imports, freezing the window.
  SeedOutgoing();
  Open();
  Hold& import = RunningImport();
  testing::WindowsShown shown;
  Choose(cmd::kExport);  // returns at once: the export waits on its own thread
  EXPECT_EQ(proc_->running_workers(), 2);
  EXPECT_FALSE(Exported());
  EXPECT_TRUE(StillOutgoing());

  import.Release();
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0 && !proc_->menus_disabled(); }));
  Pump();
  EXPECT_TRUE(Exported());
  EXPECT_FALSE(StillOutgoing());
  EXPECT_EQ(shown.titles, std::vector<std::string>{"Progress"});
  EXPECT_TRUE(user_->boxes().empty());
}

TEST_F(MainWindowWorkersThreaded, AWorkersNoticesAndErrorsReachTheUserAndItWaitsForThem) {
  Open();
  std::vector<std::string> after;  // what the worker did after each box, in order
  proc_->StartWorker([&](Notifier& n) {
    n.Notice("No new packets");
    after.push_back("notice answered");
    n.Error("The archiver ended with code 9.");
    after.push_back("error answered");
  });
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0; }));
  EXPECT_EQ(after, (std::vector<std::string>{"notice answered", "error answered"}));
  ASSERT_EQ(user_->boxes().size(), 2u);
  EXPECT_EQ(user_->boxes()[0].kind, fw::BoxKind::kNotice);
  EXPECT_EQ(user_->boxes()[0].text, "No new packets");
  EXPECT_EQ(user_->boxes()[1].kind, fw::BoxKind::kError);
  EXPECT_EQ(user_->boxes()[1].caption, "Error!");
  EXPECT_EQ(user_->alarms(), std::vector<fw::AlarmKind>{fw::AlarmKind::kError});
}

TEST_F(MainWindowWorkersThreaded, QuitWaitsForRunningWorkWithTheMenusOffAndTheWaitPointer) {
  Open();
  Hold& import = RunningImport();
  window_->ref().Post(fw::Message::Command(cmd::kQuit));
  ASSERT_TRUE(Await([&] { return proc_->close_waiting(); }));
  EXPECT_FALSE(window_->closed());
  EXPECT_TRUE(fw::WaitPointer::Active());
  const fw::Menu& menu = *window_->menu();
  for (int id : {cmd::kFileMenu, cmd::kMessagesMenu, cmd::kConfigureMenu, cmd::kBbsMenu,
                 cmd::kMaintenanceMenu})
    EXPECT_FALSE(menu.IsSubmenuEnabled(id)) << id;
  EXPECT_TRUE(menu.IsSubmenuEnabled(cmd::kHelpMenu));

  // Nothing new starts meanwhile, also from commands already on their way.
  window_->ref().Post(fw::Message::Command(cmd::kImportAllQwk));
  window_->ref().Post(fw::Message::Command(cmd::kPack));
  Pump();
  EXPECT_EQ(proc_->running_workers(), 1);

  import.Release();
  ASSERT_TRUE(Await([&] { return window_->closed(); }));
  EXPECT_EQ(proc_->running_workers(), 0);
  EXPECT_FALSE(fw::WaitPointer::Active());
}

TEST_F(MainWindowWorkersThreaded, TheCloseAsksToExportOnceNothingRunsAndClosesAfterTheExport) {
  SeedOutgoing();
  Open();
  bool exported_before_close = false;
  on_closed_ = [&] { exported_before_close = Exported() && !StillOutgoing(); };
  Hold& import = RunningImport();
  window_->Close();
  Pump();
  EXPECT_TRUE(proc_->close_waiting());
  EXPECT_TRUE(user_->boxes().empty()) << "asked while work was still running";

  user_->AnswerYes();
  import.Release();
  ASSERT_TRUE(Await([&] { return window_->closed(); }));
  EXPECT_TRUE(exported_before_close);
  ASSERT_EQ(user_->boxes().size(), 1u);
  EXPECT_EQ(user_->boxes()[0].caption, "Exit Quillpost");
}

}  // namespace
}  // namespace qp
