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
// Finishing comes in two steps, so that the export can write down what it is
// about to put in place before it does: Prepare() writes the reply files
// under temporary names and flushes them, and says what REPLIES will hold;
// Finish() puts the reply files in place and replaces REPLIES with that. A
// sink destroyed before Finish() has succeeded removes what it made.
//
//   auto sink = factory(config.SoupPath.Str());
//   for (...) if (!sink->Add(bbs, entry, lines).ok()) ...;
//   auto packet = sink->Prepare();      // reply files written and flushed
//   qp::Status done = sink->Finish();   // in place, REPLIES replaced
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/registry.h"
#include "util/status.h"

namespace qp {

// What a prepared SOUP reply packet puts in place.
struct SoupReplyPacket {
  std::filesystem::path replies;             // the REPLIES file
  std::vector<std::uint8_t> contents;        // what REPLIES is to hold
  std::vector<std::filesystem::path> files;  // the reply files, as named once in place
};

class SoupReplySink {
 public:
  virtual ~SoupReplySink() = default;
  // Writes one outgoing message of `bbs` (the SOUP source) with its text.
  virtual Status Add(BbsEntry& bbs, const MessageEntry& entry, const TextLines& lines) = 0;
  // Writes the reply files under temporary names and flushes them and their
  // directory; returns what Finish will put in place.
  virtual Result<SoupReplyPacket> Prepare() = 0;
  // Puts the prepared reply files in place and replaces REPLIES (Prepare
  // first, when it has not been called); flushed when it succeeds.
  virtual Status Finish() = 0;
};

using SoupReplySinkFactory =
    std::function<std::unique_ptr<SoupReplySink>(const std::filesystem::path& soup_dir)>;

}  // namespace qp
