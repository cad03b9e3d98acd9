// SoupReplySink: where the export sends the outgoing messages of the SOUP
// source.
//
// The export walks every board's outgoing messages. QWK boards are written
// into their reply packets by the export itself; the SOUP source's messages
// are handed to one sink per export run, created for the SOUP directory by
// the factory the program installs. The export marks a message as sent
// (Chronicle, no longer Outgoing, Keep) only after Finish() has succeeded,
// so a refused or failed SOUP export leaves every message Outgoing.
//
//   auto sink = factory(config.SoupPath.Str());
//   for (...) if (!sink->Add(bbs, entry, lines).ok()) ...;
//   qp::Status done = sink->Finish();   // REPLIES written, files closed
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/registry.h"
#include "util/status.h"

namespace qp {

class SoupReplySink {
 public:
  virtual ~SoupReplySink() = default;
  // Writes one outgoing message of `bbs` (the SOUP source) with its text.
  virtual Status Add(BbsEntry& bbs, const MessageEntry& entry, const TextLines& lines) = 0;
  // Writes REPLIES and closes the reply files.
  virtual Status Finish() = 0;
};

using SoupReplySinkFactory =
    std::function<std::unique_ptr<SoupReplySink>(const std::filesystem::path& soup_dir)>;

}  // namespace qp
