/*
 * Builds the main window's working parts and then distributes what arrives at it. Create wires
 * callbacks that post messages to the window, opens the message base, makes the home view and
 * queues the start-up notices and switches. After that, menu commands come through Command, which
 * looks up a handler group in one table, and posted reports come through Message, which switches
 * on the id. Both consult closing_, so that a close in progress stops new work while reports from
 * running work still get through.
 */
#include "app/main_window.h"

#include <algorithm>

#include "app/command_line.h"
#include "app/gui_notifier.h"
#include "framework/message_box.h"
#include "resources/commands.h"
#include "ui/aux_dialogs.h"

namespace qp {

namespace {

constexpr char kProductName[] = "QuillPost";

}  // namespace

MainWindow::MainWindow(Session& session, Options options)
    : session_(session), options_(std::move(options)) {}

MainWindow::~MainWindow() {
  home_.reset();  // joins a count still running
  // Once the window has closed no job is left. Otherwise (a window torn down
  // with work running) the boxes still asked for are answered as headless
  // ones first, so that no worker waits for a GUI thread that is joining it.
  requests_.reset();
  // Destroying a std::thread that is still joinable ends the program, so a job left in the map
  // must be joined even if its work is done and only its end message never arrived.
  for (auto& [job, thread] : jobs_) thread.join();
}

// Null until Create has run; a box shown before that has no owner.
QWidget* MainWindow::owner() { return window_ != nullptr ? window_->widget() : nullptr; }

// ---- creation ----------------------------------------------------------------

void MainWindow::Create(fw::FrameWindow& window) {
  window_ = &window;
  requests_ = std::make_unique<fw::MessageRequests>(window.widget());
  // The callbacks below hold this handle by value and only post, so what they report is handled
  // later in Message() and not inside the callback.
  const fw::WindowRef self = window.ref();
  browsers_ = std::make_unique<BrowserLauncher>(
      session_.runner, session_.dir(),
      [boxes = requests_->requester()](std::string_view text) { boxes.ErrorBox(text); },
      [self] { self.Post(fw::Message::Numbered(kBrowserEndedMessage)); });

  // Before the base has other users: each store tells the home view.
  session_.base.SetStoredObserver(
      [self](std::size_t, std::size_t) { self.Post(fw::Message::Numbered(kBaseStoredMessage)); });
  // Decides more than the switches: with arguments on the command line, the question about waiting
  // packets further down is not asked.
  const bool with_arguments = !options_.arguments.empty();
  const Session::Opened opened = session_.OpenMessageBase(with_arguments);
  HomeView::Services home;
  home.open_reader = [this](const RecordPtr& record) { OpenReader(record); };
  home.bulk_mark = [this](View& view) { (void)RunBulkMarkDialog(view, session_.list, owner()); };
  home.arrivals_dismissed = [this] { arrivals_.clear(); };
  home_ = std::make_unique<HomeView>(session_, window, std::move(home));
  // CloseRequested reads the sizes back into the session before it saves.
  home_->SetPaneSizes(session_.pane_sizes);
  home_->Refresh();
  // Posted, not shown at once, so that no box holds up the rest of the creation. The notices from
  // loading the settings go ahead of those from opening the base.
  for (const std::string& text : options_.notices)
    self.Post(fw::Message::Numbered(kShowNoticeMessage, text));
  for (const std::string& text : opened.notices)
    self.Post(fw::Message::Numbered(kShowNoticeMessage, text));
  if (opened.not_closed) self.Post(fw::Message::Command(cmd::kNotClosedCheck));
  if (with_arguments) {
    for (int command : SwitchCommands(options_.arguments)) switches_.push_back(command);
    // After the notices and the check posted above, as each switch was.
    self.Post(fw::Message::Numbered(kNextSwitchMessage));
  } else if (opened.packets_waiting) {
    self.Post(fw::Message::Command(cmd::kNewPacketQuestion));
  }
  // Comes last so that the logo stays up while the base opens and the home view is filled.
  if (options_.on_created) options_.on_created();
}

// ---- command-line switches -------------------------------------------------------

void MainWindow::RunSwitches() {
  // A command may show a dialog that handles messages while it is open, and kNextSwitchMessage
  // could arrive there. The flag keeps such a nested call from starting a second switch in the
  // middle of the first.
  if (running_switches_) return;
  running_switches_ = true;
  // Stops at the first switch that started a job, leaving the rest in the queue. A switch that
  // starts none is followed by the next one in the same pass.
  while (!switches_.empty() && switch_job_ == 0 && window_ != nullptr) {
    const int command = switches_.front();
    // Taken off before it runs, so a later call goes on with the next switch and does not repeat
    // this one.
    switches_.pop_front();
    // A changed next_job_ is how a started job is noticed. If it was 4 before the command and is 5
    // after, the switch started job 4, and switch_job_ becomes 5 - 1 = 4. Had a command started
    // several, the last of them would be the one waited for.
    const int first_job = next_job_;
    std::any none;
    Command(*window_, command, none);
    // Work it started ends before the next switch runs (WorkerEnded).
    if (next_job_ != first_job) switch_job_ = next_job_ - 1;
  }
  running_switches_ = false;
}

void MainWindow::SwitchFailed() {
  // Goes by whether there was a command line at all, not by which job failed. The flag is atomic
  // because workers set it while exit_code() reads it on the GUI thread.
  if (!options_.arguments.empty()) switch_failed_ = true;
}

// ---- commands ----------------------------------------------------------------

std::optional<MainWindow::Route> MainWindow::RouteOf(int id) {
  struct Entry {
    int id;
    Route route;
  };
  // A command needs a row here to have any effect, and the first row with its id wins. The second
  // value is while_closing: true for help and for the workers' reports, since a worker that the
  // close waits for must still be able to open and close its dialogs; false for what could start
  // something new, and for Quit, which is already under way by then.
  static const Entry kTable[] = {
      // File, and the export in Messages: packets in and out.
      {cmd::kImportQwk, {&MainWindow::PacketCommand, false}},
      {cmd::kImportSoup, {&MainWindow::PacketCommand, false}},
      {cmd::kImportAllQwk, {&MainWindow::PacketCommand, false}},
      {cmd::kNewPacketQuestion, {&MainWindow::PacketCommand, false}},
      {cmd::kExport, {&MainWindow::PacketCommand, false}},
      {cmd::kQuit, {&MainWindow::ClosingCommand, false}},
      // Messages: views, search, the reader's requests.
      {cmd::kRecent, {&MainWindow::ViewCommand, false}},
      {cmd::kPersonal, {&MainWindow::ViewCommand, false}},
      {cmd::kOutgoing, {&MainWindow::ViewCommand, false}},
      {cmd::kChronicle, {&MainWindow::ViewCommand, false}},
      {cmd::kArchived, {&MainWindow::ViewCommand, false}},
      {cmd::kSearch, {&MainWindow::ViewCommand, false}},
      {cmd::kSelectBbs, {&MainWindow::ViewCommand, false}},
      {cmd::kReply, {&MainWindow::ViewCommand, false}},
      {cmd::kNewMessage, {&MainWindow::ViewCommand, false}},
      // Reading: the reader, the windows around it, the folders.
      {cmd::kFolder, {&MainWindow::ReadingCommand, false}},
      {cmd::kOpenReader, {&MainWindow::ReadingCommand, false}},
      {cmd::kEndOfMessages, {&MainWindow::ReadingCommand, false}},
      {cmd::kFolders, {&MainWindow::ReadingCommand, false}},
      // Maintenance.
      {cmd::kProcess, {&MainWindow::MaintenanceCommand, false}},
      {cmd::kPack, {&MainWindow::MaintenanceCommand, false}},
      {cmd::kVerify, {&MainWindow::MaintenanceCommand, false}},
      {cmd::kNotClosedCheck, {&MainWindow::MaintenanceCommand, false}},
      {cmd::kTaglines, {&MainWindow::MaintenanceCommand, false}},
      // Configure.
      {cmd::kPaths, {&MainWindow::ConfigureCommand, false}},
      {cmd::kUtilities, {&MainWindow::ConfigureCommand, false}},
      {cmd::kFunctionKeys, {&MainWindow::ConfigureCommand, false}},
      {cmd::kEmailOptions, {&MainWindow::ConfigureCommand, false}},
      {cmd::kBbsConferences, {&MainWindow::ConfigureCommand, false}},
      {cmd::kFonts, {&MainWindow::ConfigureCommand, false}},
      {cmd::kAddressBook, {&MainWindow::ConfigureCommand, false}},
      // Help.
      {cmd::kHelpIndex, {&MainWindow::HelpCommand, true}},
      {cmd::kGeneralHelp, {&MainWindow::HelpCommand, true}},
      {cmd::kUsingHelp, {&MainWindow::HelpCommand, true}},
      {cmd::kKeysHelp, {&MainWindow::HelpCommand, true}},
      {cmd::kProductInfo, {&MainWindow::HelpCommand, true}},
      // The workers' reports.
      {cmd::kDisableMenus, {&MainWindow::WorkerCommand, true}},
      {cmd::kEnableMenus, {&MainWindow::WorkerCommand, true}},
      {cmd::kOpenProgress, {&MainWindow::WorkerCommand, true}},
      {cmd::kCloseProgress, {&MainWindow::WorkerCommand, true}},
      {cmd::kOpenStatistics, {&MainWindow::WorkerCommand, true}},
  };
  for (const Entry& e : kTable)
    if (e.id == id) return e.route;
  return std::nullopt;
}

void MainWindow::Command(fw::FrameWindow&, int id, std::any& payload) {
  // The Process item has an id of its own inside the menu.
  if (id == cmd::kProcessItem) id = cmd::kProcess;
  // An id without a row is dropped silently. While the close waits, kImportQwk is found but
  // stopped by the check below, whereas kCloseProgress passes it and reaches WorkerCommand.
  const std::optional<Route> route = RouteOf(id);
  if (!route) return;
  // While the close waits for running work, nothing starts anew.
  if (closing_ != Closing::kNo && !route->while_closing) return;
  (this->*route->group)(id, payload);
  // Groups whose commands may change what the home view shows, refreshed once the handler has
  // returned. Packet commands are not among them: stores in the base reach the view through
  // kBaseStoredMessage.
  const GroupHandler changes[] = {&MainWindow::ViewCommand, &MainWindow::ReadingCommand,
                                  &MainWindow::MaintenanceCommand, &MainWindow::ConfigureCommand};
  if (std::find(std::begin(changes), std::end(changes), route->group) != std::end(changes))
    RefreshHome();
}

void MainWindow::RefreshHome() {
  // Still refreshes while the close is waiting, as the user may yet stay; stops once it is
  // decided.
  if (home_ && closing_ != Closing::kClosed) home_->Refresh();
}

std::any MainWindow::Message(fw::FrameWindow&, int id, std::any& payload) {
  // The pointer form of any_cast gives null when the payload is of another type, so a message with
  // an unexpected payload is ignored and does not throw. The type posted must match exactly: a
  // notice has to carry a std::string, not a string literal.
  switch (id) {
    case kShowNoticeMessage:
      if (const auto* text = std::any_cast<std::string>(&payload))
        fw::Notice(owner(), *text, kProductName);
      break;
    case kJobWindowMessage:
      if (auto* command = std::any_cast<JobWindowCommand>(&payload)) ForwardToJobWindow(*command);
      break;
    case kWorkerEndedMessage:
      // Not held back by closing_, because the end of the last job is what lets a waiting close go
      // on.
      if (const int* job = std::any_cast<int>(&payload)) WorkerEnded(*job);
      break;
    case kNextSwitchMessage:
      RunSwitches();
      break;
    case kPacketImportedMessage:
      if (const auto* summary = std::any_cast<ImportSummary>(&payload)) ShowImportSummary(*summary);
      break;
    case kBrowserEndedMessage:
      if (browsers_) browsers_->JoinFinished();
      break;
    case kPrintEndedMessage:
      if (const auto* outcome = std::any_cast<PrintOutcome>(&payload)) PrintEnded(*outcome);
      break;
    case cmd::kOpenIndex:
      // The request may have been posted before the close began, so it is checked again on
      // arrival; no new window opens then.
      if (closing_ != Closing::kNo) break;
      if (const auto* record = std::any_cast<RecordPtr>(&payload)) ShowIndex(*record);
      RefreshHome();
      break;
    case cmd::kOpenReaderAt:
      if (closing_ != Closing::kNo) break;
      if (const auto* record = std::any_cast<RecordPtr>(&payload)) OpenReader(*record);
      RefreshHome();
      break;
    case kCountsReadyMessage:
      // Moves the shared pointer out of the payload, which is left empty. Counts that arrive
      // without a home view are dropped.
      if (auto* counts = std::any_cast<std::shared_ptr<BaseCounts>>(&payload); counts && home_)
        home_->CountsReady(std::move(*counts));
      break;
    case kBaseStoredMessage:
      if (home_) home_->Stored();
      break;
    default:
      break;
  }
  // None of these messages has an answer, so the result is an empty any.
  return {};
}

}  // namespace qp
