// Verify: check that every message's TextOffset leads to its own block,
// find moved blocks again, delete the messages whose text is gone, and count
// the messages by kind.
//
// The verification holds one text-file turn from the first check to the end
// of the scan and stops the purge thread for its whole length (restarting it
// afterwards when it was running). Its counters go to the Statistics dialog
// through the notifier: StatisticsOpen at the start, StatisticsChanged as
// they change, StatisticsDone at the end.
//
// A message is missing when the head at its TextOffset does not carry its
// conference and message numbers. The scan walks the chain of blocks from
// offset 3 and gives each block to the first missing message (in
// message-list order) with the block's numbers; a block that already belongs
// to a message that passed the check is given to no other. Messages still
// missing after the scan get Deleted and leave the index with the save at
// the end, except outgoing ones (unsent replies the user wrote), which are
// kept with their texts missing. Either way a notice names each message
// whose text was not found (BBS, conference, number, subject). When every
// message passed the check nothing has changed, and the index is not
// rewritten.
//
// A failure of the machine (the text file cannot be opened for writing, the
// index cannot be saved) is an error box naming the file and the reason;
// MSGIDX.DAT and MSGTXT.DAT are then as they were on the disk.
//
//   qp::Statistics s = qp::RunVerify(base, list, purge, notifier);
//   // s.total == s.recent + s.archived + s.chronicle + s.outgoing
//   //            + s.missing + s.recovered
#pragma once

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/purge.h"

namespace qp {

// How many messages are checked between two StatisticsChanged reports (and
// once more at the end of the checks).
inline constexpr std::size_t kVerifyReportEvery = 4096;

Statistics RunVerify(MessageBase& base, MessageList& list, PurgeThread& purge, Notifier& notifier);

}  // namespace qp
