/*
 * Keeps a text file of the packets being imported and works out which of a packet's messages an
 * earlier import had already stored. Nothing is cached: each change reads the file, edits the
 * entries in memory and writes them all back, so it relies on one caller at a time. Describe takes
 * a packet's present identity from the disk, and Find and Prune compare it with what was written
 * down. BuildResumeSet counts keys of the entries stored since the recorded list length, and
 * ResumeSet::Take uses those counts up.
 */
#include "msgbase/import_journal.h"

#include <charconv>
#include <string_view>

#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

// The number must fill the whole field: "12x" stops early and fails, as do an empty field and a
// value too large for 64 bits.
bool ParseNumber(std::string_view text, std::int64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<ImportJournalEntry> ParseLine(std::string_view line) {
  std::vector<std::string_view> fields;
  // Empty fields are kept, so a stray tab at the end of a good line makes six fields and the line
  // is refused.
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  ImportJournalEntry e;
  // Read as signed so that a negative length can be refused before the cast. As unsigned, -1 would
  // become the largest 64-bit value, and no list position would reach it.
  std::int64_t length = 0;
  if (fields.size() != 5 || fields[0].empty() || !ParseNumber(fields[1], e.size) ||
      !ParseNumber(fields[2], e.seconds) || !ParseNumber(fields[3], e.nanoseconds) ||
      !ParseNumber(fields[4], length) || length < 0)
    return std::nullopt;
  e.name = std::string(fields[0]);
  e.list_length = static_cast<std::uint64_t>(length);
  return e;
}

// Gives nothing when the file has no stamp or its path cannot be written on one line. list_length
// stays 0 here; Begin fills it in.
std::optional<ImportJournalEntry> Describe(const std::filesystem::path& packet) {
  const std::optional<FileStamp> stamp = StampOf(packet);
  if (!stamp) return std::nullopt;
  ImportJournalEntry e;
  std::error_code ec;
  e.name = std::filesystem::absolute(packet, ec).lexically_normal().string();
  if (ec || e.name.find_first_of("\t\r\n") != std::string::npos) return std::nullopt;
  e.size = stamp->size;
  e.seconds = stamp->seconds;
  e.nanoseconds = stamp->nanoseconds;
  return e;
}

}  // namespace

ImportJournal::ImportJournal(std::filesystem::path data_dir)
    : file_(std::move(data_dir) / kImportJournalFile) {}

// A file that cannot be read gives the same result as one with no entries.
std::vector<ImportJournalEntry> ImportJournal::Read() const {
  std::vector<ImportJournalEntry> entries;
  auto bytes = ReadFileBytes(file_);
  if (!bytes.ok()) return entries;
  const std::string text(bytes->begin(), bytes->end());
  // A line that does not read is left out: at worst that packet's messages
  // are stored again.
  for (std::string_view line : SplitTextLines(text))
    if (auto e = ParseLine(line)) entries.push_back(std::move(*e));
  return entries;
}

