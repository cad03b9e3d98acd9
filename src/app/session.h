// Session: everything one run of the program owns, and the orders in which
// it is loaded at start-up and written back at shut-down.
//
// The desktop program creates one Session for the data directory, calls
// LoadSettings before it creates the main window, OpenMessageBase in the
// main window's creation step, and SaveAll after the message loop has ended.
// Nothing here touches a window: what the user is to be told comes back as
// notices.
//
//   qp::Session s(data_dir);
//   std::vector<std::string> notices = s.LoadSettings();
//   qp::Session::Opened o = s.OpenMessageBase(/*started_with_arguments=*/false);
//   ... message loop ...
//   s.SaveAll();
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/filters.h"
#include "msgbase/import_gate.h"
#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/purge.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "util/runner.h"
#include "store/address_book.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "store/header_templates.h"
#include "util/config_record.h"

namespace qp {

class Session {
 public:
  explicit Session(std::filesystem::path dir);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Start-up before the main window exists, in this order: CONFIG.QP (or
  // the defaults), FILTERS.QP, FOLDERS.QP, the names of the reply header
  // templates (*.HDR in HeaderPath), ADDRBOOK.QP, FONTS.QP (or the
  // defaults). Returns what the user is to be told.
  std::vector<std::string> LoadSettings();

  struct Opened {
    bool not_closed = false;       // MSGTXT.DAT's open marker was set
    bool packets_waiting = false;  // only looked for without arguments
    std::vector<std::string> notices;
  };
  // The main window's creation step without the windows: creates the
  // message base when MSGIDX.DAT is missing, reads the open marker, looks for
  // waiting packets, loads ARCHIVER.QP, MSGIDX.DAT and the registry, sets the
  // current BBS and starts the purge thread.
  Opened OpenMessageBase(bool started_with_arguments);

  // Shut-down: stops the purge thread, then saves, in this order, the index,
  // ADDRBOOK.QP (when it holds an entry or was emptied), FONTS.QP, the registry,
  // FILTERS.QP, FOLDERS.QP (when it holds a folder or was emptied) and
  // CONFIG.QP.
  void SaveAll();

  // Absolute (or data-directory relative) form of a configured directory.
  std::filesystem::path Resolve(std::string_view configured) const;

  ConfigRecord config;
  FilterLists filters;
  FolderTable folders;
  AddressBook address_book;
  FontStore fonts;
  HeaderTemplates header_templates;
  MessageBase base;
  MessageList list;
  Registry registry;
  ArchiverTable archivers;
  PosixSessionRunner runner;
  PurgeThread purge;
  ImportGate import_gate;

  // The BBS the views and dialogs work on; 0 = none chosen.
  std::atomic<int> current_bbs{0};

 private:
  std::filesystem::path dir_;
};

}  // namespace qp
