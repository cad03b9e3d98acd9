// MessageFilter: the test an importer applies to each new message.
//
// The filter lists (sender, recipient, subject and text filters) implement
// it; importers take one and mark a message Deleted when it answers true.
//
//   if (filter && filter->Matches(entry, lines)) entry.SetDeleted(true);
#pragma once

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"

namespace qp {

class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  // True when the message is to be deleted on import. Importers may call
  // it from several threads at once.
  virtual bool Matches(const MessageEntry& entry, const TextLines& lines) const = 0;
};

}  // namespace qp
