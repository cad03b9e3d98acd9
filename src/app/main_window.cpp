#include "app/main_window.h"

#include <algorithm>

#include "app/command_line.h"
#include "app/commands.h"
#include "ui/config_dialogs.h"
#include "app/gui_notifier.h"
#include "app/reply_address.h"
#include "framework/file_dialogs.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "ui/email_setup_dialog.h"
#include "internet/soup_import.h"
#include "internet/soup_reply_writer.h"
#include "msgbase/pack.h"
#include "msgbase/search.h"
#include "msgbase/verify.h"
#include "qwk/qwk_export.h"
#include "qwk/qwk_import.h"
#include "ui/shell_dialogs.h"
#include "util/text.h"

namespace qp {

namespace {

// Disabled between 5003 and 5004. Search, Import all QWK packets and the
// configuration items stay enabled.
constexpr int kBusySensitiveItems[] = {
    cmd::kRecent,   cmd::kPersonal,  cmd::kOutgoing,  cmd::kChronicle,   cmd::kArchived,
    cmd::kNewMessage, cmd::kExport,  cmd::kImportQwk, cmd::kImportSoup, cmd::kQuit,
    cmd::kSelectBbs, cmd::kProcessItem, cmd::kPack,   cmd::kVerify};

constexpr char kProductName[] = "QuillPost";
constexpr char kProductVersion[] = "0.1.0";

bool HasAreasFile(const std::filesystem::path& soup_dir) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(soup_dir, ec))
    if (EqualsNoCase(item.path().filename().string(), kAreasFile) && item.is_regular_file(ec))
      return true;
  return false;
}

}  // namespace

bool IsUnavailableCommand(int id) {
  switch (id) {
    case cmd::kFolder:
    case cmd::kNewMessage:
    case cmd::kBbsConferences:
    case cmd::kFonts:
    case cmd::kAddressBook:
    case cmd::kFolders:
    case cmd::kTaglines:
      return true;
    default:
      return false;
  }
}

MainWindow::MainWindow(Session& session, Options options)
    : session_(session), options_(std::move(options)) {}

MainWindow::~MainWindow() {
  // The loop has ended; Quit and the close waited for every worker, so the
  // joins below return at once.
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
}

QWidget* MainWindow::owner() { return window_ != nullptr ? window_->widget() : nullptr; }


// ---- creation ----------------------------------------------------------------

void MainWindow::Create(fw::FrameWindow& window) {
  window_ = &window;
  if (fw::Menu* menu = window.menu()) {
    for (int id : {cmd::kFolder, cmd::kNewMessage, cmd::kBbsConferences, cmd::kFonts,
                   cmd::kAddressBook, cmd::kFolders, cmd::kTaglines})
      menu->SetEnabled(id, false);
  }

  const bool with_arguments = !options_.arguments.empty();
  const Session::Opened opened = session_.OpenMessageBase(with_arguments);
  const fw::WindowRef self = window.ref();
  for (const std::string& text : options_.notices)
    self.Post(fw::Message::Numbered(kShowNoticeMessage, text));
  for (const std::string& text : opened.notices)
    self.Post(fw::Message::Numbered(kShowNoticeMessage, text));
  if (opened.not_closed) self.Post(fw::Message::Command(cmd::kNotClosedCheck));
  if (with_arguments) {
    for (int command : SwitchCommands(options_.arguments))
      self.Post(fw::Message::Command(command));
  } else if (opened.packets_waiting) {
    self.Post(fw::Message::Command(cmd::kNewPacketQuestion));
  }
  if (options_.on_created) options_.on_created();
}

// ---- workers -----------------------------------------------------------------

void MainWindow::StartWorker(Kind kind, std::function<void(Notifier&)> work) {
  // Counted before the thread exists, so a Quit that comes before the worker
  // has begun still waits for it.
  running_.fetch_add(1);
  if (kind == Kind::kExclusive) exclusive_.fetch_add(1);
  const fw::WindowRef self = window_->ref();
  workers_.emplace_back([this, self, kind, work = std::move(work)] {
    GuiNotifier notifier(self);
    work(notifier);
    if (kind == Kind::kExclusive) exclusive_.fetch_sub(1);
    running_.fetch_sub(1);
  });
}

