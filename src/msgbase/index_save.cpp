// MessageBase: the index save.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "msgbase/message_base.h"
#include "util/fatal.h"
#include "util/late_close.h"
#include "util/lock_hook.h"

namespace qp {

namespace {

// Compares a file with bytes given in order, the file read ahead on a helper
// thread, a piece at a time, while the caller makes the next bytes.
class FileComparer {
 public:
  FileComparer(int fd, std::int64_t size)
      : fd_(fd), size_(size), ring_(std::make_unique_for_overwrite<std::uint8_t[]>(kRing)) {
    // A file of a piece or two is read faster than a thread is started.
    if (size_ <= 2 * kPiece) return;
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
  if (Status s = TrySaveIndex(list); !s.ok()) Fatal(s.message());
}

namespace {

// A failure of the save, told as one of MSGIDX.DAT (the reason is the
// system's), whichever of its files the system refused.
Status IndexSaveFailed(const std::filesystem::path& index, const Status& s) {
  return Status::Io("Cannot save the message index " + index.string() + ": " + SystemReason(s));
}

}  // namespace

Status MessageBase::TrySaveIndex(const MessageList& list) {
  std::unique_lock index_lock(index_mutex_, std::defer_lock);
  LockTellingWait(index_lock, hooks_.save_waits);
  const auto buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(kRecordsPerChunk * kMessageEntrySize);

  // Usually MSGIDX.DAT already holds every record the save would write: the
  // stores since the last save appended theirs and no entry changed. Then it
  // is flushed where it is, which sends only what is not yet on the disk
  // (the appends have had theirs started), instead of writing and flushing
  // the whole index again. Either way, when the save returns with success,
  // MSGIDX.DAT on the disk holds exactly these records.
  // Otherwise the old index stays open across the rename, so that its pages
  // are let go on the closing thread rather than in the rename.
  Result<File> index = File::Open(IndexPath(), O_RDONLY);
  if (index.ok()) {
    bool saved = false;
    if (Status s = SaveInPlace(list, index.value(), buffer.get(), saved); !s.ok())
      return IndexSaveFailed(IndexPath(), s);
    if (saved) return Status::Ok();
  }
  Result<std::int64_t> written = SaveByRename(list, buffer.get());
  if (index.ok()) CloseLater(index->Release());
  if (!written.ok()) return IndexSaveFailed(IndexPath(), written.status());
  index_writeback_from_ = written.value();
  return Status::Ok();
}

Status MessageBase::SaveInPlace(const MessageList& list, File& index, std::uint8_t* buffer,
                                bool& saved) {
  saved = false;
  // Whatever is not on the disk yet is started now, while the records are
  // compared: should they differ, flushing the index early harms nothing.
  ::sync_file_range(index.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!IndexHolds(list, index, buffer)) return Status::Ok();
  if (Status s = index.Sync(); !s.ok()) return s;
  index_writeback_from_ = index.SizeOrDie();
  (void)index.Close();  // opened for reading: nothing of it to lose
  // Left by a save that was cut short before its rename.
  if (Status s = RemoveFile(dir_ / kIndexTempFile); !s.ok()) return s;
  SyncDirectory(dir_);
  saved = true;
  return Status::Ok();
}

Result<std::int64_t> MessageBase::SaveByRename(const MessageList& list, std::uint8_t* buffer) {
  const auto temp = dir_ / kIndexTempFile;
  Status s;
  off_t written = 0;
  // One left by a save cut short is of no use: the index is written anew.
  (void)RemoveFile(temp);
  if (auto out = File::Open(temp, O_WRONLY | O_CREAT | O_EXCL); !out.ok()) {
    s = out.status();
  } else {
    // The records are encoded under the list's edit lock, a chunk at a time;
    // the writes happen outside it. No store appends to the list while the
    // index lock is held.
    const std::size_t count = list.Count();
    for (std::size_t first = 0; first < count && s.ok(); first += kRecordsPerChunk) {
      const std::size_t used = EncodeChunk(list, first, buffer);
      s = out->WriteAll(std::span<const std::uint8_t>(buffer, used));
      // The disk starts on this chunk while the next is encoded; the flush
      // below then waits for little more than the last one.
      ::sync_file_range(out->fd(), written, static_cast<off_t>(used), SYNC_FILE_RANGE_WRITE);
      written += static_cast<off_t>(used);
    }
    if (s.ok()) s = out->Sync();
    if (Status closed = out->Close(); s.ok()) s = closed;
    if (s.ok()) s = RenameFile(temp, IndexPath());
  }
  if (!s.ok()) {
    // The old index stays as it was; the new one is not left half written.
    (void)RemoveFile(temp);
    return s;
  }
  // The new index is in place; a power cut before the directory reaches the
  // disk leaves the old one, as a failure before the rename would.
  SyncDirectory(dir_);
  return static_cast<std::int64_t>(written);
}

}  // namespace qp
