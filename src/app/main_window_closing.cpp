// How the main window closes: Quit, the close button, the offer to export
// outgoing messages, and the wait for running work.
//
// The close goes on only when no worker runs. Until then it waits without
// holding up the GUI thread: the pull-downs that would start more work are
// off, the wait pointer shows, and the end of the last worker brings the
// close back. The offer to export comes once, when nothing runs any more;
// an export it starts is one more worker to wait for.
#include "app/main_window.h"
#include "framework/interaction.h"
#include "framework/message_box.h"
#include "resources/commands.h"

namespace qp {

namespace {

// Every pull-down except Help.
constexpr int kPullDownsOffWhileClosing[] = {
    cmd::kFileMenu, cmd::kMessagesMenu, cmd::kConfigureMenu, cmd::kBbsMenu, cmd::kMaintenanceMenu};

}  // namespace

void MainWindow::ClosingCommand(int id, std::any&) {
  // Quit: the close, which waits for running work itself.
  if (id == cmd::kQuit) window_->Close();
}

void MainWindow::WaitToClose() {
  if (closing_ == Closing::kWaiting) return;
  closing_ = Closing::kWaiting;
  if (fw::Menu* menu = window_->menu())
    for (int id : kPullDownsOffWhileClosing) menu->SetSubmenuEnabled(id, false);
  close_wait_.emplace();
}

bool MainWindow::HasOutgoingMessages() {
  return !BuildConferenceList(ViewKind::kOutgoing, session_.list, session_.registry,
                              session_.config, 0)
              .numbers.empty();
}

bool MainWindow::CloseRequested(fw::FrameWindow&) {
  if (closing_ == Closing::kClosed) return true;
  if (!jobs_.empty()) {
    WaitToClose();
    return false;
  }
  if (!export_offered_) {
    export_offered_ = true;
    session_.purge.Stop();
    if (HasOutgoingMessages() &&
        fw::Question(owner(), "You have outgoing messages.  Would you like to export them now?",
                     "Exit Quillpost")) {
      StartExport();
      WaitToClose();
      return false;
    }
  }
  // Everything is saved while the window is still there, so that what
  // cannot be saved (a full or read-only disk) is told, and the user may
  // stay, make room and quit again.
  if (home_) session_.pane_sizes = home_->PaneSizes();
  const std::vector<std::string> failures = session_.SaveAll();
  if (!failures.empty()) {
    std::string text = "These files could not be saved; each keeps what it held before:";
    for (const std::string& f : failures) text += "\n" + f;
    if (fw::IsHeadless() && fw::CurrentInteraction() == nullptr) {
      // Nobody to ask: told on standard error, and the exit code says so.
      fw::ErrorBox(text);
    } else if (!fw::Question(owner(), text + "\n\nQuit anyway? The changes they hold are lost.",
                             "Exit Quillpost", /*no_by_default=*/true)) {
      session_.purge.Start();
      return false;
    }
    save_failed_ = true;
  }
  closing_ = Closing::kClosed;
  close_wait_.reset();
  return true;
}

void MainWindow::Closed(fw::FrameWindow&) {
  if (options_.on_closed)
    options_.on_closed();
  else
    fw::Quit(exit_code());
}

}  // namespace qp
