// The import journal, IMPORTING.QP in the data directory: which packets are
// being imported, so that an import cut short (a kill, a full disk, a power
// cut) goes on where it stopped the next time, instead of storing every
// message again.
//
// A packet is written down before its first message is stored, with what
// tells it from another file of the same name (its size and time stamp) and
// the length of the message list then. It is struck out once its messages
// are on the disk and the packet is gone. When the same packet is imported
// again while it is written down, the messages stored from the list length
// on that came from its board are the ones it already gave (Resume).
//
// A packet is a QWK packet or a SOUP message file, named by its absolute
// path. The file is text, one packet a line, fields separated by tabs:
//   path  size  seconds  nanoseconds  list-length
// (a path holding a tab or a line end is not written down: its import
// starts again from the beginning).
// and is replaced whole at each change (WriteFileBytes).
//
//   qp::ImportJournal journal(data_dir);
//   auto entry = journal.Find(packet);               // a packet cut short?
//   journal.Begin(packet, list.Count());             // before storing
//   ...
//   journal.End(packet);                             // after the packet is gone
//
// Threads: one import at a time (the import gate) uses the journal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "util/status.h"

namespace qp {

inline constexpr char kImportJournalFile[] = "IMPORTING.QP";

struct ImportJournalEntry {
  std::string name;  // the packet's absolute path
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::uint64_t list_length = 0;  // the message list's length when it began
};

class ImportJournal {
 public:
  explicit ImportJournal(std::filesystem::path data_dir);

  // The entry of `packet` when it is written down and is still the same
  // file (name, size and time stamp).
  std::optional<ImportJournalEntry> Find(const std::filesystem::path& packet) const;

  // Writes `packet` down (replacing an older entry of its name), flushed to
  // the disk before it returns.
  Status Begin(const std::filesystem::path& packet, std::uint64_t list_length);

  // Strikes `packet` out.
  Status End(const std::filesystem::path& packet);

  // Strikes out every packet that is gone or is no longer the same file
  // (an import that had deleted its packet when it was cut short). At start.
  Status Prune();

 private:
  std::vector<ImportJournalEntry> Read() const;
  Status Write(const std::vector<ImportJournalEntry>& entries) const;

  std::filesystem::path file_;
};

// The messages an import cut short has already stored, counted by a key
// that tells the packet's messages apart (QwkResumeKey, SoupResumeKey):
// each packet message found here is left out once. Built from the entries
// of board `bbs_number` (and conference `conference`, unless negative) at
// list positions from `from` on that are not the user's own (Outgoing). An
// entry whose text cannot be read whole (it was lost with the power) is not
// counted, is marked deleted and no longer counts as held by the base
// (MessageBase::ForgetMessage), so the message is stored again and shown
// once.
struct ResumeSet {
  std::map<std::string, int> stored;
  int lost_texts = 0;  // entries marked deleted for a lost text

  // True (and the count taken down by one) when the message was stored.
  bool Take(const std::string& key);
};
using ResumeKey = std::string (*)(const MessageEntry&);
ResumeSet BuildResumeSet(MessageBase& base, MessageList& list, std::int32_t bbs_number,
                         std::int32_t conference, std::uint64_t from, ResumeKey key);

// A QWK message: its conference and number. A SOUP message (numbered when
// stored): its Message-ID, subject and date.
std::string QwkResumeKey(const MessageEntry& e);
std::string SoupResumeKey(const MessageEntry& e);

}  // namespace qp