void MainWindow::WaitForWorkers() {
  fw::WaitUntil([this] { return running_.load() == 0; }, std::chrono::milliseconds(100));
}

void MainWindow::SetBusy(bool busy) {
  disabled_depth_ = std::max(0, disabled_depth_ + (busy ? 1 : -1));
  fw::Menu* menu = window_ != nullptr ? window_->menu() : nullptr;
  if (menu == nullptr) return;
  const bool enabled = disabled_depth_ == 0;
  menu->SetSubmenuEnabled(cmd::kReadMenu, enabled);
  for (int id : kBusySensitiveItems)
    if (!IsUnavailableCommand(id)) menu->SetEnabled(id, enabled);
}

fw::WindowRef MainWindow::OpenProgress() {
  if (progress_.alive()) progress_.Send(fw::Message::Command(cmd::kOk));
  fw::Dialog* dialog = OpenProgressDialog(owner());
  progress_ = dialog->ref();
  return progress_;
}

void MainWindow::CloseProgress() {
  if (progress_.alive()) progress_.Send(fw::Message::Command(cmd::kOk));
  progress_ = {};
}

fw::WindowRef MainWindow::OpenStatistics(const Statistics& counters) {
  fw::Dialog* dialog = OpenStatisticsDialog(owner());
  statistics_ = dialog->ref();
  statistics_.Post(fw::Message::Command(cmd::kSetPercent, counters));
  return statistics_;
}

// ---- commands ----------------------------------------------------------------

