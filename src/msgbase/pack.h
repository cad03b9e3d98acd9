// Pack: process every message and rebuild MSGTXT.DAT with only the texts of
// the messages still kept.
//
// MSGTXT.DAT only grows: deleted messages and replaced texts leave blocks
// behind. Packing first applies every message's archive option, then copies
// the block of every message in memory that is not Deleted into MSGTXT.$$$
// (same format), saves the index with the new offsets and renames MSGTXT.$$$
// over MSGTXT.DAT. The purge thread is stopped while the text file is packed
// and started again afterwards (when it was running).
//
// The pack holds one text-file turn from the first block copied until the
// new file is in place, so no import or editor can store a text that the
// pack would miss, and no reader sees an offset into the wrong file.
//
// A message whose block fails the check (wrong numbers at TextOffset, or the
// file too short) is looked for by its numbers as verification does; when no
// block is found it keeps an empty text (LineCount and TextSize 0, a 13-byte
// block). A block whose numbers match but whose lines disagree with the
// entry's LineCount and TextSize is rewritten from the lines the reader
// shows, and the entry takes their count and size. No block is ever written
// that contradicts its entry.
//
//   qp::PackResult r = qp::RunPack(base, list, purge, notifier);
//   if (!r.status.ok()) ...;  // told through the notifier already
//
// A pack cut short by a crash or a power cut is finished or undone at the
// next start (MessageBase::LoadIndex), so either the old base or the packed
// one is found, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/purge.h"
#include "util/status.h"

namespace qp {

inline constexpr char kPackTempFile[] = "MSGTXT.$$$";
inline constexpr char kPackProcessingText[] = "Processing all messages....";
inline constexpr char kPackPackingText[] = "Packing text file, please wait.";

struct PackResult {
  std::size_t copied = 0;     // messages whose block was copied as it was
  std::size_t rewritten = 0;  // blocks rewritten to agree with their entry
  std::size_t relocated = 0;  // blocks found by their numbers elsewhere
  std::size_t emptied = 0;    // texts found nowhere: kept with an empty text
  std::int64_t old_size = 0;  // bytes of MSGTXT.DAT before and after
  std::int64_t new_size = 0;
  // The emptied messages as they were before the pack, for the report.
  std::vector<MessageEntry> emptied_messages;
  // Not ok when the machine refused a step (a full or read-only disk, an I/O
  // error): kIo naming the file and the reason. MSGTXT.DAT and MSGIDX.DAT
  // are then as they were, on the disk and in memory, and MSGTXT.$$$ gone;
  // except when the index had been saved with the new places and could not
  // be given the old ones back: MSGTXT.$$$ then stays and the next start
  // finishes the pack (the message says so).
  Status status;
};

// The pack worker: BusyBegin, the Progress dialog opened with "Processing
// all messages....", ProcessAll, "Packing text file, please wait.",
// PackTextFile, the Progress dialog closed, then an error box when the pack
// failed, or a notice naming each message whose text was found nowhere,
// and BusyEnd.
PackResult RunPack(MessageBase& base, MessageList& list, PurgeThread& purge, Notifier& notifier);

// Packs the text file alone (no processing), with the purge stopped and
// restarted around it. Reports the percentage of list positions done.
PackResult PackTextFile(MessageBase& base, MessageList& list, PurgeThread& purge,
                        Notifier& notifier);

}  // namespace qp
