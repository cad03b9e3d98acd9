// GuiNotifier: a worker's reports turned into the main window's commands.
//
//   BusyBegin / BusyEnd      5003 / 5004 posted to the main window
//   ProgressOpen / Close     5008 / 5009 sent to the main window (it opens
//                            and closes the Progress dialog)
//   ProgressText / Percent   5015 sent / 5007 posted to the Progress dialog
//   StatisticsOpen           5018 sent to the main window, then 5003 to the
//                            Statistics dialog (its OK disabled)
//   StatisticsChanged        5007 posted to the Statistics dialog
//   StatisticsDone           5007 and 5004 (OK enabled) to the dialog
//   Notice / Error           a notice or an "Error!" box, sent to the main
//                            window so that the worker waits for the answer
//
// One notifier serves one worker thread: the dialogs it learns of are its
// own state.
//
//   qp::GuiNotifier notifier(main_window.ref());
//   qp::RunPack(base, list, purge, notifier);    // on the worker thread
#pragma once

#include <string>

#include "framework/window.h"
#include "msgbase/notifier.h"

namespace qp {

// Numbered messages of the main window that carry a worker's message box
// (the text is the payload, a std::string). Not stored; own numbers.
inline constexpr int kShowNoticeMessage = 9001;
inline constexpr int kShowErrorMessage = 9002;

class GuiNotifier final : public Notifier {
 public:
  explicit GuiNotifier(fw::WindowRef main_window) : main_(std::move(main_window)) {}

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

 private:
  fw::WindowRef main_;
  fw::WindowRef progress_;    // set by ProgressOpen
  fw::WindowRef statistics_;  // set by StatisticsOpen
};

}  // namespace qp
