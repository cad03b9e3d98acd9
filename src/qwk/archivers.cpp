/*
 * Turns the text of an archiver table into numbered entries, picks an entry, and runs its command
 * on a packet or a reply. LoadArchivers passes the user's file through ParseArchivers and, if no
 * entry comes out, passes the built-in text through the same parser. Entry numbers count from 1,
 * which leaves 0 free to mean "none found". ExtractPacket picks by the content of the archive and
 * CompressReply by extender; both fall back to entry 1. Damage found while parsing is gathered in
 * a notice and does not make the load fail.
 */
#include "qwk/archivers.h"

#include <fcntl.h>

#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

// The table used when ARCHIVER.QP is missing or useless; resources/ARCHIVER.QP
// holds the same text (a test keeps the two equal). Where Debian can only
// unpack a format (LZH, RAR), the compress command names the format's own
// packer, which is absent, so an export to such a board reports it.
constexpr std::string_view kBuiltIn =
    "ZIP\r\n0\r\nPK\\x03\\x04\r\nunzip -o -qq %a -d %f\r\nzip -q -j %a %f\r\n"
    "ARJ\r\n0\r\n\\x60\\xEA\r\narj e -y %a %f/\r\narj a -e -y %a %f\r\n"
    "LZH\r\n2\r\n-lh\r\nlha -xqfw=%f %a\r\nlha -aq %a %f\r\n"
    "7Z\r\n0\r\n7z\\xBC\\xAF\\x27\\x1C\r\n7z x -y -bd -bso0 -o%f %a\r\n7z a -bd -bso0 %a %f\r\n"
    "RAR\r\n0\r\nRar!\\x1A\\x07\r\nunar -q -f -D -o %f %a\r\nrar a -ep -idq %a %f\r\n"
    "END\r\n";

constexpr std::size_t kMaxLine = 255;

// The -1 for a character that is no hex digit lets DecodeSignature test both digits before it
// combines them.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "0".."65535" exactly; anything else is refused.
bool ParseOffset(std::string_view text, std::uint16_t& out) {
  text = Trim(text);
  // Five digits keep the value at 99999 or less, so the sum below cannot overflow before the range
  // test.
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // The output is written only after this test, so a refused offset leaves the caller's variable
  // as it was.
  if (value > 65535) return false;
  out = static_cast<std::uint16_t>(value);
  return true;
}

// The line break goes between lines only, so an empty notice keeps meaning that there is nothing
// to tell.
void AddNotice(std::string& notice, const std::string& line) {
  if (!notice.empty()) notice += '\n';
  notice += line;
}

}  // namespace

