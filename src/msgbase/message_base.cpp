#include "msgbase/message_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/bytes.h"
#include "util/fatal.h"
#include "util/late_close.h"
#include "util/lock_hook.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr std::uint8_t kNewTextFileHead[kTextFileHeadSize] = {0, 0x00, 0x01};
// Index records are loaded, made and compared this many at a time: 256 KB,
// which stays in the processor's cache.
constexpr std::size_t kRecordsPerChunk = 512;
// Appended index records are sent on their way to the disk once this many
// bytes of them wait, so that the next save's flush has little left to do.
constexpr std::int64_t kIndexWritebackBytes = 1 << 20;
// A store's buffers are kept for the next one up to this size.
constexpr std::size_t kKeptScratch = 4 << 20;

// A store's buffers are kept for the next one, unless a very large store
// made them big.
void ReleaseLargeScratch(std::vector<std::uint8_t>& buffer) {
  if (buffer.capacity() > kKeptScratch) std::vector<std::uint8_t>().swap(buffer);
}

// Compares a file with bytes given in order, the file read ahead on a helper
// thread, a piece at a time, while the caller makes the next bytes.
class FileComparer {
 public:
  FileComparer(int fd, std::int64_t size)
      : fd_(fd), size_(size), ring_(std::make_unique_for_overwrite<std::uint8_t[]>(kRing)) {
    try {
      reader_ = std::thread([this] { ReadAhead(); });
    } catch (const std::system_error&) {
      // No helper: Match reads each piece itself.
    }
  }
  FileComparer(const FileComparer&) = delete;
  FileComparer& operator=(const FileComparer&) = delete;
  ~FileComparer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
  }

  // True while every byte given so far equals the file's bytes in turn.
  bool Match(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      if (at_ >= size_) return false;
      const std::int64_t piece_end = std::min(size_, (at_ / kPiece + 1) * kPiece);
      {
        std::unique_lock lock(mutex_);
        if (!reader_.joinable() && read_ == at_) ReadPiece(lock);
        changed_.wait(lock, [&] { return read_ >= piece_end || failed_; });
        if (failed_) return false;
      }
      const auto take = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(n), piece_end - at_));
      if (std::memcmp(data, ring_.get() + Slot(at_), take) != 0) return false;
      data += take;
      n -= take;
      at_ += static_cast<std::int64_t>(take);
      if (at_ == piece_end) {
        std::lock_guard lock(mutex_);
        done_ = at_;  // the piece's slot may be read into again
        changed_.notify_all();
      }
    }
    return true;
  }

  // True when the bytes given were the whole file.
  bool Whole() const { return at_ == size_; }

 private:
  static constexpr std::int64_t kPiece = 256 << 10;  // stays in the processor's cache
  static constexpr std::int64_t kRing = 2 * kPiece;

  static std::size_t Slot(std::int64_t offset) { return static_cast<std::size_t>(offset % kRing); }

  void ReadAhead() {
    std::unique_lock lock(mutex_);
    while (!stop_ && !failed_ && read_ < size_) {
      changed_.wait(lock, [&] { return stop_ || read_ + kPiece - done_ <= kRing; });
      if (stop_) break;
      ReadPiece(lock);
    }
  }

  // Reads the piece at read_ (the lock let go meanwhile).
  void ReadPiece(std::unique_lock<std::mutex>& lock) {
    const std::int64_t from = read_;
    const auto n = static_cast<std::size_t>(std::min(kPiece, size_ - from));
    lock.unlock();
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, ring_.get() + Slot(from) + got, n - got,
                                static_cast<off_t>(from) + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;  // an error, or a file cut short: no match
      got += static_cast<std::size_t>(r);
    }
    lock.lock();
    if (got < n) {
      failed_ = true;
    } else {
      read_ = from + static_cast<std::int64_t>(n);
    }
    changed_.notify_all();
  }

  const int fd_;
  const std::int64_t size_;
  const std::unique_ptr<std::uint8_t[]> ring_;  // two pieces, by offset
  std::int64_t at_ = 0;                         // the caller's: the next byte compared

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_:
  std::int64_t read_ = 0;  // the bytes before it are in the ring (or were)
  std::int64_t done_ = 0;  // the caller has compared the bytes before it
  bool failed_ = false;
  bool stop_ = false;
  std::thread reader_;  // set before anything else uses this object
};

}  // namespace

