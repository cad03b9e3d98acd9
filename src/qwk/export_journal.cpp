/*
 * Turns a list of packets and the messages in them into text and back, and uses that text after a
 * crash to settle which messages count as sent. Encoding and decoding mirror each other line by
 * line, so a change to one needs the same change in the other. Recovery reads the journal,
 * compares each packet file with its recorded size and hash, and then either marks that packet's
 * messages in the list or deletes the files made for it. The index is saved before the journal is
 * removed, and a failed save leaves the journal for another try. Stray work directories and
 * temporary files are cleared last.
 */
#include "qwk/export_journal.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "qwk/qwk_export.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr std::string_view kFirstLine = "QPEXPORT 1";
constexpr std::string_view kLastLine = "END";

// Parses a decimal number that fills `text` wholly.
bool ParseNumber(std::string_view text, std::int64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  std::int64_t n = 0;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-') {
    negative = true;
    i = 1;
    if (text.size() == 1) return false;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  out = negative ? -n : n;
  return true;
}

// Takes exactly what the encoder's "%016" format writes: 16 lowercase digits, zeros in front
// included. Sixteen digits of 4 bits fill the 64 bits, so the shifts push nothing out; "abc" or an
// uppercase digit is refused.
bool ParseHash(std::string_view text, std::uint64_t& out) {
  if (text.size() != 16) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    n = n << 4 | static_cast<std::uint64_t>(d);
  }
  out = n;
  return true;
}

// Splits off the first `count` words of `line` (separated by one blank);
// what follows them is `rest`.
bool Words(std::string_view line, std::size_t count, std::vector<std::string_view>& words,
           std::string_view& rest) {
  // The words are views into the caller's text and are valid only as long as it is. With count 2,
  // "1280 0123456789abcdef /d/out/MY BBS.REP" gives the size and the hash, and the rest keeps the
  // blank inside the path.
  words.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      // Only the last word wanted may run to the end of the line, which leaves the rest empty;
      // running out any earlier means words are missing.
      if (i + 1 != count) return false;
      words.push_back(line);
      line = {};
      break;
    }
    words.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  rest = line;
  return words.size() == count;
}

}  // namespace

// All four numbers take part in the comparison, so two messages that agree in BBS, conference and
// number are still told apart by their text offset.
JournalMessage JournalMessageOf(const MessageEntry& entry) {
  return {entry.BbsNumber, entry.ConferenceNumber, entry.MessageNumber, entry.TextOffset};
}

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes) {
  // The start value, the multiplier and the order (XOR, then multiply) are those of FNV-1a. The
  // results are stored in journals, so after a change here a packet already in place would no
  // longer match its record. Empty input gives the start value itself.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string EncodeExportJournal(const ExportJournal& journal) {
  std::string out(kFirstLine);
  out += '\n';
  char hash[24];
  for (const JournalPacket& p : journal.packets) {
    std::snprintf(hash, sizeof hash, "%016" PRIx64, p.hash);
    out += "P " + std::to_string(p.size) + " " + hash + " " + p.path.string() + "\n";
    // Message and file lines carry no packet name: they belong to the "P" line above them, so they
    // must follow it directly.
    for (const JournalMessage& m : p.messages) {
      out += "M " + std::to_string(m.bbs) + " " + std::to_string(m.conference) + " " +
             std::to_string(m.number) + " " + std::to_string(m.text_offset) + "\n";
    }
    for (const std::filesystem::path& f : p.made) out += "F " + f.string() + "\n";
  }
  out += kLastLine;
  out += '\n';
  return out;
}

