// Search: the worker that finds every message of the current BBS containing
// one of the words the user asked for.
//
// The query holds terms separated by ";"; an empty term ends the list (the
// terms after it are not tried). A message is found when one term occurs,
// with the letters a-z compared in upper case, in one of the chosen fields:
// FromName, ToName, Subject or a line of the message's text. The search
// covers every kind of message of the current BBS (recent, archived,
// outgoing, chronicle, filed) except Deleted ones; Archived messages whose
// expiry has come are deleted on the way, as when a view is built.
//
// The query is UTF-8, as typed. Each source is searched in its own code
// page: the texts of a QWK board are code page 437, so the query is turned
// into code page 437 bytes for them (a term with a character code page 437
// lacks matches nothing), except a field or a message's text that is UTF-8
// (IsUtf8Text), which is searched with the query as typed; the SOUP source's
// texts are searched as stored.
//
// The search runs on a worker thread: it reads each entry under the
// message list's edit lock and the registry under its lock.
//
//   qp::SearchRequest request;
//   request.query = "modem;fax";
//   request.fields = qp::kSearchSubject | qp::kSearchText;
//   request.result = &record;                      // the caller's ViewRecord
//   qp::RunSearch(base, list, registry, request, current_bbs, notifier);
//   // record.view holds the result (key 0); the Progress dialog was closed
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "util/counted_string.h"

namespace qp {

// Bits of SearchRequest::fields, as the Search dialog sums them. Shared with
// the dialog: never renumber.
enum SearchField : std::uint8_t {
  kSearchFrom = 1,
  kSearchTo = 2,
  kSearchSubject = 4,
  kSearchText = 8,
};

struct SearchRequest {
  CountedString<128> query;
  std::uint8_t fields = 0;       // SearchField bits, any combination
  ViewRecord* result = nullptr;  // receives the result view
};

// How the texts searched are stored.
enum class SearchTextForm : std::uint8_t {
  kAsStored,  // the query's bytes as they are (SOUP: UTF-8)
  kCp437,     // code page 437 (QWK)
};

// The terms of a query, upper-cased (a-z), up to the first empty term, in
// the form of the texts searched. A term that cannot be written in that form
// is left out (it could match nothing); it does not end the list.
std::vector<std::string> SearchTerms(std::string_view query,
                                     SearchTextForm form = SearchTextForm::kAsStored);

// How many messages the search reads while holding one text-file turn
// before it lets other threads (an import) have theirs.
inline constexpr std::size_t kSearchMessagesPerTurn = 512;

// Builds the result view (sort key 0) over `list`: every position whose
// message matches. Reports the percentage of positions examined through
// ProgressPercent, each time it changes.
View SearchMessages(MessageBase& base, MessageList& list, const Registry& registry,
                    const SearchRequest& request, std::int32_t current_bbs, Notifier& notifier);

// The search worker: SearchMessages, the result stored in request.result's
// view, then the Progress dialog closed (ProgressClose). The caller then
// shows the result (the Conference Index).
void RunSearch(MessageBase& base, MessageList& list, const Registry& registry,
               const SearchRequest& request, std::int32_t current_bbs, Notifier& notifier);

}  // namespace qp