void EncodeBlockHead(const BlockHead& head, std::uint8_t out[kBlockHeadSize]) {
  PutInt32(out, head.text_size);
  PutInt32(out + 4, head.conference_number);
  PutInt32(out + 8, head.message_number);
  out[12] = 0;
}

BlockHead DecodeBlockHead(const std::uint8_t in[kBlockHeadSize]) {
  return BlockHead{GetInt32(in), GetInt32(in + 4), GetInt32(in + 8)};
}

std::int32_t TextSizeOf(const TextLines& lines) {
  std::int64_t size = 0;
  for (const auto& l : lines) size += static_cast<std::int64_t>(l.size()) + 1;
  return static_cast<std::int32_t>(size);
}

void TextBlocks::BeginBlock() {
  if (capacity_ - size_ < static_cast<std::size_t>(kBlockHeadSize)) Grow(kBlockHeadSize);
  heads_.push_back(size_);
  line_counts_.push_back(0);
  size_ += kBlockHeadSize;
}

void TextBlocks::AddLine(std::string_view line) {
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kMaxLineLength, line.size() - at);
    char* room = LineRoom(n);
    if (n != 0) std::memcpy(room, line.data() + at, n);  // an empty view may have no data
    EndLine(n);
    at += n;
  } while (at < line.size());
}

void TextBlocks::AddJoinedLines(std::string_view text, char separator) {
  const std::size_t n = text.size();
  if (capacity_ - size_ < n + 1) Grow(n + 1);
  char* out = data_.get() + size_;
  std::int32_t lines = 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: 0 bytes become blanks, then separators 0 bytes.
  // Each byte of `ends` counts the separators in its column, up to 255
  // rounds between two sums.
  const __m128i nul = _mm_setzero_si128();
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i sep = _mm_set1_epi8(separator);
  __m128i ends = nul;
  const auto count_ends = [&] {
    const __m128i sums = _mm_sad_epu8(ends, nul);
    lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    ends = nul;
  };
  for (int round = 0; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i zeros = _mm_cmpeq_epi8(v, nul);
    v = _mm_or_si128(_mm_andnot_si128(zeros, v), _mm_and_si128(zeros, blank));
    const __m128i at_end = _mm_cmpeq_epi8(v, sep);
    ends = _mm_sub_epi8(ends, at_end);  // a match is -1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(at_end, v));
    if (++round == 255) {
      count_ends();
      round = 0;
    }
  }
  count_ends();
#endif
  for (; i < n; ++i) {
    char c = text[i] == '\0' ? ' ' : text[i];
    if (c == separator) {
      c = '\0';
      ++lines;
    }
    out[i] = c;
  }
  out[n] = '\0';
  size_ += n + 1;
  line_counts_.back() += lines;
}

void TextBlocks::EndLine(std::size_t length) {
  char* line = data_.get() + size_;
  if (std::memchr(line, '\0', length) != nullptr) std::replace(line, line + length, '\0', ' ');
  line[length] = '\0';
  size_ += length + 1;
  ++line_counts_.back();
}

void TextBlocks::Grow(std::size_t more) {
  const std::size_t capacity = std::max({size_ + more, 2 * capacity_, std::size_t{64} << 10});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void TextBlocks::ReleaseIfLarge() {
  if (capacity_ <= kKeptScratch) return;
  Clear();
  data_.reset();
  capacity_ = 0;
}

MessageBase::MessageBase(std::filesystem::path dir) : dir_(std::move(dir)) {}

bool MessageBase::IndexExists() const {
  return FileExists(IndexPath()) || FileExists(dir_ / kIndexTempFile);
}

void MessageBase::Create() {
  std::lock_guard index_lock(index_mutex_);
  WriteFileOrDie(IndexPath(), {});
  WriteFileOrDie(TextPath(), kNewTextFileHead);
  index_writeback_from_ = 0;
}

bool MessageBase::ReadOpenMarker() const {
  auto f = File::Open(TextPath(), O_RDONLY);
  if (!f.ok()) return false;
  std::uint8_t marker = 0;
  return f->PReadOrDie(&marker, 1, 0) == 1 && marker != 0;
}

// ---- turns -----------------------------------------------------------------

MessageBase::Turn::Turn(Turn&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)) {}

MessageBase::Turn::~Turn() { Close(); }

void MessageBase::Turn::Close() {
  if (base_ == nullptr) return;
  MessageBase* base = std::exchange(base_, nullptr);
  base->ReleaseTurn(file_);
}

