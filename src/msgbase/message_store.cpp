// MessageBase: storing messages (their text blocks, index records and list
// entries) and replacing a message's text.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "util/fatal.h"

namespace qp {

namespace {

// Appended index records are sent on their way to the disk once this many
// bytes of them wait, so that the next save's flush has little left to do.
constexpr std::int64_t kIndexWritebackBytes = 1 << 20;

// A store's buffers are kept for the next one, unless a very large store
// made them big.
void ReleaseLargeScratch(std::vector<std::uint8_t>& buffer) {
  if (buffer.capacity() > kKeptStoreBuffer) std::vector<std::uint8_t>().swap(buffer);
}

}  // namespace

Status MessageBase::AppendBlocks(File& file, std::span<MessageEntry> entries,
                                 std::span<const TextLines> lines) {
  TextBlocks& blocks = text_scratch_;
  blocks.Clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    blocks.BeginBlock();
    for (const std::string& line : lines[i]) blocks.AddLine(line);
  }
  Status written = WriteBlocks(file, entries, blocks);
  blocks.ReleaseIfLarge();
  return written;
}

Status MessageBase::WriteBlocks(File& file, std::span<MessageEntry> entries, TextBlocks& blocks) {
  const std::int64_t start = file.SizeOrDie();
  auto* data = reinterpret_cast<std::uint8_t*>(blocks.data_.get());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MessageEntry& entry = entries[i];
    const std::size_t head_at = blocks.heads_[i];
    const std::size_t end = i + 1 < blocks.heads_.size() ? blocks.heads_[i + 1] : blocks.size_;
    const auto text_size = static_cast<std::int32_t>(end - head_at - kBlockHeadSize);
    EncodeBlockHead({text_size, entry.ConferenceNumber, entry.MessageNumber}, data + head_at);
    const std::int64_t offset = start + static_cast<std::int64_t>(head_at);
    if (offset > INT32_MAX - static_cast<std::int64_t>(end - head_at))
      Fatal("MSGTXT.DAT has reached its largest possible size; pack the message base");
    entry.TextOffset = static_cast<std::int32_t>(offset);
    entry.LineCount = blocks.line_counts_[i];
    entry.TextSize = text_size;
  }
  // A write cut short leaves bytes after the last block that no entry
  // points to; they stay until the next pack.
  return file.PWrite(data, blocks.size_, start);
}

Result<std::size_t> MessageBase::AppendToIndexAndList(MessageList& list,
                                                      std::vector<MessageEntry>& entries) {
  std::vector<std::uint8_t>& records = index_scratch_;
  records.resize(entries.size() * kMessageEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].Encode(std::span<std::uint8_t, kMessageEntrySize>(
        records.data() + i * kMessageEntrySize, kMessageEntrySize));
  }
  std::vector<std::uint64_t>& hashes = hash_scratch_;
  HashKeys(entries, hashes);
  std::unique_lock index_lock(index_mutex_);
  auto opened = File::Open(IndexPath(), O_WRONLY | O_APPEND | O_CREAT);
  if (!opened.ok()) return Status::Io(opened.status().message());
  File& index = opened.value();
  const std::int64_t before = index.SizeOrDie();
  if (Status written = index.WriteAll(records); !written.ok()) {
    // The records written in part are cut off, so that the next append
    // starts on a record boundary; should even that fail, the next save
    // finds the index differing from the list and writes it whole.
    (void)index.Truncate(before);
    return written;
  }
  StartIndexWriteback(index);
  if (Status closed = index.Close(); !closed.ok()) return closed;
  ReleaseLargeScratch(records);
  if (hooks_.records_appended) hooks_.records_appended();
  const std::size_t count = entries.size();
  const std::size_t first = list.AppendAll(std::move(entries));
  entries.clear();
  // Only now, with the entries in the list: a store that failed above
  // leaves no key behind, so the messages arrive again.
  AddKeys(first, hashes);
  index_lock.unlock();
  if (stored_) stored_(first, count);
  return first;
}

void MessageBase::HashKeys(std::span<const MessageEntry> entries,
                           std::vector<std::uint64_t>& hashes) {
  hashes.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    hashes[i] = entries[i].IsOutgoing() ? 0 : KeyHash(entries[i]);
}

void MessageBase::AddKeys(std::size_t first, const std::vector<std::uint64_t>& hashes) {
  std::lock_guard lock(keys_mutex_);
  keys_.Reserve(keys_.size() + hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    // A position past KeyTable::kLimit (four thousand million messages)
    // stays without a key.
    if (hashes[i] != 0) (void)keys_.Insert(hashes[i], first + i);
  }
}

bool MessageBase::HeldLocked(const MessageList& list, const MessageEntry& arriving,
                             std::uint64_t hash, DuplicateRule rule) const {
  return keys_.Any(hash, [&](std::uint64_t position) {
    const EntryPtr stored = list.At(position);
    if (!stored || stored->IsOutgoing()) return false;
    return list.Read(*stored,
                     [&](const MessageEntry& e) { return SameMessage(rule, arriving, e); });
  });
}

bool MessageBase::HoldsMessage(const MessageList& list, const MessageEntry& arriving,
                               std::uint64_t hash, DuplicateRule rule) const {
  std::lock_guard lock(keys_mutex_);
  return HeldLocked(list, arriving, hash, rule);
}

