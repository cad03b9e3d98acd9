// GuiNotifier: a worker's reports turned into the main window's commands.
//
// Every worker (job) the main window starts gets its own notifier, which
// knows the job's number. Window requests are posted, never sent, so a
// worker never waits for the GUI thread on their account:
//
//   BusyBegin / BusyEnd      5003 / 5004 to the main window
//   ProgressOpen / Close     5008 / 5009 to the main window with the job:
//                            it opens and closes this job's Progress dialog
//   ProgressText / Percent   5015 / 5007 for this job's Progress dialog
//   StatisticsOpen           5018 to the main window with the job and the
//                            counters: this job's Statistics dialog, its OK
//                            disabled
//   StatisticsChanged        5007 for this job's Statistics dialog
//   StatisticsDone           5007 and 5004 (OK enabled) for it
//   Notice / Error           a notice or an "Error!" box through the message
//                            requests: the worker waits until it is answered
//   PacketImported           kPacketImportedMessage to the main window with
//                            the summary
//
// Commands for a job's own dialog travel to the main window inside a
// kJobWindowMessage, which forwards them; the GUI thread handles everything
// posted to it in order, so the dialog is open before they arrive.
//
//   qp::GuiNotifier notifier(main_window.ref(), requests.requester(), job);
//   qp::RunPack(base, list, purge, notifier);    // on the worker thread
//
// One notifier serves one worker thread; it may be made on any thread.
#pragma once

#include <any>
#include <string>

#include "framework/message_request.h"
#include "framework/window.h"
#include "msgbase/notifier.h"

namespace qp {

// Numbered messages of the main window, of its own numbering (not stored,
// not shared with other windows).
inline constexpr int kShowNoticeMessage = 9001;      // std::string: a notice to show
inline constexpr int kJobWindowMessage = 9003;       // JobWindowCommand
inline constexpr int kWorkerEndedMessage = 9004;     // int: the job whose thread is ending
inline constexpr int kBrowserEndedMessage = 9005;    // none: a browser started by the reader ended
inline constexpr int kPrintEndedMessage = 9006;      // PrintOutcome: a print job's thread is ending
inline constexpr int kNextSwitchMessage = 9007;      // none: run the next command-line switch
inline constexpr int kPacketImportedMessage = 9008;  // ImportSummary: a packet's import ended

// Which of a job's dialogs a forwarded command is for.
enum class JobWindow { kProgress, kStatistics };

// Payload of 5008 and 5009 (the job) and of 5018 (the job and its counters).
struct JobWindowRequest {
  int job = 0;
  Statistics counters{};
};

// Payload of kJobWindowMessage: `command` with `payload`, for the job's dialog.
struct JobWindowCommand {
  int job = 0;
  JobWindow window = JobWindow::kProgress;
  int command = 0;
  std::any payload;
};

class GuiNotifier final : public Notifier {
 public:
  GuiNotifier(fw::WindowRef main_window, fw::MessageRequester boxes, int job)
      : main_(std::move(main_window)), boxes_(std::move(boxes)), job_(job) {}

  void BusyBegin() override;
  void BusyEnd() override;
  void ProgressOpen() override;
  void ProgressClose() override;
  void ProgressText(std::string_view text) override;
  void ProgressPercent(int percent) override;
  void StatisticsOpen(const Statistics& counters) override;
  void StatisticsChanged(const Statistics& counters) override;
  void StatisticsDone(const Statistics& counters) override;
  void Notice(std::string_view text) override;
  void Error(std::string_view text) override;
  void PacketImported(const ImportSummary& summary) override;

 private:
  void Forward(JobWindow window, int command, std::any payload = {});

  fw::WindowRef main_;
  fw::MessageRequester boxes_;
  int job_;
};

}  // namespace qp