MessageBase::Turn MessageBase::OpenTextFile() {
  turns_.lock();
  File file = File::OpenOrDie(TextPath(), O_RDWR);
  const std::uint8_t open_marker = 1;
  file.PWriteOrDie(&open_marker, 1, 0);
  return Turn(this, std::move(file));
}

std::size_t MessageBase::RequestedTurns() const { return turns_.Requested(); }

void MessageBase::ReleaseTurn(File& file) {
  const std::uint8_t closed_marker = 0;
  file.PWriteOrDie(&closed_marker, 1, 0);
  file.CloseOrDie();
  turns_.unlock();
}

// ---- text ------------------------------------------------------------------

namespace {

// Names a message for the user.
std::string MessageName(const MessageEntry& entry) {
  return "Message " + IntToText(entry.MessageNumber) + " (\"" + entry.Subject.Str() +
         "\") of conference " + IntToText(entry.ConferenceNumber) + " of BBS " +
         IntToText(entry.BbsNumber);
}

}  // namespace

TextRead MessageBase::ReadMessageText(Turn& turn, const MessageEntry& entry, TextLines& lines) {
  return ReadText(turn, entry, lines, lines.size());
}

TextRead MessageBase::ReadMessageTextReusing(Turn& turn, const MessageEntry& entry,
                                             TextLines& lines) {
  TextRead read = ReadText(turn, entry, lines, 0);
  if (!read) lines.clear();
  return read;
}

TextRead MessageBase::ReadText(Turn& turn, const MessageEntry& entry, TextLines& lines,
                               std::size_t first) {
  File& file = turn.file();
  const auto no_block = [&] {
    return TextRead{TextReadCode::kNoBlock, MessageName(entry) + ": its text is not at offset " +
                                                IntToText(entry.TextOffset) + " of " + kTextFile +
                                                "."};
  };
  if (entry.TextOffset < kTextFileHeadSize) return no_block();
  // The file's size bounds every read; a damaged size cannot make it read,
  // or allocate, past the end of the file.
  const std::int64_t file_size = file.SizeOrDie();
  const std::int64_t text_start = entry.TextOffset + kBlockHeadSize;
  const std::int64_t available = std::max<std::int64_t>(0, file_size - text_start);

  // The head and the text the entry expects are read together; a head that
  // gives a longer text has the rest read after it. (A very large size is
  // believed only once the head has been checked.)
  constexpr std::int64_t kReadWithHead = 1 << 20;
  const std::int64_t expected = std::clamp<std::int64_t>(entry.TextSize, 0, kReadWithHead);
  std::vector<char>& buffer = turn.buffer_;
  buffer.resize(static_cast<std::size_t>(kBlockHeadSize + std::min(expected, available)));
  const std::size_t got = file.PReadOrDie(buffer.data(), buffer.size(), entry.TextOffset);
  if (got < static_cast<std::size_t>(kBlockHeadSize)) return no_block();
  const BlockHead head = DecodeBlockHead(reinterpret_cast<const std::uint8_t*>(buffer.data()));
  if (head.conference_number != entry.ConferenceNumber ||
      head.message_number != entry.MessageNumber)
    return no_block();

  const std::int64_t wanted =
      std::max<std::int64_t>(std::max<std::int64_t>(head.text_size, entry.TextSize), 0);
  const std::size_t text_size = static_cast<std::size_t>(std::min(wanted, available));
  std::size_t have = got - static_cast<std::size_t>(kBlockHeadSize);
  if (have < text_size) {
    buffer.resize(static_cast<std::size_t>(kBlockHeadSize) + text_size);
    have += file.PReadOrDie(buffer.data() + kBlockHeadSize + have, text_size - have,
                            text_start + static_cast<std::int64_t>(have));
  }
  const std::string_view text(buffer.data() + kBlockHeadSize, std::min(have, text_size));

  // A line counts as read when its 0 byte was found; a last line cut by the
  // end of the file is still shown.
  std::int32_t complete = 0;
  std::size_t at = 0;
  std::size_t n = first;
  for (std::int32_t k = 0; k < entry.LineCount && at < text.size(); ++k) {
    std::size_t stop = text.find('\0', at);
    const bool ended = stop != std::string_view::npos;
    if (!ended) stop = text.size();
    // Copied whole and then cut: a copy whose length the compiler knows to
    // be short becomes its own inline copy, slower than the library's.
    const std::string_view line = text.substr(at, stop - at);
    if (n < lines.size()) {
      lines[n].assign(line);
    } else {
      lines.emplace_back(line);
    }
    if (lines[n].size() > kMaxLineLength) lines[n].resize(kMaxLineLength);
    ++n;
    if (ended) ++complete;
    at = stop + 1;
  }
  lines.resize(n);
  if (buffer.capacity() > static_cast<std::size_t>(kReadWithHead)) std::vector<char>().swap(buffer);
  if (complete >= entry.LineCount) return TextRead{};
  const bool file_ended = wanted > available;
  return TextRead{TextReadCode::kShort,
                  MessageName(entry) + " could not be read whole: " + IntToText(complete) +
                      " of its " + IntToText(entry.LineCount) + " lines were found before " +
                      (file_ended ? std::string("the end of ") + kTextFile
                                  : std::string("the end of its text block")) +
                      "."};
}

