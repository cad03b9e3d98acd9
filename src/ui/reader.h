// The reader "Read Message" (dialog 1000): one message of a view at a time.
//
// The user walks through the view (next, previous, by thread), decides what
// happens to each message when the view is processed (Expire on a date,
// Discard, Keep), files it in a folder, quotes from it, answers it, adds
// filters and taglines from it, runs function-key programs on it and opens a
// web browser on a selected text.
//
//   qp::ReaderServices services{list, base, registry, config, filters, folders, fonts,
//                               quotes, runner, data_dir};
//   services.reply = [&](qp::ReplyRequest r) { main.ref().Post(Command(5012, std::move(r))); };
//   services.add_filter = [](QWidget* owner) { return qp::RunAddFilterDialog(owner); };
//   qp::ReaderExit how = qp::RunReader(record, services, main.widget());
//
// The reader changes the entries of the view in memory at once (archive
// option, expiry date, flags, folder number, the read mark of a message it
// shows), under the message list's edit lock; they reach MSGIDX.DAT with the
// next index save.
//
// How it ends, and what becomes of the record:
//   kQuit            Quit: the view and the text are released (record.view
//                    is reset); whoever holds the record keeps the context.
//   kIndex           Index: `index` has been called with the record.
//   kConferenceList  Conference list: `conference_list` has been called.
//   kEndOfMessages   the position ran past the last message: it is set back
//                    to the last one and `end_of_messages` has been called.
// Escape closes the reader as Quit does; Ctrl+F adds a filter.
//
// An outgoing message (a reply not yet sent) keeps its archive option and
// expiry date: the reader stores only a mark the user checks on it, never
// the conference's default, and its expiry date stays as it is.
//
// GUI thread only. The service functions run on the GUI thread, while the
// reader is open; the main window's requests (reply, end_of_messages,
// conference_list, index) are meant to post, so that the main window acts
// once the reader has finished what it is doing. An empty function makes its
// command do nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "msgbase/filters.h"
#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "reading/quoting.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "util/config_record.h"
#include "util/runner.h"

class QWidget;

namespace qp {

namespace fw {
class DialogProc;
}

// Command 5012's payload: a reply to, or a new message beside, the message
// shown. Owned by whoever receives it.
struct ReplyRequest {
  EntryPtr message;      // the message in the list
  MessageEntry entry;    // a copy; NewMessage set for a new message
  std::string selected;  // Respond: the selected text as shown, at most 128 characters
};

enum class ReaderExit { kQuit, kIndex, kConferenceList, kEndOfMessages };

struct ReaderServices {
  MessageList& messages;
  MessageBase& base;
  const Registry& registry;
  const ConfigRecord& config;
  FilterLists& filters;
  const FolderTable& folders;
  FontStore& fonts;  // the reading font is taken and stored here
  QuoteBuffer& quotes;
  SessionRunner& runner;  // function-key programs
  // The working directory: exchange files, the tagline file, programs.
  std::filesystem::path data_dir{};

  // Requests to the main window.
  std::function<void(ReplyRequest)> reply{};           // Respond, New message (5012)
  std::function<void(ViewRecord&)> end_of_messages{};  // End of messages (5016)
  std::function<void()> conference_list{};             // Read Recent (600)
  std::function<void(ViewRecord&)> index{};            // Conference Index (5006)

  // Dialogs of other windows, run with the reader as their owner.
  // Add filter (5125): 0 nothing, 1 sender, 2 subject, 3 the selected text.
  std::function<int(QWidget* owner)> add_filter{};
  // FolderSelection (4116): the chosen folder's number, 0 for none.
  std::function<std::int32_t(QWidget* owner)> select_folder{};
  std::function<void(ViewRecord&, QWidget* owner)> bulk_mark{};  // Bulk mark (4111)
  std::function<void(ViewRecord&, QWidget* owner)> print{};      // Print Message (5050)
  // A message shown was unread and is read now (the home window's counts).
  std::function<void()> marked_read{};
  // Starts the browser (a BrowserLauncher) and returns at once.
  std::function<void(std::string_view program, std::string_view argument)> launch_browser{};
};

// Runs the reader on `record`, whose position must be a valid index of its
// non-empty view, until it ends.
ReaderExit RunReader(ViewRecord& record, const ReaderServices& services, QWidget* owner);

// The reader's dialog procedure, for a reader opened modeless (benchmarks).
// `exit` is set when it ends.
std::unique_ptr<fw::DialogProc> MakeReaderProc(ViewRecord& record, const ReaderServices& services,
                                               ReaderExit& exit);

}  // namespace qp
