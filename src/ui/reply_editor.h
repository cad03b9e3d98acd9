// The reply editor "Enter reply": one outgoing message, a reply to a message
// or a new message beside it, written in the editor's own text area (dialog
// 4030) or in the user's editor program (dialog 4080, when EditorProgram is
// set), and stored as an outgoing message that the next export sends.
//
//   qp::EditorServices services{list, base, registry, config, fonts, quotes,
//                               templates, runner, data_dir};
//   services.address_book = [&](QWidget* owner) {
//     return qp::RunAddressBookDialog(address_book_services, owner);   // address_book_dialogs.h
//   };
//   const qp::EntryPtr source = request.entry.IsNewMessage()
//                                   ? std::make_shared<qp::MessageEntry>(request.entry)
//                                   : request.message;
//   if (qp::RunReplyEditor(source, services, main.widget()) == qp::EditorExit::kSaved) ...
//
// The source. For a reply, the message's entry in the list: the editor takes
// its ReplyAddress as the addressee and empties it, under the list's edit
// lock, and follows its ReplyViaBbs/ReplyViaConference route. For a new
// message, an entry with NewMessage set whose board and conference the
// message goes to, best a copy of the message shown (the flag is cleared on
// whatever is passed, and a copy keeps it off the list's entry).
//
// Storing. The reply lives in the editor until Save, which stores its text
// block, index record and list entry together (MessageBase::StoreMessage): an
// Abort, or a crash while the editor is open, leaves nothing of it in the
// message base. The text is stored in the board's code page (code page 437
// for QWK boards, where a character it lacks becomes "?" and the user is told
// once; UTF-8 for the SOUP source); so are the exchange files the programs
// see (ORIGHDR.QP, REPHDR.QP, the original and reply files).
//
// Programs. The spell checker, the tagline program and the editor program
// run on worker threads of the editor, without a shell (qwk/runner.h), each
// posting its end (5026, 5019, 5017) to the editor as its last act; the
// editor joins the thread when that arrives. While a program runs, Save and
// Abort are held: the user is told to end the program first, and the editor
// stays open. A thread still running when the editor is destroyed anyway (its
// owner went) is joined by the editor's destructor, which then waits for the
// program's end.
//
// Failures to write or read an exchange file, the tagline file, an imported
// file or a header template are error boxes naming the file; the editor stays
// open with its text.
//
// GUI thread only; the services must outlive the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "reading/quoting.h"
#include "store/address_book.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "store/header_templates.h"
#include "util/config_record.h"
#include "util/runner.h"

class QWidget;

namespace qp {

struct EditorServices {
  MessageList& messages;
  MessageBase& base;
  const Registry& registry;
  const ConfigRecord& config;
  FontStore& fonts;  // the replying font is taken and stored here
  QuoteBuffer& quotes;
  const HeaderTemplates& templates;
  SessionRunner& runner;  // the editor, spell checker and tagline programs
  // The working directory: exchange files, the tagline file, programs.
  std::filesystem::path data_dir{};
  // Address Book (5212) in its choosing form; nullopt: nothing chosen.
  std::function<std::optional<AddressEntry>(QWidget* owner)> address_book{};
  // For the folder in the title of a reply to a filed message; null: none.
  const FolderTable* folders = nullptr;
  // Called on the GUI thread once the editor has taken in the end of a
  // program it ran, with the end's command (5019, 5026, 5017). For tests.
  std::function<void(int command)> program_ended{};
};

enum class EditorExit { kSaved, kAborted };

// Runs 4030 when config.EditorProgram is empty, else 4080, on `source` (see
// the header comment), modal over `owner`, until Save or Abort.
EditorExit RunReplyEditor(const EntryPtr& source, const EditorServices& services, QWidget* owner);

}  // namespace qp