TextRead MessageBase::ReadMessageText(const MessageEntry& entry, TextLines& lines) {
  Turn turn = OpenTextFile();
  return ReadMessageText(turn, entry, lines);
}

void MessageBase::AppendBlocks(File& file, std::span<MessageEntry> entries,
                               std::span<const TextLines> lines) {
  TextBlocks& blocks = text_scratch_;
  blocks.Clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    blocks.BeginBlock();
    for (const std::string& line : lines[i]) blocks.AddLine(line);
  }
  WriteBlocks(file, entries, blocks);
  blocks.ReleaseIfLarge();
}

void MessageBase::WriteBlocks(File& file, std::span<MessageEntry> entries, TextBlocks& blocks) {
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
  file.PWriteOrDie(data, blocks.size_, start);
}

std::size_t MessageBase::AppendToIndexAndList(MessageList& list,
                                              std::vector<MessageEntry>& entries) {
  std::vector<std::uint8_t>& records = index_scratch_;
  records.resize(entries.size() * kMessageEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].Encode(std::span<std::uint8_t, kMessageEntrySize>(
        records.data() + i * kMessageEntrySize, kMessageEntrySize));
  }
  std::lock_guard index_lock(index_mutex_);
  File index = File::OpenOrDie(IndexPath(), O_WRONLY | O_APPEND | O_CREAT);
  index.WriteAllOrDie(records);
  StartIndexWriteback(index);
  index.CloseOrDie();
  ReleaseLargeScratch(records);
  if (hooks_.records_appended) hooks_.records_appended();
  const std::size_t first = list.AppendAll(std::move(entries));
  entries.clear();
  return first;
}

std::size_t MessageBase::StoreMessages(Turn& turn, MessageList& list,
                                       std::vector<MessageEntry>& entries,
                                       std::span<const TextLines> lines) {
  if (entries.empty()) return list.Count();
  AppendBlocks(turn.file(), entries, lines);
  return AppendToIndexAndList(list, entries);
}

std::size_t MessageBase::StoreBlocks(Turn& turn, MessageList& list,
                                     std::vector<MessageEntry>& entries, TextBlocks& blocks) {
  if (entries.size() != blocks.blocks())
    Fatal("a store was given " + std::to_string(entries.size()) + " entries and " +
          std::to_string(blocks.blocks()) + " text blocks");
  if (entries.empty()) return list.Count();
  WriteBlocks(turn.file(), entries, blocks);
  blocks.Clear();
  return AppendToIndexAndList(list, entries);
}

std::size_t MessageBase::StoreMessage(Turn& turn, MessageList& list, MessageEntry entry,
                                      const TextLines& lines) {
  std::vector<MessageEntry> one;
  one.push_back(std::move(entry));
  return StoreMessages(turn, list, one, std::span<const TextLines>(&lines, 1));
}

std::size_t MessageBase::StoreMessage(MessageList& list, MessageEntry entry,
                                      const TextLines& lines) {
  Turn turn = OpenTextFile();
  return StoreMessage(turn, list, std::move(entry), lines);
}

void MessageBase::ReplaceMessageText(MessageList& list, MessageEntry& entry,
                                     const TextLines& lines) {
  Turn turn = OpenTextFile();
  MessageEntry placed = list.Copy(entry);
  AppendBlocks(turn.file(), std::span<MessageEntry>(&placed, 1),
               std::span<const TextLines>(&lines, 1));
  list.Edit(entry, [&](MessageEntry& e) {
    e.TextOffset = placed.TextOffset;
    e.LineCount = placed.LineCount;
    e.TextSize = placed.TextSize;
  });
}

// ---- index -----------------------------------------------------------------

