// The main window's view commands: the views of the Read menu, Select BBS,
// the search, and the requests of the windows that show messages (the
// reader to open, a reply to prepare).
#include "app/main_window.h"
#include "app/reply_address.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "msgbase/search.h"
#include "resources/commands.h"
#include "ui/address_book_dialogs.h"
#include "ui/shell_dialogs.h"

namespace qp {

namespace {

constexpr char kSearchProgressText[] = "Searching message base....";

}  // namespace

void MainWindow::ViewCommand(int id, std::any& payload) {
  switch (id) {
    case cmd::kRecent:
      ShowView(ViewKind::kRecent, "Recent", "No recent messages.");
      break;
    case cmd::kPersonal:
      ShowView(ViewKind::kPersonal, "Personal", "No personal messages.");
      break;
    case cmd::kOutgoing:
      ShowView(ViewKind::kOutgoing, "Outgoing", "No outgoing messages.");
      break;
    case cmd::kChronicle:
      ShowView(ViewKind::kChronicle, "Chronicle", "No messages.");
      break;
    case cmd::kArchived:
      ShowView(ViewKind::kArchived, "Archived", "No archived messages.");
      break;
    case cmd::kSearch:
      Search();
      break;
    case cmd::kSelectBbs:
      SelectBbs();
      break;
    case cmd::kReply:
      if (const auto* request = std::any_cast<ReplyRequest>(&payload)) ReplyToMessage(*request);
      break;
    case cmd::kNewMessage:
      NewMessage();
      break;
    default:
      break;
  }
}

void MainWindow::SelectBbs() {
  // One board leaves nothing to choose: it becomes current as if chosen.
  const std::int32_t only = session_.registry.Read([](const BbsTable& boards) {
    return boards.size() == 1 ? boards.entries().front()->BbsNumber : std::int32_t{0};
  });
  if (only != 0) {
    session_.current_bbs = only;
    return;
  }
  if (auto chosen = RunSelectBbsDialog(session_.registry, owner())) session_.current_bbs = *chosen;
}

void MainWindow::ShowView(ViewKind kind, const char* caption, const char* empty_text) {
  // The reader's Conference list asks for Recent. When the reader was opened
  // from a conference list, that list is still open under it and the user is
  // back in it already.
  if (conference_lists_open_ > 0) return;
  if (session_.current_bbs == 0) SelectBbs();
  auto record = std::make_shared<ViewRecord>();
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
      [self, record](ViewRecord&) { self.Post(fw::Message::Command(cmd::kOpenReader, record)); }};
  ++conference_lists_open_;
  RunSelectConferenceDialog(*record, services, owner());
  --conference_lists_open_;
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
  StartWorker([this, request, record, bbs, self](Notifier& n) {
    n.ProgressOpen();
    n.ProgressText(kSearchProgressText);
    RunSearch(session_.base, session_.list, session_.registry, request, bbs, n);
    self.Post(fw::Message::Numbered(cmd::kOpenIndex, record));
  });
}

void MainWindow::ReplyToMessage(const ReplyRequest& request) {
  if (!request.message) return;
  MessageEntry& message = *request.message;
  ClearReplyRoute(session_.list, message);
  if (AsksEmailReply(request.entry, session_.config) &&
      fw::Question(owner(), "Reply privately via E-Mail?", "Reply")) {
    TextLines lines;
    (void)session_.base.ReadMessageText(message, lines);
    PrepareEmailReply(session_.list, message, request.selected, lines, session_.config);
  }
  // A new message beside the message shown goes to its board and conference;
  // the copy carries the request, the list's entry stays as it is.
  OpenEditor(request.entry.IsNewMessage() ? std::make_shared<MessageEntry>(request.entry)
                                          : request.message);
}

void MainWindow::NewMessage() {
  // The first board (the lowest number), whatever board is current, and its
  // first conference.
  auto source = std::make_shared<MessageEntry>();
  const bool any = session_.registry.Read([&](const BbsTable& boards) {
    if (boards.empty()) return false;
    const BbsEntry& first = *boards.entries().front();
    source->BbsNumber = first.BbsNumber;
    if (first.conferences.size() > 0)
      source->ConferenceNumber = first.conferences.entries().front().ConferenceNumber;
    return true;
  });
  if (!any) return;
  source->SetNewMessage(true);
  OpenEditor(source);
}

void MainWindow::OpenEditor(const EntryPtr& source) {
  EditorServices services{session_.list,  session_.base, session_.registry,         session_.config,
                          session_.fonts, quotes_,       session_.header_templates, session_.runner,
                          session_.dir()};
  services.address_book = [this](QWidget* o) {
    return RunAddressBookDialog({session_.address_book, session_.registry, session_.config}, o);
  };
  services.folders = &session_.folders;
  (void)RunReplyEditor(source, services, owner());
}

}  // namespace qp