Result<ExportJournal> DecodeExportJournal(std::string_view text) {
  ExportJournal journal;
  std::size_t line_number = 0;
  bool ended = false;
  // Captures the line counter by reference, so each refusal names the line being read at that
  // moment.
  auto bad = [&](std::string_view why) {
    return Status::Corrupt(std::string(kExportJournalFile) + ", line " +
                           std::to_string(line_number) + ": " + std::string(why) + ".");
  };
  std::vector<std::string_view> words;
  std::string_view rest;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    // Each line is written with its LF, so a last line without one was cut short, even if what
    // remains of it looks complete.
    if (end == std::string_view::npos) return bad("the line has no end");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (ended) return bad("text after the end");
    if (line_number == 1) {
      if (line != kFirstLine) return bad("not an export journal");
      continue;
    }
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    if (line.starts_with("P ")) {
      std::int64_t size = 0;
      JournalPacket p;
      // The number parser accepts a minus sign, so the sign is checked here, before the cast to
      // unsigned would turn -1 into a huge size.
      if (!Words(line.substr(2), 2, words, rest) || !ParseNumber(words[0], size) || size < 0 ||
          !ParseHash(words[1], p.hash) || rest.empty())
        return bad("a packet line that cannot be read");
      p.size = static_cast<std::uint64_t>(size);
      p.path = std::string(rest);
      journal.packets.push_back(std::move(p));
    } else if (line.starts_with("M ") && !journal.packets.empty()) {
      std::int64_t n[4];
      // A fifth word would land in the rest, so a message line must hold four numbers and nothing
      // after them.
      if (!Words(line.substr(2), 4, words, rest) || !rest.empty())
        return bad("a message line that cannot be read");
      for (int i = 0; i < 4; ++i)
        if (!ParseNumber(words[i], n[i])) return bad("a message line that cannot be read");
      journal.packets.back().messages.push_back({static_cast<std::int32_t>(n[0]),
                                                 static_cast<std::int32_t>(n[1]),
                                                 static_cast<std::int32_t>(n[2]), n[3]});
    } else if (line.starts_with("F ") && line.size() > 2 && !journal.packets.empty()) {
      journal.packets.back().made.emplace_back(std::string(line.substr(2)));
    } else {
      return bad("a line of no known kind");
    }
  }
  if (!ended) return bad("the journal ends early");
  return journal;
}

bool PacketInPlace(const JournalPacket& packet) {
  auto bytes = ReadFileBytes(packet.path);
  // A file that cannot be read counts as not in place. The size is compared first, so the hash is
  // computed only when the sizes agree.
  return bytes.ok() && bytes->size() == packet.size && HashBytes(bytes.value()) == packet.hash;
}

std::filesystem::path ExportJournalPath(const std::filesystem::path& data_dir) {
  return data_dir / kExportJournalFile;
}

