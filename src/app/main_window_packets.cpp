// The main window's packet commands: the QWK and SOUP imports, the
// new-packet question and the export of the replies. Each runs as a worker
// that passes the import gate, so that no two of them change the message base
// at once and each waits, on its own thread, for those started before it.
#include "app/main_window.h"
#include "framework/file_dialogs.h"
#include "framework/message_box.h"
#include "internet/soup_import.h"
#include "internet/soup_reply_writer.h"
#include "qwk/qwk_export.h"
#include "qwk/qwk_import.h"
#include "resources/commands.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr char kExportProgressText[] = "Exporting replies....";

bool HasAreasFile(const std::filesystem::path& soup_dir) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(soup_dir, ec))
    if (EqualsNoCase(item.path().filename().string(), kAreasFile) && item.is_regular_file(ec))
      return true;
  return false;
}

}  // namespace

void MainWindow::PacketCommand(int id, std::any&) {
  switch (id) {
    case cmd::kImportQwk:
      ImportOneQwk();
      break;
    case cmd::kImportSoup:
      ImportSoup();
      break;
    case cmd::kImportAllQwk:
      ImportAllQwk();
      break;
    case cmd::kNewPacketQuestion:
      if (fw::Question(owner(), "You have new mail packets.  Would you like to import them now?",
                       "You've got mail!"))
        window_->ref().Post(fw::Message::Command(cmd::kImportAllQwk));
      break;
    case cmd::kExport:
      StartExport();
      break;
    default:
      break;
  }
}

QwkServices MainWindow::Services(Notifier& notifier) {
  return QwkServices{session_.dir(), session_.registry,  session_.base,
                     session_.list,  session_.archivers, session_.runner,
                     notifier,       &session_.filters,  std::nullopt};
}

void MainWindow::ImportOneQwk() {
  std::filesystem::path incoming = session_.Resolve(session_.config.IncomingQwkPath.View());
  std::error_code ec;
  if (!std::filesystem::is_directory(incoming, ec)) incoming = session_.dir();
  const auto chosen = fw::OpenFileDialog(owner(), {.kind = fw::FileDialogKind::kOpen,
                                                   .title = "Import QWK packet",
                                                   .directory = incoming.string(),
                                                   .pattern = "*.QWK"});
  if (!chosen) return;
  const std::filesystem::path packet = std::filesystem::absolute(*chosen, ec);
  // Read here: the configuration is the GUI thread's.
  const std::string email = session_.config.EmailAddress.Str();
  StartWorker([this, packet, email](Notifier& n) {
    QwkServices services = Services(n);
    services.email_address = email;
    QwkImporter importer(std::move(services));
    (void)importer.ImportOneQwkPacket(session_.import_gate, packet);
  });
}

void MainWindow::ImportAllQwk() {
  const std::filesystem::path dir = session_.Resolve(session_.config.IncomingQwkPath.View());
  const std::string email = session_.config.EmailAddress.Str();
  StartWorker([this, dir, email](Notifier& n) {
    const std::vector<std::filesystem::path> waiting = ListQwkPackets(dir);
    QwkServices services = Services(n);
    services.email_address = email;
    QwkImporter importer(std::move(services));
    const int imported = importer.ImportAllQwkPackets(session_.import_gate, dir);
    // A packet not imported, or imported and still there (not deleted).
    bool undone = imported < static_cast<int>(waiting.size());
    std::error_code ec;
    for (const auto& packet : waiting) undone = undone || std::filesystem::exists(packet, ec);
    if (undone) SwitchFailed();
  });
}

void MainWindow::ImportSoup() {
  const std::filesystem::path soup = session_.Resolve(session_.config.SoupPath.View());
  if (!HasAreasFile(soup)) {
    fw::Notice(owner(), kNoNewPackets, "Import");
    return;
  }
  const std::string email = session_.config.EmailAddress.Str();
  StartWorker([this, soup, email](Notifier& n) {
    SoupImportTarget target{session_.base, session_.list, session_.registry, email};
    target.notifier = &n;
    (void)RunSoupImport(target, session_.import_gate, soup);
  });
}

void MainWindow::StartExport() {
  // The directories are read here: the configuration is the GUI thread's.
  ExportPaths paths{session_.Resolve(session_.config.OutgoingRepPath.View()),
                    session_.Resolve(session_.config.SoupPath.View()), MakeSoupReplySinkFactory()};
  StartWorker([this, paths = std::move(paths)](Notifier& n) {
    // It reads the registry and the texts that an import, a pack or a
    // verification may be changing: it waits for them here.
    ImportGate::Pass pass = session_.import_gate.Enter();
    n.BusyBegin();
    n.ProgressOpen();
    n.ProgressText(kExportProgressText);
    QwkExporter exporter(Services(n), paths);
    if (!exporter.ExportReplies().complete()) SwitchFailed();
    n.ProgressClose();
    n.BusyEnd();
  });
}

}  // namespace qp
