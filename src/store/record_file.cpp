/*
 * Loads a file of fixed-size records into memory and writes such files back. Reading sorts the
 * outcomes into missing, unusable, torn at the end and complete, and reports them in the result
 * instead of failing. Writing can first put the old content under the .BAD name, and goes on to
 * the new bytes only when that worked.
 */
#include "store/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/fatal.h"
#include "util/file.h"

namespace qp {

RecordFileRead ReadRecordFile(const std::filesystem::path& file, std::size_t record_size) {
  RecordFileRead r;
  r.record_size = record_size;
  const std::string name = file.filename().string();
  std::error_code ec;
  // status follows links, so a link to a regular file counts as a file. When the type cannot be
  // determined, ec is set and the read below gets to report the reason.
  const auto type = std::filesystem::status(file, ec).type();
  if (type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::regular && !ec) {
    r.found = true;
    r.damaged = true;
    r.notice = name + " is not a file and cannot be read.";
    return r;
  }
  auto bytes = ReadFileBytes(file);
  if (!bytes.ok()) {
    if (bytes.status().code() == StatusCode::kNotFound) return r;
    r.found = true;
    r.damaged = true;
    r.notice = name + " cannot be read (" + bytes.status().message() + ").";
    return r;
  }
  r.found = true;
  r.bytes = std::move(bytes.value());
  // record_size must not be zero. With 69-byte records, 150 bytes give 2 records and 12 torn
  // bytes, and bytes is cut to 138.
  r.record_count = r.bytes.size() / record_size;
  const std::size_t torn = r.bytes.size() % record_size;
  if (torn != 0) {
    r.damaged = true;
    r.notice =
        name + " is " + std::to_string(r.bytes.size()) + " bytes long, not a whole number of " +
        std::to_string(record_size) + "-byte records: the " + std::to_string(r.record_count) +
        " whole records are read and the last " + std::to_string(torn) + " bytes are left out.";
    r.bytes.resize(r.record_count * record_size);
  }
  return r;
}

std::filesystem::path KeptCopyPath(const std::filesystem::path& file) {
  std::filesystem::path kept = file;
  kept.replace_extension(".BAD");
  return kept;
}

Status TryWriteRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                          bool keep_old_copy) {
  if (keep_old_copy) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link is itself renamed and its target stays in
    // place.
    const auto type = std::filesystem::symlink_status(file, ec).type();
    if (type == std::filesystem::file_type::regular) {
      // A copy: the file itself is replaced only once the new one is whole.
      auto old = ReadFileBytes(file);
      // Returns before the write below, which would replace the only old content.
      if (!old.ok()) return Status::Io(old.status().message());
      if (Status kept = WriteFileBytes(KeptCopyPath(file), old.value()); !kept.ok()) return kept;
    } else if (type != std::filesystem::file_type::not_found && !ec) {
      // Something that is no file (a directory) goes aside whole.
      if (Status moved = RenameFile(file, KeptCopyPath(file)); !moved.ok()) return moved;
    }
  }
  return WriteFileBytes(file, bytes);
}

void WriteRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     bool keep_old_copy) {
  const Status s = TryWriteRecordFile(file, bytes, keep_old_copy);
  if (!s.ok()) Fatal(s.message());
}

}  // namespace qp
