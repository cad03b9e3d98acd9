#include "msgbase/verify.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "msgbase/purge_pause.h"
#include "msgbase/text_block_reader.h"

namespace qp {

namespace {

void CountKind(const MessageEntry& e, Statistics& s) {
  if (e.IsArchived())
    ++s.archived;
  else if (e.IsChronicle())
    ++s.chronicle;
  else if (e.IsOutgoing())
    ++s.outgoing;
  else
    ++s.recent;
}

}  // namespace

Statistics RunVerify(MessageBase& base, MessageList& list, PurgeThread& purge,
                     Notifier& notifier) {
  notifier.BusyBegin();
  Statistics stats;
  {
    PurgePause pause(purge);
    notifier.StatisticsOpen(stats);

    MessageBase::Turn turn = base.OpenTextFile();
    TextBlockReader reader;
    reader.Attach(turn.file());

    std::vector<EntryPtr> entries;  // not Deleted, in message-list order
    const std::size_t count = list.Count();
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      EntryPtr e = list.At(i);
      if (e && !e->IsDeleted()) entries.push_back(std::move(e));
    }

    // The heads are read in file order, so the file is read front to back
    // however the messages lie in it.
    std::vector<std::size_t> by_offset(entries.size());
    std::iota(by_offset.begin(), by_offset.end(), std::size_t{0});
    std::stable_sort(by_offset.begin(), by_offset.end(), [&](std::size_t a, std::size_t b) {
      return entries[a]->TextOffset < entries[b]->TextOffset;
    });
    std::vector<bool> intact(entries.size(), false);
    for (std::size_t k : by_offset) {
      const MessageEntry& e = *entries[k];
      BlockHead head;
      intact[k] = reader.ReadHead(e.TextOffset, head) &&
                  head.conference_number == e.ConferenceNumber &&
                  head.message_number == e.MessageNumber;
    }

    BlockRelocator relocator;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const MessageEntry& e = *entries[k];
      if (intact[k]) {
        relocator.AddReferenced(e.TextOffset);
        CountKind(e, stats);
      } else {
        relocator.AddMissing(k, e.ConferenceNumber, e.MessageNumber);
        ++stats.missing;
      }
      ++stats.total;
      if ((k + 1) % kVerifyReportEvery == 0) notifier.StatisticsChanged(stats);
    }
    notifier.StatisticsChanged(stats);

    relocator.Scan(reader, [&](std::size_t k, std::int64_t offset, const BlockHead&) {
      entries[k]->TextOffset = static_cast<std::int32_t>(offset);
      intact[k] = true;
      --stats.missing;
      ++stats.recovered;
      notifier.StatisticsChanged(stats);
    });
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (!intact[k]) entries[k]->SetDeleted(true);

    reader.Detach();
    turn.Close();
    base.SaveIndex(list);
    notifier.StatisticsDone(stats);
  }  // the purge runs again
  notifier.BusyEnd();
  return stats;
}

}  // namespace qp
