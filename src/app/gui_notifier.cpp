/*
 * Turns a job's notifications into messages posted to the main window, tagged with the job where
 * they concern its windows. Opening and closing a window are commands to the main window itself,
 * while updates pass through Forward, which wraps them with the target window and an inner
 * command. Notices and errors bypass this path and go to the message boxes.
 */
#include "app/gui_notifier.h"

#include "resources/commands.h"

namespace qp {

void GuiNotifier::BusyBegin() { main_.Post(fw::Message::Command(cmd::kDisableMenus)); }

void GuiNotifier::BusyEnd() { main_.Post(fw::Message::Command(cmd::kEnableMenus)); }

void GuiNotifier::ProgressOpen() {
  main_.Post(fw::Message::Command(cmd::kOpenProgress, JobWindowRequest{job_}));
}

void GuiNotifier::ProgressClose() {
  main_.Post(fw::Message::Command(cmd::kCloseProgress, JobWindowRequest{job_}));
}

void GuiNotifier::ProgressText(std::string_view text) {
  // The message owns a copy of the text, so it does not depend on the caller's buffer.
  Forward(JobWindow::kProgress, cmd::kSetProgressText, std::string(text));
}

void GuiNotifier::ProgressPercent(int percent) {
  Forward(JobWindow::kProgress, cmd::kSetPercent, percent);
}

void GuiNotifier::StatisticsOpen(const Statistics& counters) {
  main_.Post(fw::Message::Command(cmd::kOpenStatistics, JobWindowRequest{job_, counters}));
}

void GuiNotifier::StatisticsChanged(const Statistics& counters) {
  // The progress window's command number is reused here with a Statistics payload instead of an
  // int; the window field tells them apart.
  Forward(JobWindow::kStatistics, cmd::kSetPercent, counters);
}

void GuiNotifier::StatisticsDone(const Statistics& counters) {
  // The final counters are posted before the command that enables OK.
  Forward(JobWindow::kStatistics, cmd::kSetPercent, counters);
  Forward(JobWindow::kStatistics, cmd::kEnableOk);
}

void GuiNotifier::Notice(std::string_view text) { boxes_.Notice(text, "QuillPost"); }

void GuiNotifier::Error(std::string_view text) { boxes_.ErrorBox(text); }

void GuiNotifier::PacketImported(const ImportSummary& summary) {
  main_.Post(fw::Message::Numbered(kPacketImportedMessage, summary));
}

void GuiNotifier::Forward(JobWindow window, int command, std::any payload) {
  main_.Post(fw::Message::Numbered(kJobWindowMessage,
                                   JobWindowCommand{job_, window, command, std::move(payload)}));
}

}  // namespace qp