Status WriteExportJournal(const std::filesystem::path& data_dir, const ExportJournal& journal) {
  const std::string text = EncodeExportJournal(journal);
  return WriteFileBytes(ExportJournalPath(data_dir),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status RemoveExportJournal(const std::filesystem::path& data_dir) {
  if (Status s = RemoveFile(ExportJournalPath(data_dir)); !s.ok()) return s;
  // Without this flush a power cut could bring the removed journal back at the next start.
  return SyncDir(data_dir);
}

int MarkJournalMessagesSent(MessageList& list, const JournalPacket& packet) {
  // Positions are gathered first and marked afterwards, so the list is not changed while ReadEach
  // is walking it. An entry matches whether or not it is already sent, so a repeated recovery
  // counts it again.
  std::vector<std::size_t> found;
  list.ReadEach([&](std::size_t pos, MessageEntry& e) {
    if (e.IsDeleted()) return;
    const JournalMessage id = JournalMessageOf(e);
    for (const JournalMessage& m : packet.messages) {
      if (m == id) {
        found.push_back(pos);
        break;
      }
    }
  });
  int marked = 0;
  for (std::size_t pos : found) {
    if (EntryPtr e = list.At(pos)) {
      MarkSent(list, *e);
      ++marked;
    }
  }
  return marked;
}

namespace {

// Accepts seven lowercase hex digits and the suffix, such as "0a1b2c3.exp". The check is this
// strict because whatever passes it is deleted with all its contents.
bool IsExportWorkName(const std::string& name) {
  const std::string_view suffix = kExportWorkSuffix;
  if (!name.ends_with(suffix) || name.size() != 7 + suffix.size()) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes the export's work directories left in `data_dir`.
int RemoveExportWorkDirectories(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(data_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    // is_directory follows links, so links are ruled out separately; a link to a directory
    // elsewhere is left alone.
    if (IsExportWorkName(it->path().filename().string()) && it->is_directory(ec) &&
        !it->is_symlink(ec))
      found.push_back(it->path());
  }
  for (const auto& dir : found) RemoveTree(dir);
  if (!found.empty()) SyncDirectory(data_dir);
  return static_cast<int>(found.size());
}

}  // namespace

ExportRecovery RecoverExport(const std::filesystem::path& data_dir,
                             const std::filesystem::path& outgoing_dir,
                             const std::filesystem::path& soup_dir, MessageBase& base,
                             MessageList& list) {
  ExportRecovery r;
  const std::filesystem::path path = ExportJournalPath(data_dir);
  auto bytes = ReadFileBytes(path);
  if (bytes.ok()) {
    const std::string text(bytes->begin(), bytes->end());
    Result<ExportJournal> journal = DecodeExportJournal(text);
    if (!journal.ok()) {
      // Written whole or not at all, so this is damage from outside: which
      // replies went out cannot be told, and they stay as the index has them.
      r.notice = "The record of an interrupted export cannot be read (" +
                 journal.status().message() +
                 ") The outgoing messages stay as they were; look in the Outgoing view "
                 "and in the reply packets before exporting again.";
    } else {
      for (const JournalPacket& p : journal->packets) {
        if (PacketInPlace(p)) {
          ++r.packets_in_place;
          r.marked += MarkJournalMessagesSent(list, p);
        } else {
          ++r.packets_not_done;
          for (const auto& f : p.made) (void)RemoveFile(f);
          // Flushes the packet's own directory, where the files made for it are expected to lie.
          if (!p.made.empty()) SyncDirectory(p.path.parent_path());
        }
      }
      // The marks reach the disk before the record of them goes.
      if (r.marked > 0) {
        // Returning early keeps the journal, and the next start reaches the same verdict because
        // the packet files still match it. Removing the journal after a failed save would leave
        // those messages outgoing, to be exported a second time.
        if (Status saved = base.TrySaveIndex(list); !saved.ok()) {
          r.notice =
              "An export was interrupted after its reply packets were written, and the "
              "message index that marks their messages sent cannot be saved: " +
              saved.message() + " EXPORT.JNL is kept for the next start.";
          return r;
        }
        r.notice = "An export was interrupted after its reply packets were written; " +
                   IntToText(r.marked) + " messages in them are now marked sent.";
      }
    }
    // Reached for an unreadable journal too, so once it is removed the next start does not report
    // it again. A failure to remove it is added below any notice already set.
    if (Status s = RemoveExportJournal(data_dir); !s.ok()) {
      if (!r.notice.empty()) r.notice += "\n";
      r.notice += s.message();
    }
  }
  // From here on the clean-up runs with or without a journal, since an export can stop before it
  // has written one.
  r.leftovers_removed += RemoveExportWorkDirectories(data_dir);
  // Left when writing the journal was cut off before the temporary file took the journal's name.
  if (std::error_code ec; std::filesystem::exists(TempPathFor(path), ec)) {
    (void)RemoveFile(TempPathFor(path));
    SyncDirectory(data_dir);
    ++r.leftovers_removed;
  }
  for (const auto& dir : {outgoing_dir, soup_dir})
    if (!dir.empty()) r.leftovers_removed += static_cast<int>(RemoveLeftoverTempFiles(dir).size());
  return r;
}

}  // namespace qp