Status ImportJournal::Write(const std::vector<ImportJournalEntry>& entries) const {
  if (entries.empty()) {
    // No entries means no file. The directory is synced afterwards because the removal is a change
    // to the directory, not to the file.
    Status removed = RemoveFile(file_);
    if (removed.ok()) return SyncDir(file_.parent_path());
    return removed;
  }
  std::string text;
  for (const ImportJournalEntry& e : entries) {
    text += e.name + "\t" + std::to_string(e.size) + "\t" + std::to_string(e.seconds) + "\t" +
            std::to_string(e.nanoseconds) + "\t" + std::to_string(e.list_length) + "\n";
  }
  return WriteFileBytes(file_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<ImportJournalEntry> ImportJournal::Find(const std::filesystem::path& packet) const {
  const std::optional<ImportJournalEntry> now = Describe(packet);
  if (!now) return std::nullopt;
  for (const ImportJournalEntry& e : Read()) {
    // A new packet under an old name differs in size or time stamp, so it is not taken for the one
    // cut short.
    if (e.name == now->name && e.size == now->size && e.seconds == now->seconds &&
        e.nanoseconds == now->nanoseconds)
      return e;
  }
  return std::nullopt;
}

Status ImportJournal::Begin(const std::filesystem::path& packet, std::uint64_t list_length) {
  std::optional<ImportJournalEntry> entry = Describe(packet);
  if (!entry) return Status::Ok();  // not to be written down: no resume
  entry->list_length = list_length;
  std::vector<ImportJournalEntry> entries = Read();
  // Goes by name alone, so an entry left by an earlier file of this name goes too and the name
  // stands in the journal once.
  std::erase_if(entries, [&](const ImportJournalEntry& e) { return e.name == entry->name; });
  entries.push_back(std::move(*entry));
  return Write(entries);
}

Status ImportJournal::End(const std::filesystem::path& packet) {
  std::vector<ImportJournalEntry> entries = Read();
  std::error_code ec;
  // Describe would give nothing here once the packet is deleted, so only the name is built. It
  // must be formed exactly as Describe forms it, or the entry would not be found.
  const std::string name = std::filesystem::absolute(packet, ec).lexically_normal().string();
  if (std::erase_if(entries, [&](const ImportJournalEntry& e) { return e.name == name; }) == 0)
    return Status::Ok();
  return Write(entries);
}

Status ImportJournal::Prune() {
  std::vector<ImportJournalEntry> entries = Read();
  const std::size_t before = entries.size();
  std::erase_if(entries, [](const ImportJournalEntry& e) {
    const std::optional<ImportJournalEntry> now = Describe(e.name);
    return !now || now->size != e.size || now->seconds != e.seconds ||
           now->nanoseconds != e.nanoseconds;
  });
  // An unchanged list needs no writing, with one exception: a file that exists but yields no entry
  // is passed on to Write, which removes it.
  if (entries.size() == before && !(before == 0 && FileExists(file_))) return Status::Ok();
  return Write(entries);
}

// A count and not a mere mark: if two stored messages share a key, Take answers true twice and
// then false. A key whose count reaches 0 is erased.
bool ResumeSet::Take(const std::string& key) {
  auto it = stored.find(key);
  if (it == stored.end()) return false;
  if (--it->second == 0) stored.erase(it);
  return true;
}

std::string QwkResumeKey(const MessageEntry& e) {
  // The colon keeps pairs apart: conference 1, message 23 gives "1:23", and conference 12, message
  // 3 gives "12:3".
  return std::to_string(e.ConferenceNumber) + ":" + std::to_string(e.MessageNumber);
}

std::string SoupResumeKey(const MessageEntry& e) {
  return std::to_string(e.ConferenceNumber) + "\t" + e.MessageId.Str() + "\t" + e.Subject.Str() +
         "\t" + std::to_string(e.Date);
}

ResumeSet BuildResumeSet(MessageBase& base, MessageList& list, std::int32_t bbs_number,
                         std::int32_t conference, std::uint64_t from, ResumeKey key) {
  ResumeSet set;
  std::vector<std::size_t> candidates;
  // Only positions are gathered during the walk; reading texts and changing entries wait until it
  // is over.
  list.ForEach([&](std::size_t position, const MessageEntry& e) {
    if (position >= from && e.BbsNumber == bbs_number && !e.IsOutgoing() &&
        (conference < 0 || e.ConferenceNumber == conference))
      candidates.push_back(position);
  });
  MessageBase::Turn turn = base.OpenTextFile();
  TextLines lines;
  for (const std::size_t position : candidates) {
    const EntryPtr e = list.At(position);
    if (!e) continue;
    const MessageEntry copy = list.Copy(*e);
    if (!base.ReadMessageTextReusing(turn, copy, lines).whole()) {
      if (!e->IsDeleted()) {
        e->SetDeleted(true);
        ++set.lost_texts;
      }
      // Not one of the base's messages any more: it arrives again.
      base.ForgetMessage(list, position);
      continue;
    }
    // Entries marked deleted count as well if their text is whole, so a message that a filter took
    // out is not stored a second time.
    ++set.stored[key(copy)];
  }
  return set;
}

}  // namespace qp
