// The main window's account of what each import brought: one summary per
// packet, sent by the import's worker (kPacketImportedMessage).
#include <iostream>

#include "app/main_window.h"
#include "framework/interaction.h"

namespace qp {

void MainWindow::ShowImportSummary(const ImportSummary& summary) {
  if (fw::IsHeadless()) {
    // A run from a script or a cron job: one line per packet, for its log.
    std::cout << SummaryLine(summary) << "\n" << std::flush;
    return;
  }
  arrivals_.push_back(summary);
  ArrivalsChanged();
}

void MainWindow::ArrivalsChanged() {
  // The home window shows the arrivals (main_window_home.cpp).
}

}  // namespace qp
