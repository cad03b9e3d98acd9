// Reading and writing the small user files of fixed-size records
// (FOLDERS.QP, ADDRBOOK.QP, FONTS.QP).
//
// A file that exists but cannot be used as it is (it cannot be opened, or its
// length is not a whole number of records) never ends the program: the whole
// records are returned with a notice for the user, and the owner of the file
// asks for the old file to be kept under its .BAD name the first time it
// writes the file again, so that nothing the user had is lost.
//
//   qp::RecordFileRead r = qp::ReadRecordFile(dir / "FOLDERS.QP", 69);
//   for (std::size_t i = 0; i < r.record_count; ++i) use(r.Record(i));
//   keep_old_copy_ = r.damaged;
//   ...
//   qp::WriteRecordFile(dir / "FOLDERS.QP", bytes, std::exchange(keep_old_copy_, false));
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/status.h"

namespace qp {

struct RecordFileRead {
  bool found = false;    // the file exists
  bool damaged = false;  // it exists but was not read completely
  std::size_t record_size = 0;
  std::size_t record_count = 0;     // whole records in `bytes`
  std::vector<std::uint8_t> bytes;  // the whole records, in file order
  // For the user when `damaged`: what is wrong and what was read. The owner
  // adds what happens next.
  std::string notice;

  std::span<const std::uint8_t> Record(std::size_t i) const {
    return std::span(bytes).subspan(i * record_size, record_size);
  }
};

// Reads `file` as records of `record_size` bytes. A missing file is not
// damage: found is false and nothing is read.
RecordFileRead ReadRecordFile(const std::filesystem::path& file, std::size_t record_size);

// The name a damaged file is kept under: its stem with the extension ".BAD"
// (FOLDERS.QP -> FOLDERS.BAD).
std::filesystem::path KeptCopyPath(const std::filesystem::path& file);

// Creates or overwrites `file` with `bytes`. With `keep_old_copy`, an existing
// file is first renamed to KeptCopyPath(file) (replacing an older copy).
// A failure comes back as a kIo status naming the file and the reason.
Status TryWriteRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                          bool keep_old_copy);

// As TryWriteRecordFile; failures end the program.
void WriteRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                     bool keep_old_copy);

}  // namespace qp
