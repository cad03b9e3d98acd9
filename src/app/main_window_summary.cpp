// The main window's account of what each import brought: one summary per
// packet, sent by the import's worker (kPacketImportedMessage).
#include <iostream>

#include "app/main_window.h"
#include "framework/interaction.h"

namespace qp {

void MainWindow::ShowImportSummary(const ImportSummary& summary) {
  if (fw::IsHeadless() && fw::CurrentInteraction() == nullptr) {
    // A run from a script or a cron job: one line per packet, for its log.
    std::cout << SummaryLine(summary) << "\n" << std::flush;
    return;
  }
  arrivals_.push_back(summary);
  ArrivalsChanged();
}

void MainWindow::ArrivalsChanged() {
  // The note above the home window's panes: a line per packet since it was
  // last dismissed.
  if (!home_) return;
  std::vector<std::string> lines;
  for (const ImportSummary& a : arrivals_) lines.push_back(SummaryLine(a));
  home_->ShowArrivals(lines);
}

}  // namespace qp
