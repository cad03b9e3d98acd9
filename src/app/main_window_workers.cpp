// The main window's workers: their threads, the busy-sensitive menu state
// and each job's own Progress and Statistics dialogs.
#include <QPoint>
#include <QWidget>
#include <algorithm>

#include "app/gui_notifier.h"
#include "app/main_window.h"
#include "resources/commands.h"
#include "ui/shell_dialogs.h"

namespace qp {

namespace {

// Disabled between 5003 and 5004. Search, Import all QWK packets and the
// configuration items stay enabled.
constexpr int kBusySensitiveItems[] = {
    cmd::kRecent,     cmd::kPersonal,    cmd::kOutgoing,  cmd::kChronicle,  cmd::kArchived,
    cmd::kNewMessage, cmd::kExport,      cmd::kImportQwk, cmd::kImportSoup, cmd::kQuit,
    cmd::kSelectBbs,  cmd::kProcessItem, cmd::kPack,      cmd::kVerify};

// How far each further Progress dialog of jobs running at once is moved, so
// that it does not cover the ones already open.
constexpr int kProgressStep = 28;

int JobOf(const std::any& payload) {
  if (const auto* request = std::any_cast<JobWindowRequest>(&payload)) return request->job;
  return 0;
}

void CloseDialog(fw::WindowRef& dialog) {
  if (dialog.alive()) dialog.Send(fw::Message::Command(cmd::kOk));
  dialog = {};
}

}  // namespace

void MainWindow::StartWorker(std::function<void(Notifier&)> work) {
  const int job = next_job_++;
  const fw::WindowRef self = window_->ref();
  const fw::MessageRequester boxes =
      requests_ != nullptr ? requests_->requester() : fw::MessageRequester();
  jobs_.emplace(job, std::thread([self, boxes, job, work = std::move(work)] {
                  {
                    GuiNotifier notifier(self, boxes, job);
                    work(notifier);
                  }
                  // The thread's last word: the main window joins it on this.
                  self.Post(fw::Message::Numbered(kWorkerEndedMessage, job));
                }));
}

void MainWindow::WorkerEnded(int job) {
  auto it = jobs_.find(job);
  if (it == jobs_.end()) return;
  // It has posted its last message and returns: the join does not wait on
  // anything the worker could still be waiting for.
  it->second.join();
  jobs_.erase(it);

  // A job that left its dialogs behind: the Progress dialog goes, the
  // Statistics dialog stays for the user and can now be closed.
  if (auto w = job_windows_.find(job); w != job_windows_.end()) {
    CloseDialog(w->second.progress);
    if (w->second.statistics.alive())
      w->second.statistics.Send(fw::Message::Command(cmd::kEnableOk));
    job_windows_.erase(w);
  }
  if (job == switch_job_) {
    switch_job_ = 0;
    window_->ref().Post(fw::Message::Numbered(kNextSwitchMessage));
  }
  if (closing_ == Closing::kWaiting && jobs_.empty()) {
    window_->Close();
  } else {
    RefreshHome();
  }
}

void MainWindow::WorkerCommand(int id, std::any& payload) {
  switch (id) {
    case cmd::kDisableMenus:
      SetBusy(true);
      break;
    case cmd::kEnableMenus:
      SetBusy(false);
      break;
    case cmd::kOpenProgress:
      OpenJobProgress(JobOf(payload));
      break;
    case cmd::kCloseProgress:
      CloseJobProgress(JobOf(payload));
      break;
    case cmd::kOpenStatistics: {
      const auto* request = std::any_cast<JobWindowRequest>(&payload);
      OpenJobStatistics(JobOf(payload), request != nullptr ? request->counters : Statistics{});
      break;
    }
    default:
      break;
  }
}

void MainWindow::SetBusy(bool busy) {
  disabled_depth_ = std::max(0, disabled_depth_ + (busy ? 1 : -1));
  fw::Menu* menu = window_ != nullptr ? window_->menu() : nullptr;
  if (menu == nullptr) return;
  const bool enabled = disabled_depth_ == 0;
  menu->SetSubmenuEnabled(cmd::kReadMenu, enabled);
  for (int id : kBusySensitiveItems) menu->SetEnabled(id, enabled);
}

int MainWindow::open_progress_windows() const {
  return static_cast<int>(std::count_if(job_windows_.begin(), job_windows_.end(),
                                        [](const auto& w) { return w.second.progress.alive(); }));
}

void MainWindow::OpenJobProgress(int job) {
  JobWindows& windows = job_windows_[job];
  CloseDialog(windows.progress);  // a job opening it again starts afresh
  const int others = open_progress_windows();
  fw::Dialog* dialog = OpenProgressDialog(owner());
  if (QWidget* w = dialog->widget(); w != nullptr && others > 0)
    w->move(w->pos() + QPoint(others * kProgressStep, others * kProgressStep));
  windows.progress = dialog->ref();
}

void MainWindow::CloseJobProgress(int job) {
  auto it = job_windows_.find(job);
  if (it != job_windows_.end()) CloseDialog(it->second.progress);
}

void MainWindow::OpenJobStatistics(int job, const Statistics& counters) {
  fw::Dialog* dialog = OpenStatisticsDialog(owner(), counters);
  // OK stays off until the verification has ended.
  dialog->ref().Send(fw::Message::Command(cmd::kDisableOk));
  job_windows_[job].statistics = dialog->ref();
}

void MainWindow::ForwardToJobWindow(JobWindowCommand& command) {
  auto it = job_windows_.find(command.job);
  if (it == job_windows_.end()) return;
  const fw::WindowRef& dialog =
      command.window == JobWindow::kProgress ? it->second.progress : it->second.statistics;
  // On the GUI thread a Send is a direct call; a dialog already gone drops it.
  dialog.Send(fw::Message::Command(command.command, std::move(command.payload)));
}

}  // namespace qp