std::string DecodeSignature(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A backslash in last place has no partner and falls through to the plain copy below.
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[i + 1];
      // The length test comes first so that both digits exist before they are read: "\x4" at the
      // end of a line is copied as written.
      if ((next == 'x' || next == 'X') && i + 3 < line.size() && HexValue(line[i + 2]) >= 0 &&
          HexValue(line[i + 3]) >= 0) {
        // For "\xEA" this is 14 * 16 + 10 = 234. The three characters after the backslash's own
        // place are skipped here and in the loop's step.
        out += static_cast<char>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
        i += 3;
        continue;
      }
      if (next == '\\') {
        out += '\\';
        // Skipping the second backslash keeps it from starting an escape of its own: "\\x41" gives
        // a backslash followed by "x41".
        ++i;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

std::size_t ArchiverTable::DetectBytes(std::string_view head) const {
  head = head.substr(0, kSignatureWindow);
  // The order of the table decides: when two signatures fit the same file, the lower entry number
  // wins.
  for (std::size_t n = 1; n <= entries_.size(); ++n) {
    const ArchiverEntry& e = entries_[n - 1];
    const std::string_view sig = e.Signature.View();
    const std::size_t offset = e.SignatureOffset;
    // This test must come before the substr below, which throws when the offset lies past the end.
    // An offset of 2 with a three-byte signature needs at least 5 bytes in head.
    if (offset + sig.size() > head.size()) {
      // An empty signature matches even when its offset lies past the end of a short file.
      if (sig.empty()) return n;
      continue;
    }
    if (head.substr(offset, sig.size()) == sig) return n;
  }
  return 0;
}

std::size_t ArchiverTable::Detect(const std::filesystem::path& file) const {
  auto f = File::Open(file, O_RDONLY);
  if (!f.ok()) return 0;
  char head[kSignatureWindow];
  const std::size_t n = f->PReadOrDie(head, sizeof head, 0);
  // The view covers only the n bytes read, so a file shorter than the window is never compared
  // with unset parts of the buffer.
  return DetectBytes(std::string_view(head, n));
}

std::size_t ArchiverTable::FindExtender(std::string_view extender) const {
  for (std::size_t n = 1; n <= entries_.size(); ++n) {
    // Stored extenders have at most 3 characters and keep their case, so a longer or differently
    // cased name finds nothing.
    if (entries_[n - 1].Extender.View() == extender) return n;
  }
  return 0;
}

ArchiverLoad ParseArchivers(std::string_view text) {
  ArchiverLoad load;
  std::vector<ArchiverEntry> entries;
  const auto lines = SplitTextLines(text, kMaxLine);
  std::size_t i = 0;
  while (i < lines.size()) {
    // The end mark is looked for only where an entry would begin; an "END" among the other four
    // lines is read as that line's content.
    if (UpperCase(lines[i]) == "END") break;
    // All five lines, up to index i + 4, must exist before any is read. With 7 lines, the second
    // entry starts at 5, and 5 + 5 > 7 ends the parse.
    if (i + 5 > lines.size()) {
      AddNotice(load.notice, "ARCHIVER.QP ends inside the entry \"" + std::string(lines[i]) +
                                 "\"; that entry is left out.");
      break;
    }
    ArchiverEntry e;
    e.Extender = lines[i].substr(0, 3);
    const bool offset_ok = ParseOffset(lines[i + 1], e.SignatureOffset);
    e.Signature = DecodeSignature(lines[i + 2]);
    e.ExtractCommand = lines[i + 3];
    e.CompressCommand = lines[i + 4];
    // Moving on before the checks lets a refused entry be skipped with the next one still in step.
    // The offset line is then at i - 4.
    i += 5;
    if (!offset_ok) {
      AddNotice(load.notice, "ARCHIVER.QP: the signature offset \"" + std::string(lines[i - 4]) +
                                 "\" of " + e.Extender.Str() +
                                 " is not a number from 0 to 65535; that entry is left out.");
      continue;
    }
    // The entry stays in the table, so FindExtender can still pick it for packing. For example,
    // offset 127 and a two-byte signature reach 129, one byte past the window.
    if (e.SignatureOffset + e.Signature.size() > kSignatureWindow) {
      AddNotice(load.notice, "ARCHIVER.QP: the signature of " + e.Extender.Str() +
                                 " lies beyond the first 128 bytes and never matches.");
    }
    // Tested before the push, so the 65th acceptable entry brings the notice and the table stays
    // at 64. Entries refused for their offset do not count.
    if (entries.size() == kMaxArchivers) {
      AddNotice(load.notice, "ARCHIVER.QP holds more than 64 archivers; the rest are ignored.");
      break;
    }
    entries.push_back(std::move(e));
  }
  load.table = ArchiverTable(std::move(entries));
  return load;
}

std::string_view BuiltInArchiverText() { return kBuiltIn; }

ArchiverLoad LoadArchivers(const std::filesystem::path& data_dir) {
  auto bytes = ReadFileBytes(data_dir / kArchiverFile);
  std::string reason;
  if (!bytes.ok()) {
    reason = bytes.status().code() == StatusCode::kNotFound
                 ? std::string("There is no ARCHIVER.QP")
                 : "ARCHIVER.QP cannot be read (" + bytes.status().message() + ")";
  } else {
    ArchiverLoad load = ParseArchivers(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // One usable entry is enough to keep the user's table; any notice about damaged entries
    // travels with it.
    if (!load.table.empty()) return load;
    // What the parser reported is kept in front, so the user learns why no entry of the file could
    // be used.
    reason = load.notice.empty() ? std::string("ARCHIVER.QP names no archiver")
                                 : load.notice + "\nARCHIVER.QP names no usable archiver";
  }
  ArchiverLoad load = ParseArchivers(kBuiltIn);
  load.built_in = true;
  // This replaces the notice of the built-in parse with the reason why the user's file was not
  // used.
  load.notice = reason + "; the built-in archivers (ZIP, ARJ, LZH, 7Z, RAR) are used.";
  return load;
}

Result<int> ExtractPacket(const ArchiverTable& table, SessionRunner& runner,
                          const std::filesystem::path& archive,
                          const std::filesystem::path& directory,
                          const std::filesystem::path& current_dir, const ErrorSink& on_error,
                          RunOutcome* outcome) {
  // An empty table has no entry 1 to fall back to, and Entry would throw.
  if (table.empty()) return Status::Invalid("No archiver is configured.");
  std::size_t n = table.Detect(archive);
  // An unrecognised or unreadable archive is still handed to the default archiver, whose own exit
  // code then tells the result.
  if (n == 0) n = 1;
  const ArchiverEntry& e = table.Entry(n);
  const CommandWords cmd =
      ExpandCommandWords(e.ExtractCommand.View(), archive.string(), directory.string());
  return RunProgram(runner, "Uncompress", cmd, current_dir, on_error,
                    RunOptions{.time_limit = ArchiverTimeLimit()}, outcome);
}

Result<int> CompressReply(const ArchiverTable& table, SessionRunner& runner,
                          std::string_view extender, const std::filesystem::path& archive,
                          const std::filesystem::path& file,
                          const std::filesystem::path& current_dir, const ErrorSink& on_error,
                          RunOutcome* outcome) {
  if (table.empty()) return Status::Invalid("No archiver is configured.");
  // The archive may not exist yet when a reply is packed, so the choice rests on the extender and
  // not on a signature.
  std::size_t n = table.FindExtender(extender);
  if (n == 0) n = 1;
  const ArchiverEntry& e = table.Entry(n);
  const CommandWords cmd =
      ExpandCommandWords(e.CompressCommand.View(), archive.string(), file.string());
  return RunProgram(runner, "Compress", cmd, current_dir, on_error,
                    RunOptions{.time_limit = ArchiverTimeLimit()}, outcome);
}

}  // namespace qp
