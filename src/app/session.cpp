#include "app/session.h"

#include <sstream>

#include "internet/internet_date.h"
#include "msgbase/import_journal.h"
#include "qwk/export_journal.h"
#include "qwk/qwk_import.h"
#include "qwk/work_dir.h"
#include "util/damaged_file.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

void AddNotice(std::vector<std::string>& notices, const std::string& text) {
  if (!text.empty()) notices.push_back(text);
}

}  // namespace

Session::Session(std::filesystem::path dir) : base(dir), purge(base, list), dir_(std::move(dir)) {}

Session::~Session() {
  purge.Stop();
  WorkDirectory::UseLedger(std::nullopt);
}

std::filesystem::path Session::Resolve(std::string_view configured) const {
  return dir_ / std::filesystem::path(std::string(configured));
}

std::vector<std::string> Session::LoadSettings() {
  std::vector<std::string> notices;
  LoadZoneHours();  // TZ, for the dates of Internet messages
  ConfigLoad load = LoadConfig(dir_);
  config = load.config;
  AddNotice(notices, load.notice);

  filters.Load(dir_);
  AddNotice(notices, folders.Load(dir_));

  header_templates.Find(Resolve(config.HeaderPath.View()));
  AddNotice(notices, address_book.Load(dir_));
  AddNotice(notices, fonts.Load(dir_));
  // The pane sizes are a convenience: a file that cannot be read leaves the
  // window's own sizes.
  if (auto layout = ReadFileBytes(dir_ / kLayoutFile); layout.ok()) {
    std::istringstream in(std::string(layout->begin(), layout->end()));
    for (int size = 0; in >> size;) pane_sizes.push_back(size);
  }
  return notices;
}

Session::Opened Session::OpenMessageBase(bool started_with_arguments) {
  Opened opened;
  // What a run that was killed or lost its power left: temporary files of
  // saves cut short (the files they were to replace are whole) and the
  // work directories of imports and exports.
  RemoveLeftoverTempFiles(dir_);
  const std::vector<std::string> work_dirs = RemoveLeftoverWorkDirectories(dir_);
  if (!work_dirs.empty()) {
    std::string text =
        "QuillPost was interrupted the last time. Its work directories were removed:";
    for (const std::string& w : work_dirs) text += "\n" + w;
    AddNotice(opened.notices, text);
  }
  WorkDirectory::UseLedger(dir_);
  (void)ImportJournal(dir_).Prune();
  if (!FileExists(base.IndexPath()) && !base.IndexExists()) {
    // A new base replaces MSGTXT.DAT: texts left there without their index
    // are kept aside first.
    if (const auto text = StampOf(base.TextPath()); text && text->size > kTextFileHeadSize)
      AddNotice(opened.notices,
                "MSGIDX.DAT, the message index, is missing, but MSGTXT.DAT holds message "
                "texts; a new, empty message base was made." +
                    KeptCopySentence(base.TextPath()));
    base.Create();
  }
  opened.not_closed = base.ReadOpenMarker();
  if (!started_with_arguments)
    opened.packets_waiting = !ListQwkPackets(Resolve(config.IncomingQwkPath.View())).empty();

  ArchiverLoad archiver_load = LoadArchivers(dir_);
  archivers = std::move(archiver_load.table);
  AddNotice(opened.notices, archiver_load.notice);

  const IndexLoad index = base.LoadIndex(list);
  AddNotice(opened.notices, index.notice);

  // The registry's files are checked against the boards of the messages.
  const RegistryLoad reg = registry.Load(dir_, config.EmailAddress.View(), BoardsOfMessages(list));
  AddNotice(opened.notices, reg.notice);
  // Before any import or export: an export a crash cut short is finished
  // (its replies marked sent) or dropped, and what it left behind removed.
  const ExportRecovery recovered = RecoverExport(dir_, Resolve(config.OutgoingRepPath.View()),
                                                 Resolve(config.SoupPath.View()), base, list);
  AddNotice(opened.notices, recovered.notice);
  // With one BBS that BBS is current (its number is 1 unless the registry
  // was edited by hand).
  current_bbs = registry.Read([](const BbsTable& boards) {
    return boards.size() == 1 ? boards.entries().front()->BbsNumber : 0;
  });

  purge.Start();
  return opened;
}

Status Session::SaveLayout() const {
  if (pane_sizes.empty()) return {};
  std::string text;
  for (int size : pane_sizes) text += (text.empty() ? "" : " ") + std::to_string(size);
  text += '\n';
  return WriteFileBytes(dir_ / kLayoutFile,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::string> Session::SaveAll() {
  purge.Stop();
  std::vector<std::string> failures;
  for (const Status& s : {base.TrySaveIndex(list), address_book.SaveAtExit(dir_), fonts.Save(dir_),
                          registry.Save(dir_), filters.Save(dir_), folders.SaveAtExit(dir_),
                          SaveConfig(dir_, config), SaveLayout()}) {
    if (!s.ok()) failures.push_back(s.message());
  }
  saved_ = true;
  return failures;
}

}  // namespace qp
