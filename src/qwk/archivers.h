// The archiver table of ARCHIVER.QP: which program unpacks and packs
// packets, recognised by a signature at a fixed offset.
//
// ARCHIVER.QP, a text file kept by the user, five lines per archiver:
//
//   extender            first 3 characters kept ("ZIP"); "END" ends the file
//   signature offset    decimal, 0..65535
//   signature           escapes "\xHH" (either case) and "\\"; at most 32 bytes
//   extract command     template, "%A" archive, "%F" target directory
//   compress command    template, "%A" archive, "%F" file to add
//
// Entry 1 is the default archiver. When ARCHIVER.QP is missing, empty or
// damaged the built-in table (the one shipped as resources/ARCHIVER.QP) is
// used and the load says so once.
//
//   qp::ArchiverLoad load = qp::LoadArchivers(data_dir);
//   if (!load.notice.empty()) notifier.Notice(load.notice);
//   int n = load.table.Detect(packet_path);          // 0: none matched
//   qp::Result<int> r = qp::ExtractPacket(load.table, runner, packet, dir, data_dir, err);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/counted_string.h"
#include "util/runner.h"
#include "util/status.h"

namespace qp {

inline constexpr char kArchiverFile[] = "ARCHIVER.QP";
inline constexpr std::size_t kMaxArchivers = 64;
inline constexpr std::size_t kSignatureWindow = 128;

struct ArchiverEntry {
  std::uint16_t SignatureOffset = 0;
  CountedString<3> Extender;
  CountedString<32> Signature;  // bytes, escapes decoded
  CountedString<128> ExtractCommand;
  CountedString<128> CompressCommand;
};

class ArchiverTable {
 public:
  ArchiverTable() = default;
  explicit ArchiverTable(std::vector<ArchiverEntry> entries) : entries_(std::move(entries)) {}

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Entry n, numbered from 1.
  const ArchiverEntry& Entry(std::size_t n) const { return entries_.at(n - 1); }

  // The first entry whose signature matches `head` (the file's first bytes,
  // at most 128 of them are looked at), or 0. A signature reaching past the
  // bytes available never matches; an empty one matches every file.
  std::size_t DetectBytes(std::string_view head) const;
  // As DetectBytes on the file's first 128 bytes; 0 when it cannot be read.
  std::size_t Detect(const std::filesystem::path& file) const;

  // The first entry whose Extender equals `extender` exactly, or 0.
  std::size_t FindExtender(std::string_view extender) const;

 private:
  std::vector<ArchiverEntry> entries_;
};

// "\xHH" becomes the byte HH, "\\" one "\"; everything else is copied.
std::string DecodeSignature(std::string_view line);

struct ArchiverLoad {
  ArchiverTable table;
  bool built_in = false;
  // For the user, once; empty when ARCHIVER.QP was read as it stands.
  std::string notice;
};

// Parses the text of ARCHIVER.QP (lines end in CR LF or LF alone). Damage
// (a bad offset, a file ending inside an entry, more than 64 entries, a
// signature out of the first 128 bytes) is described in the notice; an entry
// with a bad offset or cut short is left out.
ArchiverLoad ParseArchivers(std::string_view text);

// The built-in table, the same as resources/ARCHIVER.QP.
std::string_view BuiltInArchiverText();

// Reads ARCHIVER.QP in `data_dir`; falls back to the built-in table when the
// file is missing or unreadable or yields no entry.
ArchiverLoad LoadArchivers(const std::filesystem::path& data_dir);

// Unpacks `archive` into `directory` (which the caller has created) with the
// detected archiver, or entry 1. Failures to start are told through
// `on_error` and returned; otherwise the archiver's exit code and, in
// `outcome`, what it wrote to standard error.
Result<int> ExtractPacket(const ArchiverTable& table, SessionRunner& runner,
                          const std::filesystem::path& archive,
                          const std::filesystem::path& directory,
                          const std::filesystem::path& current_dir, const ErrorSink& on_error,
                          RunOutcome* outcome = nullptr);

// Adds `file` to `archive` with the archiver named `extender` (exact case),
// or entry 1.
Result<int> CompressReply(const ArchiverTable& table, SessionRunner& runner,
                          std::string_view extender, const std::filesystem::path& archive,
                          const std::filesystem::path& file,
                          const std::filesystem::path& current_dir, const ErrorSink& on_error,
                          RunOutcome* outcome = nullptr);

}  // namespace qp
