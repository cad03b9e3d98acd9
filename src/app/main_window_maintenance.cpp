// The main window's maintenance commands: Process, and the pack and the
// verification, which run as workers behind the import gate (no import
// stores a message while they rewrite the text file or its offsets); also
// the check that follows a run that did not close the text file, and the
// tagline maintenance.
#include "app/main_window.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "msgbase/pack.h"
#include "msgbase/verify.h"
#include "resources/commands.h"
#include "ui/tagline_dialog.h"

namespace qp {

void MainWindow::MaintenanceCommand(int id, std::any&) {
  switch (id) {
    case cmd::kProcess: {
      fw::WaitPointer wait;
      ProcessAll(session_.list);
      break;
    }
    case cmd::kPack:
      StartWorker([this](Notifier& n) {
        ImportGate::Pass pass = session_.import_gate.Enter();
        RunPack(session_.base, session_.list, session_.purge, n);
      });
      break;
    case cmd::kVerify:
      StartWorker([this](Notifier& n) {
        ImportGate::Pass pass = session_.import_gate.Enter();
        RunVerify(session_.base, session_.list, session_.purge, n);
      });
      break;
    case cmd::kNotClosedCheck:
      SetBusy(true);
      fw::Notice(owner(),
                 "Quillpost did not shut down properly last time.\r\n\r\n"
                 "We need to verify the text file integrity before proceeding.",
                 "Text file not closed.");
      // The verify worker's end enables the menus again: the disable above
      // stands for its start.
      StartWorker([this](Notifier& n) {
        ImportGate::Pass pass = session_.import_gate.Enter();
        RunVerify(session_.base, session_.list, session_.purge, n);
        n.BusyEnd();
      });
      break;
    case cmd::kTaglines:
      RunTaglineMaintenanceDialog(session_.dir(), owner());
      break;
    default:
      break;
  }
}

}  // namespace qp
