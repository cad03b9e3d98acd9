// MessageBase: its files and the turns of the text file.
#include "msgbase/message_base.h"

#include <fcntl.h>

#include <utility>

#include "util/fatal.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr std::uint8_t kNewTextFileHead[kTextFileHeadSize] = {0, 0x00, 0x01};

}  // namespace

MessageBase::MessageBase(std::filesystem::path dir) : dir_(std::move(dir)) {}

bool MessageBase::IndexExists() const {
  return FileExists(IndexPath()) || FileExists(dir_ / kIndexTempFile);
}

void MessageBase::Create() {
  std::lock_guard index_lock(index_mutex_);
  // The text file first: an index without it is no base.
  WriteFileOrDie(TextPath(), kNewTextFileHead);
  WriteFileOrDie(IndexPath(), {});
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
      marked_(other.marked_),
      refused_(std::move(other.refused_)),
      buffer_(std::move(other.buffer_)) {}

MessageBase::Turn::~Turn() { Close(); }

void MessageBase::Turn::Close() {
  if (base_ == nullptr) return;
  MessageBase* base = std::exchange(base_, nullptr);
  base->ReleaseTurn(file_, marked_);
}

MessageBase::Turn MessageBase::OpenTextFile() {
  Result<Turn> turn = TryOpenTextFile();
  if (!turn.ok()) Fatal(turn.status().message());
  return std::move(turn.value());
}

Result<MessageBase::Turn> MessageBase::TryOpenTextFile() {
  turns_.lock();
  Result<File> file = File::Open(TextPath(), O_RDWR);
  Status refused;
  if (!file.ok() && file.status().code() != StatusCode::kNotFound) {
    // A read-only disk still lets every message be read; a store then
    // fails with the system's reason.
    refused = WriteFailure(TextPath(), file.status());
    file = File::Open(TextPath(), O_RDONLY);
  }
  if (!file.ok()) {
    turns_.unlock();
    return file.status();
  }
  const std::uint8_t open_marker = 1;
  const bool marked = refused.ok() && file->PWrite(&open_marker, 1, 0).ok();
  Turn turn(this, std::move(file.value()), marked);
  turn.refused_ = std::move(refused);
  return turn;
}

std::size_t MessageBase::RequestedTurns() const { return turns_.Requested(); }

void MessageBase::ReleaseTurn(File& file, bool marked) {
  const std::uint8_t closed_marker = 0;
  // A marker that cannot be cleared tells the next start to verify.
  if (marked) (void)file.PWrite(&closed_marker, 1, 0);
  (void)file.Close();
  turns_.unlock();
}

}  // namespace qp
