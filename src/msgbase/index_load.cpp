// MessageBase: the index load.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "util/fatal.h"
#include "util/text.h"

namespace qp {

IndexLoad MessageBase::LoadIndex(MessageList& list) {
  std::lock_guard index_lock(index_mutex_);
  IndexLoad result;
  const auto temp = dir_ / kIndexTempFile;
  if (!FileExists(IndexPath()) && FileExists(temp)) {
    // A save that was interrupted after the old index was gone: the new one
    // had been written completely before that.
    if (Status renamed = RenameFile(temp, IndexPath()); !renamed.ok()) Fatal(renamed.message());
    result.recovered_from_temp = true;
    result.notice = "MSGIDX.DAT was missing; the message index was recovered from MSGIDX.~AT.";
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
    // usable; cutting it off keeps later appends on record boundaries.
    // (Should it fail, on a read-only disk, nothing can be appended anyway.)
    if (auto writable = File::Open(IndexPath(), O_WRONLY); writable.ok())
      (void)writable->Truncate(whole * static_cast<std::int64_t>(kMessageEntrySize));
    if (!result.notice.empty()) result.notice += "\n";
    result.notice +=
        "MSGIDX.DAT ended in a partial record of " + std::to_string(result.torn_bytes) +
        " bytes (the program was interrupted while storing a message). The " +
        std::to_string(whole) + " complete records were loaded and the partial one was removed.";
  }
  file.CloseOrDie();
  index_writeback_from_ = whole * static_cast<std::int64_t>(kMessageEntrySize);
  result.loaded = entries.size();
  list.AppendAll(std::move(entries));
  return result;
}

}  // namespace qp
