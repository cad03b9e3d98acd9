// MainWindow: the procedure of the program's one top-level window.
//
// It opens the message base when the window is created, carries out every
// menu command, starts the workers (imports, pack, verify, search, export),
// turns their reports into their Progress and Statistics dialogs and the
// busy-sensitive menu state, and offers to export outgoing messages before
// the window closes. The data it works on is the Session's.
//
//   qp::Session session(".");
//   auto notices = session.LoadSettings();
//   qp::MainWindow proc(session, {.arguments = args, .notices = notices});
//   qp::fw::FrameWindow window("QuillPost", proc, &qp::resources::kMainMenu);
//   qp::fw::RunMessageLoop();
//   session.SaveAll();
//
// Commands come in groups, each handled in a file of its own (packets,
// views, maintenance, configuration, help, workers, closing); the table in
// main_window.cpp says which group takes which command.
//
// Threads. Everything here runs on the GUI thread, except the work handed to
// StartWorker. Workers never touch a window: they report through their
// GuiNotifier, which posts to the main window, and ask for message boxes
// through the window's message requests. The GUI thread never waits for a
// worker, not even in a loop that keeps handling messages: a worker's end
// arrives as a message, on which its thread is joined. Quit and the close,
// while work is still running, mark the close as waiting (the menus that
// would start more work off, the wait pointer on) and the close goes on when
// the last worker's end arrives.
//
// Command-line switches run one after the other in argument order: the work
// a switch starts (an import, the export) ends before the next switch runs.
// When a switch's work leaves something undone (a packet not imported or not
// deleted, replies not exported), the program ends with exit code 2.
#pragma once

#include <any>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/home_view.h"
#include "app/session.h"
#include "framework/dialog.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/message_request.h"
#include "framework/wait.h"
#include "msgbase/import_summary.h"
#include "msgbase/notifier.h"
#include "msgbase/view.h"
#include "print/print_job.h"
#include "qwk/qwk_import.h"
#include "reading/quoting.h"
#include "ui/browser_launcher.h"
#include "ui/folder_dialogs.h"
#include "ui/reader.h"
#include "ui/reply_editor.h"

namespace qp {

struct JobWindowCommand;

class MainWindow final : public fw::WindowProc {
 public:
  struct Options {
    std::vector<std::string> arguments;  // the command line, program name excluded
    std::vector<std::string> notices;    // start-up notices to show first
    std::function<void()> on_created;    // closes the logo window
    fw::HelpWindow* help = nullptr;      // none: the help commands do nothing
    // Runs when the window has closed; none: the message loop ends.
    std::function<void()> on_closed;
  };

  MainWindow(Session& session, Options options);
  // Joins the workers still running (none once the window has closed).
  ~MainWindow() override;

  void SetHelp(fw::HelpWindow* help) { options_.help = help; }

  // fw::WindowProc
  void Create(fw::FrameWindow& window) override;
  void Command(fw::FrameWindow& window, int id, std::any& payload) override;
  std::any Message(fw::FrameWindow& window, int id, std::any& payload) override;
  bool CloseRequested(fw::FrameWindow& window) override;
  void Closed(fw::FrameWindow& window) override;

  // Runs `work` on a worker thread of its own (a job) with a notifier of its
  // own. The thread is joined when its end arrives; the close waits for every
  // job. Work that changes the message base as a whole (imports, pack,
  // verify, export) passes the session's import gate inside `work`, so it
  // waits there, on its own thread, for the work started before it.
  void StartWorker(std::function<void(Notifier&)> work);

  // Browsers started from the reader that are still open. The program does
  // not wait for them when it ends.
  bool browsers_running() const { return browsers_ && browsers_->Running() > 0; }
  // True when the close saved the session and some file could not be
  // written (the user was told which).
  bool save_failed() const { return save_failed_; }

  // What tests look at.
  bool menus_disabled() const { return disabled_depth_ > 0; }
  int running_workers() const { return static_cast<int>(jobs_.size()); }
  bool close_waiting() const { return closing_ == Closing::kWaiting; }
  // The exit code the close gives: 2 when a switch's work was left undone.
  int exit_code() const { return switch_failed_ ? 2 : 0; }
  int open_progress_windows() const;
  const QuoteBuffer& quotes() const { return quotes_; }
  HomeView* home() { return home_.get(); }

 private:
  using GroupHandler = void (MainWindow::*)(int id, std::any& payload);
  struct Route {
    GroupHandler group;
    bool while_closing;  // also handled while the close waits or after it
  };
  static std::optional<Route> RouteOf(int id);

