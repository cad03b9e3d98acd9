// A check shared by the targets that store or pack: every message kept (not
// Deleted) reads back whole from the message base, in one text-file turn, as the
// reader would show it. Anything else aborts (a fault of the import or of
// the store, not of the packet).
#pragma once

#include <cstdlib>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"

namespace qp::fuzz {

inline void CheckStoredMessagesReadWhole(MessageBase& base, const MessageList& list) {
  MessageBase::Turn turn = base.OpenTextFile();
  TextLines lines;
  for (std::size_t at = 0; at < list.Count(); ++at) {
    const EntryPtr e = list.At(at);
    if (!e || e->IsDeleted()) continue;
    lines.clear();
    if (!base.ReadMessageText(turn, *e, lines).whole()) std::abort();
  }
}

}  // namespace qp::fuzz
