// Session: everything one run of the program owns, and the orders in which
// it is loaded at start-up and written back at shut-down.
//
// The desktop program creates one Session for the data directory, calls
// LoadSettings before it creates the main window, OpenMessageBase in the
// main window's creation step, and SaveAll after the message loop has ended.
// Nothing here touches a window: what the user is to be told comes back as
// notices.
//
// Threads. LoadSettings, OpenMessageBase and SaveAll run on the window
// thread: before the main window exists, in its creation, and after the
// message loop, when the window has closed and no worker runs any more.
// Each member below says which threads may touch it and what guards it.
// "The window thread's" means no other thread touches it: a worker is
// handed a copy of what it needs (a path, the e-mail address, the current
// BBS), read on the window thread before the worker starts.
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
#include "store/address_book.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "store/header_templates.h"
#include "util/config_record.h"
#include "util/runner.h"

namespace qp {

inline constexpr char kLayoutFile[] = "LAYOUT.QP";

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
  // defaults), LAYOUT.QP. Returns what the user is to be told.
  std::vector<std::string> LoadSettings();

  struct Opened {
    bool not_closed = false;       // MSGTXT.DAT's open marker was set
    bool packets_waiting = false;  // only looked for without arguments
    std::vector<std::string> notices;
  };
  // The main window's creation step without the windows: creates the
  // message base when MSGIDX.DAT is missing, reads the open marker, looks for
  // waiting packets, loads ARCHIVER.QP, MSGIDX.DAT and the registry, finishes
  // or drops an export a crash cut short (RecoverExport), sets the current
  // BBS and starts the purge thread.
  Opened OpenMessageBase(bool started_with_arguments);

  // Shut-down: stops the purge thread, then saves, in this order, the index,
  // ADDRBOOK.QP (when it holds an entry or was emptied), FONTS.QP, the registry,
  // FILTERS.QP, FOLDERS.QP (when it holds a folder or was emptied),
  // CONFIG.QP and LAYOUT.QP (when there are pane sizes). Each file is replaced whole or kept as it
  // was: a file that cannot be written (a full or read-only disk) does not stop the others. Returns
  // what could not be saved, each naming the file and the reason; empty when everything was saved.
  std::vector<std::string> SaveAll();
  // True once SaveAll has run.
  bool saved() const { return saved_; }

  // Absolute (or data-directory relative) form of a configured directory.
  std::filesystem::path Resolve(std::string_view configured) const;

  // The window thread's: read and changed by the commands and dialogs.
  ConfigRecord config;
  // Any thread, under the lists' own lock: the QWK import workers ask them
  // while the reader on the window thread adds to them.
  FilterLists filters;
  // The window thread's: the reader, the editor and the dialogs that show
  // and edit them (a print job is given a copy of the printing font).
  FolderTable folders;
  AddressBook address_book;
  FontStore fonts;
  HeaderTemplates header_templates;
  // Any thread: the workers (imports, pack, verify, search, export), the
  // window thread, the purge thread, the print and editor-program threads.
  // The base orders its users by its text-file turns and its index lock
  // (message_base.h); the list's entries are read and changed by the rules
  // of message_list.h; the registry has its own lock (registry.h).
  MessageBase base;
  MessageList list;
  Registry registry;
  // Filled on the window thread by OpenMessageBase, before any worker
  // starts; only read after that (the import and export workers, the BBS
  // configuration dialog), so it needs no lock.
  ArchiverTable archivers;
  // Any thread: it keeps no state (workers, editor and function-key
  // programs, browsers).
  PosixSessionRunner runner;
  // Started and stopped by one thread at a time (purge.h): the window
  // thread (OpenMessageBase, the close once no worker runs, SaveAll) or the
  // one pack or verification worker behind the import gate (PurgePause).
  PurgeThread purge;
  // Any thread, under its own lock: the workers that change the message
  // base as a whole (imports, pack, verify, export) pass it on their thread.
  ImportGate import_gate;

  // The home window's pane sizes (LAYOUT.QP: the numbers on one line,
  // blank-separated); empty: the window's own. The window thread's.
  std::vector<int> pane_sizes;

  // The BBS the views and dialogs work on; 0 = none chosen. Set and read on
  // the window thread; a worker (the search) is given its value.
  std::atomic<int> current_bbs{0};

 private:
  Status SaveLayout() const;

  std::filesystem::path dir_;
  bool saved_ = false;  // set at construction, then only read
};

}  // namespace qp
