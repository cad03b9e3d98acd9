#include "framework/wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace qp::fw {
namespace {
int wait_depth = 0;  // GUI thread only
}  // namespace

WaitPointer::WaitPointer() {
  ++wait_depth;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitPointer::~WaitPointer() {
  --wait_depth;
  QApplication::restoreOverrideCursor();
}

bool WaitPointer::Active() { return wait_depth > 0; }

void WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds poll) {
  if (done()) return;
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(static_cast<int>(poll.count()));
  // The timer only wakes the loop so that `done` is checked when no event comes.
  timer.start();
  while (!done()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace qp::fw
