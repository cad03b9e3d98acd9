// EXPORT.JNL: what an export is about to put in place, so that a crash
// between putting a reply packet in place and saving the index that marks
// its messages sent is finished at the next start instead of repeated.
//
// The export writes the journal (atomically, through WriteFileBytes) after
// every packet is ready beside its place and before the first one replaces
// the old packet; it removes the journal after the index save that marks the
// messages. At start, before any import or export, RecoverExport reads a
// journal left behind: a packet whose file holds exactly the bytes named
// (size and hash) was put in place, so its messages are marked sent; any
// other packet was not, so its messages stay outgoing and the files made for
// it are removed. Then the index is saved and the journal removed.
//
// EXPORT.JNL, text, each line ended by LF:
//
//   "QPEXPORT 1"                              first line; the version
//   "P" SP size SP hash SP path               a packet file as put in place:
//                                             its size in bytes and the FNV-1a
//                                             64-bit hash of its bytes (16 hex
//                                             digits); path to the line's end
//   "M" SP bbs SP conference SP number SP offset
//                                             a message the packet above holds:
//                                             BBS, conference, message number
//                                             and text offset (decimal), which
//                                             stay until the base is packed
//   "F" SP path                               a file made for the packet above,
//                                             to be removed if it was not put
//                                             in place
//   "END"                                     last line
//
// The line kinds are stored: never change their letters.
//
//   qp::ExportJournal j;
//   j.packets.push_back({rep_path, qp::HashBytes(bytes), bytes.size(), messages, {}});
//   qp::Status s = qp::WriteExportJournal(data_dir, j);
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "util/status.h"

namespace qp {

inline constexpr char kExportJournalFile[] = "EXPORT.JNL";
// The export's work directories in the data directory end so, to tell them
// from anything else there.
inline constexpr char kExportWorkSuffix[] = ".exp";

// Identifies an outgoing message until the message base is packed.
struct JournalMessage {
  std::int32_t bbs = 0;
  std::int32_t conference = 0;
  std::int32_t number = 0;
  std::int64_t text_offset = 0;
  friend bool operator==(const JournalMessage&, const JournalMessage&) = default;
};

JournalMessage JournalMessageOf(const MessageEntry& entry);

struct JournalPacket {
  std::filesystem::path path;  // the packet file (a .REP, or SOUP's REPLIES)
  std::uint64_t hash = 0;      // HashBytes of what the export puts there
  std::uint64_t size = 0;
  std::vector<JournalMessage> messages;
  std::vector<std::filesystem::path> made;  // files made for it (SOUP reply files)
  friend bool operator==(const JournalPacket&, const JournalPacket&) = default;
};

struct ExportJournal {
  std::vector<JournalPacket> packets;
  friend bool operator==(const ExportJournal&, const ExportJournal&) = default;
};

// FNV-1a, 64 bits.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes);

std::string EncodeExportJournal(const ExportJournal& journal);
// kCorrupt naming the line when the text is not a whole journal.
Result<ExportJournal> DecodeExportJournal(std::string_view text);

// True when `path` holds exactly the bytes `packet` names.
bool PacketInPlace(const JournalPacket& packet);

std::filesystem::path ExportJournalPath(const std::filesystem::path& data_dir);
Status WriteExportJournal(const std::filesystem::path& data_dir, const ExportJournal& journal);
// Removes the journal and flushes the directory.
Status RemoveExportJournal(const std::filesystem::path& data_dir);

// Marks sent (MarkSent) the messages of `list` the packet names; returns how
// many were found.
int MarkJournalMessagesSent(MessageList& list, const JournalPacket& packet);

struct ExportRecovery {
  int marked = 0;             // messages marked sent from a journal
  int packets_in_place = 0;   // of the journal's packets
  int packets_not_done = 0;   // of the journal's packets: their messages stay outgoing
  int leftovers_removed = 0;  // work directories and temporary files
  std::string notice;         // for the user; empty when nothing needs saying
};

// The start of the program, after the index is loaded and before any import
// or export: finishes or drops an export a crash ended (see above), saving
// the index when a message was marked, and removes what an export left
// behind: its work directories in `data_dir`, the journal's temporary file,
// and the temporary files ("*.~new") in `outgoing_dir` and `soup_dir`.
ExportRecovery RecoverExport(const std::filesystem::path& data_dir,
                             const std::filesystem::path& outgoing_dir,
                             const std::filesystem::path& soup_dir, MessageBase& base,
                             MessageList& list);

}  // namespace qp