void MainWindow::Command(fw::FrameWindow& window, int id, std::any& payload) {
  if (id == cmd::kProcessItem) id = cmd::kProcess;
  switch (id) {
    case cmd::kDisableMenus: SetBusy(true); break;
    case cmd::kEnableMenus: SetBusy(false); break;
    case cmd::kOpenProgress: payload = OpenProgress(); break;
    case cmd::kCloseProgress: CloseProgress(); break;
    case cmd::kOpenStatistics: {
      Statistics counters;
      if (const auto* s = std::any_cast<Statistics>(&payload)) counters = *s;
      payload = OpenStatistics(counters);
      break;
    }
    case cmd::kOpenReader:
      if (auto* const* record = std::any_cast<ViewRecord*>(&payload)) last_reader_view_ = *record;
      break;

    case cmd::kImportQwk: ImportOneQwk(); break;
    case cmd::kImportSoup: ImportSoup(); break;
    case cmd::kImportAllQwk: ImportAllQwk(); break;
    case cmd::kQuit:
      WaitForWorkers();
      window.Close();
      break;

    case cmd::kRecent: ViewCommand(ViewKind::kRecent, "Recent", "No recent messages."); break;
    case cmd::kPersonal:
      ViewCommand(ViewKind::kPersonal, "Personal", "No personal messages.");
      break;
    case cmd::kOutgoing:
      ViewCommand(ViewKind::kOutgoing, "Outgoing", "No outgoing messages.");
      break;
    case cmd::kChronicle: ViewCommand(ViewKind::kChronicle, "Chronicle", "No messages."); break;
    case cmd::kArchived:
      ViewCommand(ViewKind::kArchived, "Archived", "No archived messages.");
      break;
    case cmd::kSearch: Search(); break;
    case cmd::kExport: Export(); break;
    case cmd::kReply:
      if (const auto* request = std::any_cast<ReplyRequest>(&payload)) ReplyToMessage(*request);
      break;

    case cmd::kPaths: RunPathsDialog(session_.config, owner()); break;
    case cmd::kUtilities: RunUtilitiesDialog(session_.config, owner()); break;
    case cmd::kFunctionKeys: RunFunctionKeysDialog(session_.config, owner()); break;
    case cmd::kEmailOptions:
      RunEmailSetupDialog(session_.config, session_.registry, owner());
      break;
    case cmd::kSelectBbs: SelectBbs(); break;

    case cmd::kProcess: {
      fw::WaitPointer wait;
      ProcessAll(session_.list);
      break;
    }
    // Pack and verify pass the import gate: no import stores a message
    // while they rewrite the text file or its offsets.
    case cmd::kPack:
      StartWorker(Kind::kExclusive, [this](Notifier& n) {
        ImportGate::Pass pass = session_.import_gate.Enter();
        RunPack(session_.base, session_.list, session_.purge, n);
      });
      break;
    case cmd::kVerify:
      StartWorker(Kind::kExclusive, [this](Notifier& n) {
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
      StartWorker(Kind::kExclusive, [this](Notifier& n) {
        ImportGate::Pass pass = session_.import_gate.Enter();
        RunVerify(session_.base, session_.list, session_.purge, n);
        n.BusyEnd();
      });
      break;
    case cmd::kNewPacketQuestion:
      if (fw::Question(owner(), "You have new mail packets.  Would you like to import them now?",
                       "You've got mail!"))
        window.ref().Post(fw::Message::Command(cmd::kImportAllQwk));
      break;

    case cmd::kHelpIndex:
    case cmd::kGeneralHelp:
    case cmd::kUsingHelp:
    case cmd::kKeysHelp: ShowHelp(id); break;
    case cmd::kProductInfo: ProductInformation(); break;
    default: break;
  }
}

std::any MainWindow::Message(fw::FrameWindow&, int id, std::any& payload) {
  switch (id) {
    case kShowNoticeMessage:
      if (const auto* text = std::any_cast<std::string>(&payload))
        fw::Notice(owner(), *text, kProductName);
      break;
    case kShowErrorMessage:
      if (const auto* text = std::any_cast<std::string>(&payload)) fw::ErrorBox(*text);
      break;
    case cmd::kOpenIndex:
      if (const auto* record = std::any_cast<std::shared_ptr<ViewRecord>>(&payload))
        last_search_result_ = *record;
      break;
    default: break;
  }
  return {};
}

// ---- views and search ----------------------------------------------------------

void MainWindow::SelectBbs() {
  if (auto chosen = RunSelectBbsDialog(session_.registry, owner())) session_.current_bbs = *chosen;
}

void MainWindow::ViewCommand(ViewKind kind, const char* caption, const char* empty_text) {
  if (session_.current_bbs == 0) SelectBbs();
  auto record = std::make_unique<ViewRecord>();
  {
    fw::WaitPointer wait;
    record->context.kind = kind;
    record->context.conferences = BuildConferenceList(kind, session_.list, session_.registry,
                                                      session_.config, session_.current_bbs);
  }
  if (record->context.conferences.numbers.empty()) {
    fw::Notice(owner(), empty_text, caption);
    return;
  }
  const fw::WindowRef self = window_->ref();
  SelectConferenceServices services{
      session_.list, session_.registry, session_.config,
      [self](ViewRecord& r) { self.Post(fw::Message::Command(cmd::kOpenReader, &r)); }};
  RunSelectConferenceDialog(*record, services, owner());
  if (last_reader_view_ == record.get()) last_reader_view_ = nullptr;
}

void MainWindow::Search() {
  if (session_.current_bbs == 0) SelectBbs();
  SearchRequest request;
  if (!RunSearchDialog(request, owner())) return;
  auto record = std::make_shared<ViewRecord>();
  record->context.kind = ViewKind::kRecent;
  record->context.conferences = OneConferenceList(session_.current_bbs);
  request.result = record.get();
  const std::int32_t bbs = session_.current_bbs;
  const fw::WindowRef self = window_->ref();
  StartWorker(Kind::kShared, [this, request, record, bbs, self](Notifier& n) {
    n.ProgressOpen();
    n.ProgressText("Searching message base....");
    RunSearch(session_.base, session_.list, session_.registry, request, bbs, n);
    self.Post(fw::Message::Numbered(cmd::kOpenIndex, record));
  });
}

// ---- imports and export ------------------------------------------------------

QwkServices MainWindow::Services(Notifier& notifier) {
  return QwkServices{session_.dir(),    session_.registry, session_.base,
                     session_.list,     session_.archivers, session_.runner,
                     notifier,          &session_.filters,  std::nullopt};
}

void MainWindow::ImportOneQwk() {
  std::filesystem::path incoming = session_.Resolve(session_.config.IncomingQwkPath.View());
  std::error_code ec;
  if (!std::filesystem::is_directory(incoming, ec)) incoming = session_.dir();
  const auto chosen = fw::OpenFileDialog(
      owner(), {.kind = fw::FileDialogKind::kOpen,
                .title = "Import QWK packet",
                .directory = incoming.string(),
                .pattern = "*.QWK"});
  if (!chosen) return;
  const std::filesystem::path packet = std::filesystem::absolute(*chosen, ec);
  StartWorker(Kind::kExclusive, [this, packet](Notifier& n) {
    QwkImporter importer(Services(n));
    (void)importer.ImportOneQwkPacket(session_.import_gate, packet);
  });
}

void MainWindow::ImportAllQwk() {
  const std::filesystem::path dir = session_.Resolve(session_.config.IncomingQwkPath.View());
  StartWorker(Kind::kExclusive, [this, dir](Notifier& n) {
    QwkImporter importer(Services(n));
    importer.ImportAllQwkPackets(session_.import_gate, dir);
  });
}

void MainWindow::ImportSoup() {
  const std::filesystem::path soup = session_.Resolve(session_.config.SoupPath.View());
  if (!HasAreasFile(soup)) {
    fw::Notice(owner(), kNoNewPackets, "Import");
    return;
  }
  const std::string email = session_.config.EmailAddress.Str();
  StartWorker(Kind::kExclusive, [this, soup, email](Notifier& n) {
    SoupImportTarget target{session_.base, session_.list, session_.registry, email};
    target.notifier = &n;
    (void)RunSoupImport(target, session_.import_gate, soup);
  });
}

void MainWindow::Export() {
  // The export reads the registry and the texts that an import, a pack or a
  // verification may be changing: it waits for them (handling messages).
  fw::WaitUntil([this] { return exclusive_.load() == 0; }, std::chrono::milliseconds(100));
  GuiNotifier notifier(window_->ref());
  QwkExporter exporter(
      Services(notifier),
      {session_.Resolve(session_.config.OutgoingRepPath.View()),
       session_.Resolve(session_.config.SoupPath.View()), MakeSoupReplySinkFactory()});
  fw::WaitPointer wait;
  (void)exporter.ExportReplies();
}

bool MainWindow::HasOutgoingMessages() {
  return !BuildConferenceList(ViewKind::kOutgoing, session_.list, session_.registry,
                              session_.config, 0)
              .numbers.empty();
}

void MainWindow::ReplyToMessage(const ReplyRequest& request) {
  if (!request.message) return;
  MessageEntry& message = *request.message;
  ClearReplyRoute(session_.list, message);
  if (AsksEmailReply(message, session_.config) &&
      fw::Question(owner(), "Reply privately via E-Mail?", "Reply")) {
    TextLines lines;
    (void)session_.base.ReadMessageText(message, lines);
    PrepareEmailReply(session_.list, message, request.selected_text, lines, session_.config);
  }
  // The editor opens on the message from here once it exists.
}

// ---- help ------------------------------------------------------------------------

void MainWindow::ShowHelp(int item) {
  if (options_.help != nullptr) options_.help->ShowFor(3000, item);
}

void MainWindow::ProductInformation() {
  fw::MessageBox(owner(),
                 std::string(kProductName) + " " + kProductVersion +
                     "\n\nAn offline mail and news reader for QWK and SOUP packets.\n\n"
                     "Licensed under the MIT License.",
                 "Product information", fw::kMbOk | fw::kMbInformation);
}

// ---- closing -----------------------------------------------------------------

bool MainWindow::CloseRequested(fw::FrameWindow&) {
  // Every worker ends before the shut-down saves what it may be changing.
  WaitForWorkers();
  session_.purge.Stop();
  if (HasOutgoingMessages() &&
      fw::Question(owner(), "You have outgoing messages.  Would you like to export them now?",
                   "Exit Quillpost"))
    Export();
  return true;
}

void MainWindow::Closed(fw::FrameWindow&) {
  if (options_.on_closed)
    options_.on_closed();
  else
    fw::Quit(0);
}

}  // namespace qp
