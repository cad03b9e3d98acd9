// The main window's Help commands.
#include "app/main_window.h"
#include "framework/message_box.h"
#include "resources/commands.h"

namespace qp {

namespace {

constexpr int kMainWindowHelp = 3000;  // the main window in the help table
constexpr char kProductName[] = "QuillPost";
constexpr char kProductVersion[] = "0.1.0";

}  // namespace

void MainWindow::HelpCommand(int id, std::any&) {
  switch (id) {
    // These four ids go on unchanged as the item number asked for under kMainWindowHelp, so
    // renumbering a command also changes its help lookup.
    case cmd::kHelpIndex:
    case cmd::kGeneralHelp:
    case cmd::kUsingHelp:
    case cmd::kKeysHelp:
      ShowHelp(id);
      break;
    case cmd::kProductInfo:
      ProductInformation();
      break;
    default:
      break;
  }
}

// Help is optional: with a null options_.help the command ends silently.
void MainWindow::ShowHelp(int item) {
  if (options_.help != nullptr) options_.help->ShowFor(kMainWindowHelp, item);
}

void MainWindow::ProductInformation() {
  // The first operand must be a std::string, since two character arrays cannot be joined with +;
  // the text begins "QuillPost 0.1.0".
  fw::MessageBox(owner(),
                 std::string(kProductName) + " " + kProductVersion +
                     "\n\nAn offline mail and news reader for QWK and SOUP packets.\n\n"
                     "Licensed under the MIT License.",
                 "Product information", fw::kMbOk | fw::kMbInformation);
}

}  // namespace qp
