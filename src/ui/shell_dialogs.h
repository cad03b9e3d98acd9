// The dialogs the main window opens around views and long work: Select BBS
// (4084), Search (5170), Select Conference (4020), and the modeless Progress
// (4013) and Statistics (4095).
//
//   if (auto bbs = qp::RunSelectBbsDialog(registry, main.widget())) current_bbs = *bbs;
//
//   // `record` is the shared ViewRecord; the reader opens once this has returned.
//   qp::SelectConferenceServices services{list, registry, config,
//       [self = main.ref(), record](qp::ViewRecord&) {
//         self.Post(qp::fw::Message::Command(qp::cmd::kOpenReader, record));
//       }};
//   qp::RunSelectConferenceDialog(*record, services, main.widget());
//
//   qp::fw::Dialog* progress = qp::OpenProgressDialog(main.widget());
//   progress->ref().Send(qp::fw::Message::Command(qp::kSetPercentCommand, 40));
//
// GUI thread only, except the modeless dialogs' WindowRefs (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/registry.h"
#include "msgbase/search.h"
#include "msgbase/view.h"
#include "resources/commands.h"
#include "util/config_record.h"

class QWidget;

namespace qp {
namespace fw {
class Dialog;
}

// Commands the modeless dialogs accept (numbers in resources/commands.h).
// Statistics: OK off, OK on. Progress: an int 0..100; Statistics: Statistics.
// Progress: its text, a std::string (UTF-8).
inline constexpr int kDisableOkCommand = cmd::kDisableOk;
inline constexpr int kEnableOkCommand = cmd::kEnableOk;
inline constexpr int kSetPercentCommand = cmd::kSetPercent;
inline constexpr int kSetProgressTextCommand = cmd::kSetProgressText;

// Centred; lists every BBS in registry order, its BbsId and its title
// (BoardTitle: "NIGHTOWL  The Night Owl BBS", the ID alone when the board has
// no name), the first selected.
// OK or a double click gives the chosen BBS's number; any other way of closing,
// and OK on an empty list, gives nullopt.
std::optional<std::int32_t> RunSelectBbsDialog(const Registry& registry, QWidget* owner);

// Shows the request's query and field bits, focus on the entry. OK stores the
// entry's text (cut to 128 bytes) as the query and the checked boxes as the
// fields (1 sender, 2 recipient, 4 subject, 8 text); Cancel leaves the request
// untouched. True when OK left a non-empty query: a search is to start.
bool RunSearchDialog(SearchRequest& request, QWidget* owner);

// What Select Conference needs from the main window. `open_reader` opens the
// reader on the record (the main window's command 5010); it may return before
// the reader has closed.
struct SelectConferenceServices {
  MessageList& messages;
  const Registry& registry;
  const ConfigRecord& config;
  std::function<void(ViewRecord&)> open_reader;
};

// Lists the conferences of record.context ("number  name", two blanks), the
// first selected, focus on the list. OK or a double click: context.selected
// becomes the chosen position, the view of the context's kind for that
// conference is built (wait pointer showing), stored in record.view with
// position 0, and `open_reader` is called; the dialog stays open. A view that
// has become empty meanwhile (its messages processed) gets the kind's notice
// instead and nothing else changes. OK on an empty list does nothing. Cancel
// (or Escape, or the close button) closes and returns fw::kIdCancel; the
// caller then releases the record.
//
// A conference list built for BBS 0 (every BBS) holds conference numbers of
// several BBSes at once. Each item then names the conference in every BBS
// that has messages of that kind in it ("3  Chat (MYBBS), Sales (OTHER)"),
// and the view holds that conference's messages of all those BBSes
// (BuildContextView).
int RunSelectConferenceDialog(ViewRecord& record, const SelectConferenceServices& services,
                              QWidget* owner);

// The view of `context.kind` for the conference at `context.selected`, in the
// list's BBS, sort key 0; for a list of BBS 0, the messages of that conference
// number in every BBS, in the order one view over them all would have. Empty
// when `selected` is past the list. Also for End of messages, which moves on
// to the next conference the same way.
View BuildContextView(const ViewContext& context, MessageList& list, const Registry& registry,
                      const ConfigRecord& config);

// The notice shown for an empty view of `kind`: caption and text
// ("Recent", "No recent messages.").
struct ViewNotice {
  std::string_view caption;
  std::string_view text;
};
ViewNotice EmptyViewNotice(ViewKind kind);

// Progress (modeless): kSetPercentCommand with an int sets the bar and the
// percentage text "<p>%" (p clamped to 0..100); kSetProgressTextCommand with a
// std::string sets the caption line; command 1 (fw::kIdOk) closes it. Escape
// and the close button do nothing: the work it shows decides when it goes.
fw::Dialog* OpenProgressDialog(QWidget* owner);

// Statistics (modeless), showing `counters`: kSetPercentCommand with a
// qp::Statistics shows the seven values; kDisableOkCommand and
// kEnableOkCommand switch OK off and on; command 1 (OK, or the main window)
// closes it. Escape and the close button close it only while OK is enabled.
fw::Dialog* OpenStatisticsDialog(QWidget* owner, const Statistics& counters = {});

}  // namespace qp