IndexLoad MessageBase::LoadIndex(MessageList& list) {
  std::lock_guard index_lock(index_mutex_);
  IndexLoad result;
  const auto temp = dir_ / kIndexTempFile;
  if (!FileExists(IndexPath()) && FileExists(temp)) {
    // A save that was interrupted after the old index was gone: the new one
    // had been written completely before that.
    if (std::rename(temp.c_str(), IndexPath().c_str()) != 0) FatalIo("rename", temp, errno);
    result.recovered_from_temp = true;
    result.notice = "MSGIDX.DAT was missing; the message index was recovered from MSGIDX.~AT.";
  }

  File file = File::OpenOrDie(IndexPath(), O_RDWR);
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
    if (::ftruncate(file.fd(), whole * static_cast<std::int64_t>(kMessageEntrySize)) != 0)
      FatalIo("truncate", IndexPath(), errno);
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

// Encodes the present entries without Deleted among list positions
// [first, first + kRecordsPerChunk) into `buffer`, each record straight into
// its place (Encode fills all of it), under the list's edit lock; returns the
// bytes used.
std::size_t MessageBase::EncodeChunk(const MessageList& list, std::size_t first,
                                     std::uint8_t* buffer) {
  std::size_t used = 0;
  list.ReadRange(first, first + kRecordsPerChunk, [&](std::size_t, const MessageEntry& m) {
    if (m.IsDeleted()) return;
    m.Encode(std::span<std::uint8_t, kMessageEntrySize>(buffer + used, kMessageEntrySize));
    used += kMessageEntrySize;
  });
  return used;
}

bool MessageBase::IndexHolds(const MessageList& list, const File& index, std::uint8_t* buffer) {
  const std::int64_t size = index.SizeOrDie();
  FileComparer file(index.fd(), size);
  const std::size_t count = list.Count();
  for (std::size_t first = 0; first < count; first += kRecordsPerChunk) {
    if (!file.Match(buffer, EncodeChunk(list, first, buffer))) return false;
  }
  return file.Whole();
}

void MessageBase::SaveIndex(const MessageList& list) {
  std::unique_lock index_lock(index_mutex_, std::defer_lock);
  LockTellingWait(index_lock, hooks_.save_waits);
  const auto temp = dir_ / kIndexTempFile;
  const auto buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(kRecordsPerChunk * kMessageEntrySize);

  // Usually MSGIDX.DAT already holds every record the save would write: the
  // stores since the last save appended theirs and no entry changed. Then it
  // is flushed where it is, which sends only what is not yet on the disk
  // (the appends have had theirs started), instead of writing and flushing
  // the whole index again. Either way, when the save returns, MSGIDX.DAT on
  // the disk holds exactly these records.
  // Otherwise the old index stays open across the rename below, so that its
  // pages are let go on the closing thread rather than in the rename.
  Result<File> index = File::Open(IndexPath(), O_RDONLY);
  if (index.ok()) {
    // Whatever is not on the disk yet is started now, while the records
    // are compared: should they differ, flushing the index early harms
    // nothing.
    ::sync_file_range(index->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (IndexHolds(list, index.value(), buffer.get())) {
      index->SyncOrDie();
      index_writeback_from_ = index->SizeOrDie();
      index->CloseOrDie();
      // Left by a save that was cut short before its rename.
      if (::unlink(temp.c_str()) != 0 && errno != ENOENT) FatalIo("delete", temp, errno);
      SyncDirectory(dir_);
      return;
    }
  }

  File out = File::OpenOrDie(temp, O_WRONLY | O_CREAT | O_TRUNC);
  // The records are encoded under the list's edit lock, a chunk at a time;
  // the writes happen outside it. No store appends to the list while the
  // index lock is held.
  const std::size_t count = list.Count();
  off_t written = 0;
  for (std::size_t first = 0; first < count; first += kRecordsPerChunk) {
    const std::size_t used = EncodeChunk(list, first, buffer.get());
    out.WriteAllOrDie(std::span<const std::uint8_t>(buffer.get(), used));
    // The disk starts on this chunk while the next is encoded; the flush
    // below then waits for little more than the last one.
    ::sync_file_range(out.fd(), written, static_cast<off_t>(used), SYNC_FILE_RANGE_WRITE);
    written += static_cast<off_t>(used);
  }
  out.SyncOrDie();
  out.CloseOrDie();
  if (std::rename(temp.c_str(), IndexPath().c_str()) != 0) FatalIo("rename", temp, errno);
  SyncDirectory(dir_);
  if (index.ok()) CloseLater(index->Release());
  index_writeback_from_ = written;
}

}  // namespace qp
