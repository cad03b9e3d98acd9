// The main window's Configure commands: the dialogs that edit the settings
// in memory (written to CONFIG.QP, BBSCFG.DAT, ADDRBOOK.QP and FONTS.QP at
// the end of the run).
#include "app/main_window.h"
#include "resources/commands.h"
#include "ui/address_book_dialogs.h"
#include "ui/bbs_config_dialog.h"
#include "ui/config_dialogs.h"
#include "ui/email_setup_dialog.h"
#include "ui/font_dialog.h"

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
    case cmd::kBbsConferences:
      RunBbsConfigurationDialog(
          {session_.registry, session_.archivers, session_.list, session_.base},
          session_.current_bbs, owner());
      break;
    case cmd::kFonts:
      RunFontSelectionDialog(session_.fonts, owner());
      break;
    case cmd::kAddressBook:
      (void)RunAddressBookDialog({session_.address_book, session_.registry, session_.config},
                                 owner());
      break;
    default:
      break;
  }
}

}  // namespace qp
