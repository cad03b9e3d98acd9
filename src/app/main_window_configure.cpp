// The main window's Configure commands: the dialogs that edit the settings
// in memory (written to CONFIG.QP at the end of the run).
#include "ui/config_dialogs.h"
#include "app/main_window.h"
#include "ui/email_setup_dialog.h"
#include "resources/commands.h"

namespace qp {

void MainWindow::ConfigureCommand(int id, std::any&) {
  switch (id) {
    case cmd::kPaths:
      RunPathsDialog(session_.config, owner());
      break;
    case cmd::kUtilities:
      RunUtilitiesDialog(session_.config, owner());
      break;
    case cmd::kFunctionKeys:
      RunFunctionKeysDialog(session_.config, owner());
      break;
    case cmd::kEmailOptions:
      RunEmailSetupDialog(session_.config, session_.registry, owner());
      break;
    default:
      break;
  }
}

}  // namespace qp
