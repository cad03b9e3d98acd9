// QuillPost: the program's entry and exit.
//
// Start-up: the fatal-error path, the settings (CONFIG.QP, filters, folders,
// header templates, address book, fonts), the logo, the main window (which
// opens the message base), help; then the message loop. Shut-down, after the
// loop: the index, the address book, the fonts, the registry, the filters,
// the folders and CONFIG.QP, in that order. The working directory is the
// data directory.
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/logo.h"
#include "app/main_window.h"
#include "app/session.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/interaction.h"
#include "resources/help_table.h"
#include "resources/main_menu.h"
#include "util/fatal.h"

int main(int argc, char** argv) {
  qp::fw::UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QuillPost"));

  // The log line is written first; then the error is shown where a window
  // can show it (the GUI thread of a program with a screen).
  qp::SetFatalReporter([](std::string_view description) {
    if (qp::fw::IsHeadless() || QThread::currentThread() != qApp->thread()) return;
    QMessageBox::critical(nullptr, QStringLiteral("QuillPost"),
                          QString::fromUtf8(description.data(),
                                            static_cast<qsizetype>(description.size())));
  });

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
    window.Position(80, 80, 720, 480);
    qp::fw::HelpWindow help(qp::resources::kHelpTable, qp::fw::DefaultHelpDirectory());
    proc.SetHelp(&help);
    exit_code = qp::fw::RunMessageLoop();
    proc.SetHelp(nullptr);
  }
  session.SaveAll();
  return exit_code;
}
