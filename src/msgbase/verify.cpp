#include "msgbase/verify.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "msgbase/message_report.h"
#include "msgbase/purge_pause.h"
#include "msgbase/text_block_reader.h"

namespace qp {

namespace {

enum class Kind : std::uint8_t { kRecent, kArchived, kChronicle, kOutgoing };

// What the check needs of one message, copied out of the entry once so that
// the passes below run over a compact array.
struct Probe {
  MessageEntry* entry;
  std::int32_t offset;
  std::int32_t conference_number;
  std::int32_t message_number;
  Kind kind;
  bool intact;
};

Kind KindOf(const MessageEntry& e) {
  if (e.IsArchived()) return Kind::kArchived;
  if (e.IsChronicle()) return Kind::kChronicle;
  if (e.IsOutgoing()) return Kind::kOutgoing;
  return Kind::kRecent;
}

void Count(Kind kind, Statistics& s) {
  switch (kind) {
    case Kind::kArchived:
      ++s.archived;
      break;
    case Kind::kChronicle:
      ++s.chronicle;
      break;
    case Kind::kOutgoing:
      ++s.outgoing;
      break;
    case Kind::kRecent:
      ++s.recent;
      break;
  }
}

// What the check needs of every message not Deleted, in message-list
// order. Only the purge empties slots, and it is stopped: the entries stay
// in memory until the end of the verification.
std::vector<Probe> TakeProbes(MessageList& list) {
  std::vector<Probe> probes;
  probes.reserve(list.Count());
  list.ReadEach([&](std::size_t, MessageEntry& e) {
    if (e.IsDeleted()) return;
    probes.push_back({&e, e.TextOffset, e.ConferenceNumber, e.MessageNumber, KindOf(e), false});
  });
  return probes;
}

// Sets each probe's `intact`: the head at its offset carries its numbers.
// The heads are read in file order, so the file is read front to back
// however the messages lie in it.
void CheckHeads(TextBlockReader& reader, std::vector<Probe>& probes) {
  const auto check = [&](Probe& p) {
    BlockHead head;
    p.intact = reader.ReadHead(p.offset, head) && head.conference_number == p.conference_number &&
               head.message_number == p.message_number;
  };
  const auto earlier = [](const Probe& a, const Probe& b) { return a.offset < b.offset; };
  if (std::is_sorted(probes.begin(), probes.end(), earlier)) {
    for (Probe& p : probes) check(p);
    return;
  }
  std::vector<std::size_t> by_offset(probes.size());
  std::iota(by_offset.begin(), by_offset.end(), std::size_t{0});
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [&](std::size_t a, std::size_t b) { return earlier(probes[a], probes[b]); });
  for (std::size_t k : by_offset) check(probes[k]);
}

// Counts the intact messages by kind and the others as missing, telling the
// counters every kVerifyReportEvery messages and at the end. Returns the
// number missing.
std::size_t CountByKind(const std::vector<Probe>& probes, Statistics& stats, Notifier& notifier) {
  std::size_t missing = 0;
  for (std::size_t k = 0; k < probes.size(); ++k) {
    if (probes[k].intact) {
      Count(probes[k].kind, stats);
    } else {
      ++stats.missing;
      ++missing;
    }
    ++stats.total;
    if ((k + 1) % kVerifyReportEvery == 0) notifier.StatisticsChanged(stats);
  }
  notifier.StatisticsChanged(stats);
  return missing;
}

// What the verification could not find, for the user.
struct Losses {
  MessageReport deleted;  // texts found nowhere: the messages were deleted
  MessageReport kept;     // outgoing ones: kept with their texts missing
};

// Looks for the block of each missing message by its numbers: one found
// moves the entry's TextOffset there (under the edit lock) and counts as
// recovered. One still missing after the scan gets Deleted, unless it is
// an outgoing message: what the user wrote and has not sent is kept, its
// text missing (and told).
void RecoverMissing(MessageList& list, TextBlockReader& reader, std::vector<Probe>& probes,
                    Statistics& stats, Notifier& notifier, Losses& losses) {
  BlockRelocator relocator;
  for (std::size_t k = 0; k < probes.size(); ++k)
    if (!probes[k].intact)
      relocator.AddMissing(k, probes[k].conference_number, probes[k].message_number);
  for (const Probe& p : probes)
    if (p.intact) relocator.AddReferenced(p.offset);
  relocator.Scan(reader, [&](std::size_t k, std::int64_t offset, const BlockHead&) {
    list.Edit(*probes[k].entry,
              [&](MessageEntry& e) { e.TextOffset = static_cast<std::int32_t>(offset); });
    probes[k].intact = true;
    --stats.missing;
    ++stats.recovered;
    notifier.StatisticsChanged(stats);
  });
  for (const Probe& p : probes) {
    if (p.intact) continue;
    const MessageEntry lost = list.Copy(*p.entry);
    if (p.kind == Kind::kOutgoing) {
      losses.kept.Add(lost);
    } else {
      losses.deleted.Add(lost);
      p.entry->SetDeleted(true);
    }
  }
}

// The notice listing, message by message, what the verification could not
// find; empty when it found everything.
std::string LossNotice(const Losses& losses) {
  std::string text;
  if (!losses.deleted.empty())
    text += "Verification found no text for " + MessageCount(losses.deleted.count()) +
            "; deleted:\n" + losses.deleted.Text();
  if (!losses.kept.empty())
    text += std::string(text.empty() ? "" : "\n") + "Verification found no text for " +
            MessageCount(losses.kept.count()) +
            " not yet sent (outgoing); kept, with the text missing:\n" + losses.kept.Text();
  return text;
}

}  // namespace

Statistics RunVerify(MessageBase& base, MessageList& list, PurgeThread& purge, Notifier& notifier) {
  notifier.BusyBegin();
  Statistics stats;
  Losses losses;
  Status saved;
  {
    PurgePause pause(purge);
    notifier.StatisticsOpen(stats);

    Result<MessageBase::Turn> turn = base.TryOpenTextFile();
    if (turn.ok()) {
      TextBlockReader reader;
      reader.Attach(turn->file());
      std::vector<Probe> probes = TakeProbes(list);
      CheckHeads(reader, probes);
      const std::size_t missing = CountByKind(probes, stats, notifier);
      if (missing > 0) RecoverMissing(list, reader, probes, stats, notifier, losses);
      reader.Detach();
      turn->Close();
      // An intact base has not changed: rewriting its index would only cost
      // time (a flushed write of the whole index).
      if (missing > 0) saved = base.TrySaveIndex(list);
    } else {
      saved = turn.status();
    }
    notifier.StatisticsDone(stats);
  }  // the purge runs again
  if (const std::string lost = LossNotice(losses); !lost.empty()) notifier.Notice(lost);
  if (!saved.ok())
    notifier.Error("The verification could not save what it found. " + saved.message() +
                   ". MSGIDX.DAT was left as it was.");
  notifier.BusyEnd();
  return stats;
}

}  // namespace qp