void MessageBase::FindHeld(const MessageList& list, std::span<const MessageEntry> arriving,
                           std::span<const std::uint64_t> hashes, DuplicateRule rule,
                           std::vector<bool>& held) const {
  held.assign(arriving.size(), false);
  // Slots asked for this far ahead are in the cache when their turn comes.
  constexpr std::size_t kAhead = 16;
  std::lock_guard lock(keys_mutex_);
  if (keys_.size() == 0) return;
  for (std::size_t i = 0; i < std::min(kAhead, hashes.size()); ++i) keys_.Prefetch(hashes[i]);
  for (std::size_t i = 0; i < arriving.size(); ++i) {
    if (i + kAhead < hashes.size()) keys_.Prefetch(hashes[i + kAhead]);
    if (hashes[i] != 0) held[i] = HeldLocked(list, arriving[i], hashes[i], rule);
  }
}

void MessageBase::ForgetMessage(const MessageList& list, std::size_t position) {
  const EntryPtr e = list.At(position);
  if (!e) return;
  const std::uint64_t hash = KeyHash(list.Copy(*e));
  std::lock_guard lock(keys_mutex_);
  (void)keys_.Erase(hash, position);
}

Result<std::size_t> MessageBase::TryStoreMessages(Turn& turn, MessageList& list,
                                                  std::vector<MessageEntry>& entries,
                                                  std::span<const TextLines> lines) {
  if (entries.empty()) return list.Count();
  if (!turn.refused().ok()) return turn.refused();
  if (Status s = AppendBlocks(turn.file(), entries, lines); !s.ok()) return s;
  return AppendToIndexAndList(list, entries);
}

Result<std::size_t> MessageBase::TryStoreBlocks(Turn& turn, MessageList& list,
                                                std::vector<MessageEntry>& entries,
                                                TextBlocks& blocks) {
  if (entries.size() != blocks.blocks())
    Fatal("a store was given " + std::to_string(entries.size()) + " entries and " +
          std::to_string(blocks.blocks()) + " text blocks");
  if (entries.empty()) return list.Count();
  if (!turn.refused().ok()) {
    blocks.Clear();
    return turn.refused();
  }
  Status written = WriteBlocks(turn.file(), entries, blocks);
  blocks.Clear();
  if (!written.ok()) return written;
  return AppendToIndexAndList(list, entries);
}

Result<std::size_t> MessageBase::TryStoreMessage(Turn& turn, MessageList& list, MessageEntry entry,
                                                 const TextLines& lines) {
  std::vector<MessageEntry> one;
  one.push_back(std::move(entry));
  return TryStoreMessages(turn, list, one, std::span<const TextLines>(&lines, 1));
}

Result<std::size_t> MessageBase::TryStoreMessage(MessageList& list, MessageEntry entry,
                                                 const TextLines& lines) {
  Turn turn = OpenTextFile();
  return TryStoreMessage(turn, list, std::move(entry), lines);
}

std::size_t MessageBase::StoreMessage(Turn& turn, MessageList& list, MessageEntry entry,
                                      const TextLines& lines) {
  return TryStoreMessage(turn, list, std::move(entry), lines).value();
}

std::size_t MessageBase::StoreMessage(MessageList& list, MessageEntry entry,
                                      const TextLines& lines) {
  return TryStoreMessage(list, std::move(entry), lines).value();
}

std::size_t MessageBase::StoreMessages(Turn& turn, MessageList& list,
                                       std::vector<MessageEntry>& entries,
                                       std::span<const TextLines> lines) {
  return TryStoreMessages(turn, list, entries, lines).value();
}

std::size_t MessageBase::StoreBlocks(Turn& turn, MessageList& list,
                                     std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  return TryStoreBlocks(turn, list, entries, blocks).value();
}

Status MessageBase::TryReplaceMessageText(MessageList& list, MessageEntry& entry,
                                          const TextLines& lines) {
  Turn turn = OpenTextFile();
  if (!turn.refused().ok()) return turn.refused();
  MessageEntry placed = list.Copy(entry);
  if (Status s = AppendBlocks(turn.file(), std::span<MessageEntry>(&placed, 1),
                              std::span<const TextLines>(&lines, 1));
      !s.ok())
    return s;
  list.Edit(entry, [&](MessageEntry& e) {
    e.TextOffset = placed.TextOffset;
    e.LineCount = placed.LineCount;
    e.TextSize = placed.TextSize;
  });
  return Status::Ok();
}

void MessageBase::ReplaceMessageText(MessageList& list, MessageEntry& entry,
                                     const TextLines& lines) {
  if (Status s = TryReplaceMessageText(list, entry, lines); !s.ok()) Fatal(s.message());
}

Status MessageBase::FlushTexts() {
  auto text = File::Open(TextPath(), O_RDONLY);
  if (!text.ok()) return Status::Io(text.status().message());
  return text->Sync();
}

void MessageBase::StartIndexWriteback(File& index) {
  // Whole pages only: the last one is written again by the next append.
  const std::int64_t end = ::lseek(index.fd(), 0, SEEK_CUR) & ~std::int64_t{4095};
  if (end < index_writeback_from_) index_writeback_from_ = 0;  // not reached: the file shrank
  if (end - index_writeback_from_ < kIndexWritebackBytes) return;
  // A hint: where the system does not take it, the save's flush does it all.
  ::sync_file_range(index.fd(), index_writeback_from_, end - index_writeback_from_,
                    SYNC_FILE_RANGE_WRITE);
  index_writeback_from_ = end;
}

}  // namespace qp
