#include "app/session.h"

#include "internet/internet_date.h"
#include "qwk/qwk_import.h"
#include "util/damaged_file.h"
#include "util/text.h"

namespace qp {

namespace {

void AddNotice(std::vector<std::string>& notices, const std::string& text) {
  if (!text.empty()) notices.push_back(text);
}

}  // namespace

Session::Session(std::filesystem::path dir) : base(dir), purge(base, list), dir_(std::move(dir)) {}

Session::~Session() { purge.Stop(); }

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
  return notices;
}

Session::Opened Session::OpenMessageBase(bool started_with_arguments) {
  Opened opened;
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
  // With one BBS that BBS is current (its number is 1 unless the registry
  // was edited by hand).
  current_bbs = registry.Read([](const BbsTable& boards) {
    return boards.size() == 1 ? boards.entries().front()->BbsNumber : 0;
  });

  purge.Start();
  return opened;
}

void Session::SaveAll() {
  purge.Stop();
  base.SaveIndex(list);
  address_book.SaveAtExit(dir_);
  fonts.Save(dir_);
  registry.Save(dir_);
  filters.Save(dir_);
  folders.SaveAtExit(dir_);
  SaveConfig(dir_, config);
}

}  // namespace qp
