// QuillPost: the program's entry and exit.
//
// Start-up: the fatal-error path, the lock on the data directory (one
// QuillPost per directory), the settings (CONFIG.QP, filters, folders, header
// templates, address book, fonts), the logo, the main window (which opens the
// message base), help; then the message loop. Shut-down, after the loop: the
// index, the address book, the fonts, the registry, the filters, the folders
// and CONFIG.QP, in that order, made when the main window closes (which tells
// what could not be saved). The working directory is the data directory.
//
// Exit codes: 0 done; 1 the fatal path, or the data directory in use; 2 the
// work of a command-line switch left undone (a packet not imported or not
// deleted, replies not exported), or a file that could not be saved.
#include <QApplication>
#include <cstdlib>

#include "app/data_dir_lock.h"
#include "app/fatal_hooks.h"
#include "app/logo.h"
#include "app/main_window.h"
#include "app/session.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/interaction.h"
#include "framework/message_box.h"
#include "resources/help_table.h"
#include "resources/main_menu.h"
#include "util/fatal.h"

int main(int argc, char** argv) {
  // Before anything else, so that even the start-up ends on the fatal path.
  qp::InstallTerminateHandler();
  qp::fw::UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QuillPost"));
  qp::InstallFatalHooks();

  // A second program on the same data directory ends here, before it has
  // read or written anything there.
  const qp::DataDirLock lock = qp::DataDirLock::Take(".");
  if (!lock.held()) {
    qp::fw::Notice(nullptr, lock.message(),
                   lock.state() == qp::DataDirLock::State::kInUse ? "Data directory in use"
                                                                  : "Data directory not locked");
    return 1;
  }

  std::vector<std::string> arguments(argv + 1, argv + argc);
  qp::Session session(".");
  std::vector<std::string> notices = session.LoadSettings();

  qp::LogoWindow logo;
  qp::MainWindow::Options options;
  options.arguments = arguments;
  options.notices = std::move(notices);
  options.on_created = [&logo] { logo.Close(); };
  qp::MainWindow proc(session, std::move(options));
  int exit_code = 0;
  {
    qp::fw::FrameWindow window("QuillPost", proc, &qp::resources::kMainMenu);
    window.Position(40, 30, 940, 620);
    qp::fw::HelpWindow help(qp::resources::kHelpTable, qp::fw::DefaultHelpDirectory());
    proc.SetHelp(&help);
    // Ends when the window has closed, which waits for every worker.
    exit_code = qp::fw::RunMessageLoop();
    proc.SetHelp(nullptr);
  }
  // Saved by the close; a close that did not pass there (the loop ended
  // otherwise) saves now.
  std::vector<std::string> failures;
  if (!session.saved()) failures = session.SaveAll();
  for (const std::string& f : failures) qp::fw::ErrorBox(f);
  // A script can tell that something was not saved.
  if ((proc.save_failed() || !failures.empty()) && exit_code == 0) exit_code = 2;
  // A browser started from the reader may stay open after the program; its
  // waiting thread is not waited for. Everything is saved by now.
  if (proc.browsers_running()) std::_Exit(exit_code);
  return exit_code;
}