  // One handler per command group.
  void PacketCommand(int id, std::any& payload);       // main_window_packets.cpp
  void ViewCommand(int id, std::any& payload);         // main_window_views.cpp
  void MaintenanceCommand(int id, std::any& payload);  // main_window_maintenance.cpp
  void ConfigureCommand(int id, std::any& payload);    // main_window_configure.cpp
  void HelpCommand(int id, std::any& payload);         // main_window_help.cpp
  void WorkerCommand(int id, std::any& payload);       // main_window_workers.cpp
  void ClosingCommand(int id, std::any& payload);      // main_window_closing.cpp
  void ReadingCommand(int id, std::any& payload);      // main_window_reading.cpp

  // Packets: imports and the export.
  QwkServices Services(Notifier& notifier);
  void ImportOneQwk();
  void ImportSoup();
  void ImportAllQwk();
  void StartExport();

  // Views and search.
  void SelectBbs();
  void ShowView(ViewKind kind, const char* caption, const char* empty_text);
  void Search();
  void ReplyToMessage(const ReplyRequest& request);
  void NewMessage();
  // The reply editor on `source` (a list entry, or an entry with NewMessage).
  void OpenEditor(const EntryPtr& source);

  // Reading: the windows that show the messages of a view record. Each of
  // them hands the record on by posting to the main window, which keeps it
  // alive in the message until the next window has it.
  using RecordPtr = std::shared_ptr<ViewRecord>;
  void OpenReader(const RecordPtr& record);
  void ShowIndex(const RecordPtr& record);
  void ShowEndOfMessages(const RecordPtr& record);
  void ReadFolder();
  ReaderServices MakeReaderServices(const RecordPtr& record);
  // Printing: the Print Message dialog, then the job on a thread of its own,
  // whose end arrives as kPrintEndedMessage.
  void PrintMessage(const ViewRecord& record, QWidget* dialog_owner);
  void PrintEnded(const PrintOutcome& outcome);
  FolderServices Folders();

  // Command-line switches: runs them until one starts work, whose end
  // brings the next.
  void RunSwitches();
  // A switch's work was left undone (any thread; only with arguments).
  void SwitchFailed();

  // Workers and their dialogs.
  void SetBusy(bool busy);
  void WorkerEnded(int job);
  void OpenJobProgress(int job);
  void CloseJobProgress(int job);
  void OpenJobStatistics(int job, const Statistics& counters);
  void ForwardToJobWindow(JobWindowCommand& command);

  // The home view counts and lists anew after a command that may have
  // changed what it shows.
  void RefreshHome();

  // Closing.
  bool HasOutgoingMessages();
  void WaitToClose();

  // What an import brought (main_window_summary.cpp): one packet's summary
  // as a line on standard output when headless, else kept in arrivals_.
  void ShowImportSummary(const ImportSummary& summary);
  void ArrivalsChanged();

  void ShowHelp(int item);
  void ProductInformation();
  QWidget* owner();

  struct JobWindows {
    fw::WindowRef progress;
    fw::WindowRef statistics;
  };
  enum class Closing { kNo, kWaiting, kClosed };

  // All members are the GUI thread's.
  Session& session_;
  Options options_;
  fw::FrameWindow* window_ = nullptr;
  std::unique_ptr<fw::MessageRequests> requests_;  // the workers' message boxes
  int disabled_depth_ = 0;                         // 5003 minus 5004 received
  int next_job_ = 1;
  std::map<int, std::thread> jobs_;  // started, their end not yet arrived
  std::map<int, JobWindows> job_windows_;
  Closing closing_ = Closing::kNo;
  bool export_offered_ = false;  // the close asked "export them now?"
  bool save_failed_ = false;
  std::optional<fw::WaitPointer> close_wait_;
  QuoteBuffer quotes_;                         // the quotes collected for the next reply
  std::unique_ptr<BrowserLauncher> browsers_;  // from creation on
  std::unique_ptr<PrintSpooler> prints_;       // from the first print on
  std::unique_ptr<HomeView> home_;             // from creation on
  int conference_lists_open_ = 0;              // Select Conference dialogs showing
  std::deque<int> switches_;                   // command-line switches not yet run
  int switch_job_ = 0;                         // the job of the running switch; 0: none
  bool running_switches_ = false;              // RunSwitches is on the stack
  // Set by workers, read by the close: a switch's work was left undone.
  std::atomic<bool> switch_failed_{false};
  std::vector<ImportSummary> arrivals_;  // the packets imported in this run, oldest first
};

}  // namespace qp
