// The SOUP import: every area listed in AREAS of the SOUP directory becomes
// a conference of the SOUP source "Usenet" and every message of its message
// file a message of the message base. AREAS and each message file are
// deleted once read, so a second import of the same directory finds nothing.
//
// AREAS, one area per line ending in a line feed, fields separated by tabs:
//   prefix TAB area-name TAB encoding [...]
// The message file is prefix + ".MSG" in the same directory (names matched
// without regard to case). The first letter of the encoding selects the
// form and kind: u news batch (news), m mailbox (mail), b binary (mail),
// B binary (news); any other letter repeats the line before it (a mailbox
// on the first line). Lines without a tab are skipped.
//
//   qp::SoupImportTarget target{base, list, registry, config.EmailAddress.Str()};
//   target.notifier = &notifier;
//   qp::SoupImportSummary s = qp::ImportSoupPacket(target, soup_dir);
//   base.SaveIndex(list);
//
// RunSoupImport adds what the import command does around it: the import
// gate shared with the QWK import, the busy notices, the Progress dialog and
// the index save. The desktop program runs it on a worker thread of the
// main window, which joins the thread when the import has ended; the
// command itself tells "No new packets" when the directory holds no AREAS,
// before any thread starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "internet/soup_reader.h"
#include "msgbase/import_gate.h"
#include "msgbase/import_summary.h"
#include "msgbase/message_base.h"
#include "msgbase/message_filter.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/registry.h"

namespace qp {

inline constexpr char kAreasFile[] = "AREAS";
inline constexpr char kSoupImportTitle[] = "Importing Usenet Messages";
inline constexpr char kNoNewPackets[] = "No new packets";
// What the SOUP packet is called in its import's summary.
inline constexpr char kSoupPacketName[] = "SOUP packet";

// What the import works on; every reference must outlive the import.
struct SoupImportTarget {
  MessageBase& base;  // its directory is the data directory (BBSCFG.DAT)
  MessageList& list;
  Registry& registry;
  // The configured e-mail address: the UserName of a newly created SOUP
  // source, and what tells the messages to the user in the summary.
  std::string email_address;
  Notifier* notifier = nullptr;
  // None by default: SOUP messages are not filtered. A filter given here
  // marks the messages it matches Deleted; two threads may ask it at once.
  const MessageFilter* filter = nullptr;
  // How many bytes of text may be read ahead of the messages being stored
  // (the next files are read while one is stored); past it, reading waits.
  std::size_t read_ahead_bytes = std::size_t{16} << 20;
  // Deletes a file that has been read (std::filesystem::remove unless set;
  // tests make it fail).
  std::function<bool(const std::filesystem::path&, std::error_code&)> remove_file = {};
};

struct SoupImportSummary {
  bool areas_found = false;
  int areas_read = 0;
  int messages_stored = 0;  // duplicates and messages stored before left out
  // What the packet brought, for the user (told by RunSoupImport).
  ImportSummary arrivals;
  // The last progress value: (areas done + 1) * 100 div the lines of AREAS.
  int last_percent = 0;
  // One line per problem the user is told about (also sent as one notice).
  std::vector<std::string> problems;
};

// One AREAS line.
struct SoupArea {
  std::string prefix;  // with ":", "\" and "/" replaced by "_"
  std::string name;
  SoupFormat format = SoupFormat::kMailbox;
  bool mail_kind = true;
};

// Splits an AREAS line; false for a line without a tab. `previous` is the
// area of the line before (its form and kind are taken for an unknown
// encoding letter), null on the first line.
bool ParseAreasLine(std::string_view line, const SoupArea* previous, SoupArea& area);

// True when the prefix names a file of the SOUP directory: not empty, not
// "." or "..".
bool IsSafePrefix(std::string_view prefix);

// The SOUP source as the import starts: its number, its last message
// number and its UserName.
struct SoupSource {
  std::int32_t bbs_number = 0;
  std::int32_t message_counter = 0;
  std::string user_name;
};

// The SOUP source, created (and the registry saved) when missing. The
// registry is changed under its lock, here and for each new area.
SoupSource FindOrCreateSoupSource(SoupImportTarget& target);

// The whole import of the packet in `soup_dir`. Two threads read the
// message files, each the next file not yet taken, and store the messages
// in AREAS order; a message file is deleted once its messages are stored.
// A message the base already holds (the same Message-ID in the same
// conference, or without one the same date, sender and subject:
// message_keys.h), or one the packet holds twice in a conference, is
// stored once.
SoupImportSummary ImportSoupPacket(SoupImportTarget& target, const std::filesystem::path& soup_dir);

// Reads every message of one message file into the conference; the running
// message number `counter` is increased per message. Returns the count.
int ImportAreaFile(SoupImportTarget& target, std::int32_t conference_number,
                   std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                   const std::filesystem::path& file);

// The import command's worker: passes the import gate, tells the notifier
// (busy, Progress dialog with its title and percentage), imports, saves the
// index, tells the packet's summary (Notifier::PacketImported) and the
// problems found.
SoupImportSummary RunSoupImport(SoupImportTarget& target, ImportGate& gate,
                                const std::filesystem::path& soup_dir);

}  // namespace qp
