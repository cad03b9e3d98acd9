// The main window's side of reading: the reader, the Conference Index and
// End of messages, opened on the view records that the view commands, the
// search and these windows hand on to each other; and the folders.
//
// A record travels in the messages themselves (a shared pointer): the window
// that is done with it posts it to the main window, and the message keeps it
// alive until the next window has it. A record nobody posts on is released
// with its last message. The Select Conference dialog holds its record while
// it stays open under the reader.
#include "app/gui_notifier.h"
#include "app/main_window.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "print/print_dialog.h"
#include "resources/commands.h"
#include "ui/aux_dialogs.h"
#include "ui/conference_index.h"

namespace qp {

void MainWindow::ReadingCommand(int id, std::any& payload) {
  switch (id) {
    case cmd::kOpenReader:
      if (const auto* record = std::any_cast<RecordPtr>(&payload)) OpenReader(*record);
      break;
    case cmd::kEndOfMessages:
      if (const auto* record = std::any_cast<RecordPtr>(&payload)) ShowEndOfMessages(*record);
      break;
    case cmd::kFolder:
      ReadFolder();
      break;
    case cmd::kFolders:
      (void)RunFolderSelectionDialog(Folders(), owner());
      break;
    default:
      break;
  }
}

FolderServices MainWindow::Folders() {
  return FolderServices{session_.folders, session_.dir(), session_.list};
}

ReaderServices MainWindow::MakeReaderServices(const RecordPtr& record) {
  const fw::WindowRef self = window_->ref();
  ReaderServices s{session_.list,    session_.base,    session_.registry, session_.config,
                   session_.filters, session_.folders, session_.fonts,    quotes_,
                   session_.runner,  session_.dir()};
  s.reply = [self](ReplyRequest r) { self.Post(fw::Message::Command(cmd::kReply, std::move(r))); };
  s.end_of_messages = [self, record](ViewRecord&) {
    self.Post(fw::Message::Command(cmd::kEndOfMessages, record));
  };
  s.conference_list = [self] { self.Post(fw::Message::Command(cmd::kRecent)); };
  s.index = [self, record](ViewRecord&) {
    self.Post(fw::Message::Numbered(cmd::kOpenIndex, record));
  };
  s.add_filter = [](QWidget* o) { return RunAddFilterDialog(o); };
  s.select_folder = [this](QWidget* o) { return RunFolderSelectionDialog(Folders(), o); };
  s.bulk_mark = [this](ViewRecord& r, QWidget* o) {
    if (r.view) (void)RunBulkMarkDialog(*r.view, session_.list, o);
  };
  s.launch_browser = [this](std::string_view program, std::string_view argument) {
    browsers_->Launch(program, argument);
  };
  s.print = [this](ViewRecord& r, QWidget* o) { PrintMessage(r, o); };
  return s;
}

void MainWindow::PrintMessage(const ViewRecord& record, QWidget* dialog_owner) {
  if (!record.view || record.position >= record.view->size()) return;
  const std::optional<PrintChoice> choice = RunPrintDialog(SystemQueues(), dialog_owner);
  if (!choice) return;
  if (!prints_) {
    prints_ = std::make_unique<PrintSpooler>(
        session_.base, session_.list, [self = window_->ref()](PrintOutcome outcome) {
          self.Post(fw::Message::Numbered(kPrintEndedMessage, std::move(outcome)));
        });
  }
  const PrintJob job =
      MakePrintJob(record, session_.registry, session_.fonts.PrintingFont(), *choice);
  if (!prints_->Start(job)) {
    fw::MessageBox(dialog_owner, kCouldNotPrint, "Error", fw::kMbOk | fw::kMbInformation);
  }
}

void MainWindow::PrintEnded(const PrintOutcome& outcome) {
  if (prints_) prints_->JoinFinished();
  if (outcome.error.empty()) {
    fw::Alarm(fw::AlarmKind::kNote);
    return;
  }
  fw::Alarm(fw::AlarmKind::kError);
  fw::MessageBox(owner(), outcome.error, "Error", fw::kMbOk | fw::kMbInformation);
}

void MainWindow::OpenReader(const RecordPtr& record) {
  // A record whose view was released meanwhile (a reader asked for twice)
  // has nothing to show.
  if (!record || !record->view || record->view->empty()) return;
  if (record->position >= record->view->size()) record->position = record->view->size() - 1;
  const ReaderServices services = MakeReaderServices(record);
  (void)RunReader(*record, services, owner());
}

void MainWindow::ShowIndex(const RecordPtr& record) {
  if (!record) return;
  const fw::WindowRef self = window_->ref();
  const ConferenceIndexServices services{
      session_.list, session_.registry,
      [self, record](ViewRecord&) { self.Post(fw::Message::Numbered(cmd::kOpenReaderAt, record)); },
      [self, record](ViewRecord&) {
        self.Post(fw::Message::Command(cmd::kEndOfMessages, record));
      }};
  (void)RunConferenceIndexDialog(*record, services, owner());
}

void MainWindow::ShowEndOfMessages(const RecordPtr& record) {
  if (!record || !record->view) return;
  const fw::WindowRef self = window_->ref();
  const EndOfMessagesServices services{
      session_.list, session_.registry, session_.config,
      [self, record](ViewRecord&) { self.Post(fw::Message::Command(cmd::kOpenReader, record)); }};
  if (RunEndOfMessagesDialog(*record, services, owner()) == EndOfMessagesExit::kQuit) {
    record->view.reset();
    record->text.clear();
  }
}

void MainWindow::ReadFolder() {
  const std::int32_t folder = RunFolderSelectionDialog(Folders(), owner());
  if (folder == 0) return;
  auto record = std::make_shared<ViewRecord>();
  record->context.kind = ViewKind::kFolder;
  record->context.conferences = OneConferenceList(session_.current_bbs);
  {
    fw::WaitPointer wait;
    record->view = std::make_unique<View>(BuildFolderView(session_.list, folder));
  }
  // The reader needs a message to show.
  if (record->view->empty()) {
    fw::Notice(owner(), "No messages.", "Folder");
    return;
  }
  OpenReader(record);
}

}  // namespace qp
