// MessageBase: the index load, and what it finds of the message base's
// damage and interrupted work.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_report.h"
#include "msgbase/pack.h"
#include "msgbase/text_block_reader.h"
#include "util/damaged_file.h"
#include "util/fatal.h"
#include "util/text.h"

namespace qp {

namespace {

void Note(IndexLoad& result, const std::string& text) {
  if (!result.notice.empty()) result.notice += "\n";
  result.notice += text;
}

// How many of `entries` find a block with their numbers at their TextOffset
// in `path`; -1 when the file cannot be opened.
std::int64_t EntriesWithTheirBlock(const std::vector<MessageEntry>& entries,
                                   const std::filesystem::path& path) {
  auto file = File::Open(path, O_RDONLY);
  if (!file.ok()) return -1;
  TextBlockReader reader;
  reader.Attach(file.value());
  std::int64_t found = 0;
  for (const MessageEntry& e : entries) {
    BlockHead head;
    if (reader.ReadHead(e.TextOffset, head) && head.conference_number == e.ConferenceNumber &&
        head.message_number == e.MessageNumber)
      ++found;
  }
  reader.Detach();
  return found;
}

std::int64_t SizeOf(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

IndexLoad MessageBase::LoadIndex(MessageList& list) {
  std::lock_guard index_lock(index_mutex_);
  IndexLoad result;
  const auto temp = dir_ / kIndexTempFile;
  if (!FileExists(IndexPath()) && FileExists(temp)) {
    // A save that was interrupted after the old index was gone: the new one
    // had been written completely before that.
    if (Status s = RenameFile(temp, IndexPath()); !s.ok()) Fatal(s.message());
    result.recovered_from_temp = true;
    Note(result, "MSGIDX.DAT was missing; the message index was recovered from MSGIDX.~AT.");
  }

  // For reading only: a read-only disk still shows every message.
  File file = File::OpenOrDie(IndexPath(), O_RDONLY);
  const std::int64_t size = file.SizeOrDie();
  const std::int64_t whole = size / static_cast<std::int64_t>(kMessageEntrySize);
  result.torn_bytes = size % static_cast<std::int64_t>(kMessageEntrySize);

  std::vector<MessageEntry> entries;
  entries.reserve(static_cast<std::size_t>(whole));
  std::vector<std::uint8_t> chunk(kRecordsPerChunk * kMessageEntrySize);
  for (std::int64_t first = 0; first < whole;) {
    const std::int64_t n = std::min<std::int64_t>(kRecordsPerChunk, whole - first);
    const std::size_t bytes = static_cast<std::size_t>(n) * kMessageEntrySize;
    if (file.PReadOrDie(chunk.data(), bytes,
                        first * static_cast<std::int64_t>(kMessageEntrySize)) != bytes)
      Fatal("MSGIDX.DAT became shorter while it was read");
    for (std::int64_t i = 0; i < n; ++i) {
      entries.push_back(MessageEntry::Decode(std::span<const std::uint8_t, kMessageEntrySize>(
          chunk.data() + i * static_cast<std::int64_t>(kMessageEntrySize), kMessageEntrySize)));
    }
    first += n;
  }

  if (result.torn_bytes != 0) {
    // A crash while a record was appended. The partial record carries nothing
    // usable; cutting it off keeps later appends on record boundaries. The
    // file as it was is kept aside first. (Should the cut fail, on a
    // read-only disk, nothing can be appended anyway.)
    const std::string kept = KeptCopySentence(IndexPath());
    if (auto writable = File::Open(IndexPath(), O_WRONLY); writable.ok())
      (void)writable->Truncate(whole * static_cast<std::int64_t>(kMessageEntrySize));
    Note(result, "MSGIDX.DAT ended in a partial record of " + std::to_string(result.torn_bytes) +
                     " bytes (the program was interrupted while storing a message). The " +
                     std::to_string(whole) +
                     " complete records were loaded and the partial one was removed." + kept);
  }
  file.CloseOrDie();
  FinishInterruptedPack(entries, result);
  CheckTextsOfIndex(entries, result);
  index_writeback_from_ = whole * static_cast<std::int64_t>(kMessageEntrySize);
  result.loaded = entries.size();
  std::vector<std::uint64_t> hashes;
  HashKeys(entries, hashes);
  AddKeys(list.AppendAll(std::move(entries)), hashes);
  return result;
}

// A pack writes MSGTXT.$$$ whole and flushed, saves the index with the new
// offsets and only then renames MSGTXT.$$$ over MSGTXT.DAT. So a MSGTXT.$$$
// found at start belongs to the saved index exactly when every entry finds
// its block there while some do not in MSGTXT.DAT: the pack is finished by
// the rename. Otherwise the pack ended before its index was saved, the old
// files are whole, and MSGTXT.$$$ only takes room: it goes.
void MessageBase::FinishInterruptedPack(const std::vector<MessageEntry>& entries,
                                        IndexLoad& result) {
  const auto packed = dir_ / kPackTempFile;
  if (!FileExists(packed)) return;
  const auto wanted = static_cast<std::int64_t>(entries.size());
  const bool index_is_packed = EntriesWithTheirBlock(entries, packed) == wanted &&
                               EntriesWithTheirBlock(entries, TextPath()) != wanted;
  if (!index_is_packed) {
    result.removed_pack_temp = RemoveFile(packed).ok();
    if (!result.removed_pack_temp)
      Note(result, "MSGTXT.$$$, left by a pack that did not finish, could not be removed.");
    SyncDirectory(dir_);
    return;
  }
  if (Status s = RenameFile(packed, TextPath()); !s.ok()) {
    Note(result,
         "The last pack was interrupted after it had saved the message index, and it "
         "could not be finished: " +
             s.message() + ". The messages' texts are in MSGTXT.$$$.");
    return;
  }
  SyncDirectory(dir_);
  result.finished_pack = true;
  Note(result,
       "The last pack was interrupted after it had saved the message index; it was "
       "finished now (MSGTXT.$$$ became MSGTXT.DAT).");
}

// The checks of the text file against the index that need no reading of
// texts: an index that lists nothing while MSGTXT.DAT holds texts, and
// messages whose text would lie past the end of MSGTXT.DAT (a file cut
// short). Either is told, and the damaged files are kept aside; the base is
// used as it is (the texts there are still read).
void MessageBase::CheckTextsOfIndex(const std::vector<MessageEntry>& entries, IndexLoad& result) {
  const std::int64_t text_size = SizeOf(TextPath());
  if (text_size < 0) return;
  if (entries.empty()) {
    // Also after every message was deleted and the texts not yet packed
    // away; the copies then only cost room, and are made once.
    if (text_size <= kTextFileHeadSize) return;
    result.empty_index_with_texts = true;
    Note(result, "MSGIDX.DAT, the message index, lists no messages, but MSGTXT.DAT holds " +
                     std::to_string(text_size - kTextFileHeadSize) +
                     " bytes of message texts. If messages are missing, the index was "
                     "damaged." +
                     KeptCopySentence(IndexPath()) + KeptCopySentence(TextPath()));
    return;
  }
  MessageReport past_end;
  for (const MessageEntry& e : entries) {
    // An offset inside the file head points at no text at all: verification
    // looks for such a message's block.
    if (e.TextOffset < kTextFileHeadSize) continue;
    const std::int64_t end =
        std::int64_t{e.TextOffset} + kBlockHeadSize + std::max<std::int64_t>(e.TextSize, 0);
    if (end > text_size) past_end.Add(e);
  }
  result.texts_past_end = past_end.count();
  if (past_end.empty()) return;
  // What MSGTXT.DAT still holds is still used: a copy is kept,
  // the file itself stays.
  Note(result, "MSGTXT.DAT is shorter than the message index says: it ends after " +
                   std::to_string(text_size) + " bytes, and the texts of " +
                   MessageCount(past_end.count()) +
                   " would lie past its end, so they cannot be shown:\n" + past_end.Text() +
                   "Verify (Maintenance menu) looks for their texts elsewhere in the file." +
                   KeptCopySentence(TextPath()));
}

}  // namespace qp
