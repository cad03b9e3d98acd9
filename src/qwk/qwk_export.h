// The export: every board's outgoing messages into its reply packet.
//
// For each board in registry order that has outgoing messages (Outgoing,
// not Deleted), conference by conference in ascending order and within a
// conference in the order of a new view (normalised subject, then number,
// the later-written first):
//   QWK board   the messages are written into <BBSID>.MSG in a new work
//               directory of the data directory (a waiting <BBSID>.REP is
//               unpacked there first and extended), then packed with the
//               board's archiver into a copy of the packet in the work
//               directory;
//   SOUP board  the messages go to the one SoupReplySink of the run, which
//               prepares its reply files beside their place.
// Then every packet ready is written down in EXPORT.JNL (export_journal.h)
// and put in place: each .REP replaces <BBSID>.REP in the outgoing
// directory through a flushed temporary file, and the sink finishes. The
// messages of each packet now on the disk are marked sent (Chronicle, not
// Outgoing, archive option Keep), the index is saved and the journal
// removed. A crash anywhere leaves each reply either in its packet and
// marked sent (after RecoverExport at the next start) or outgoing and not
// in it; the old .REP is never changed in place.
//
// Every failure, a write the disk refused included, is told through the
// Notifier, naming the file and the system's reason, and leaves its
// messages outgoing and the old packet as it was; so does a message whose
// text cannot be read whole (each such message is named). The work
// directory goes on every path.
//
// Threads: the desktop program runs ExportReplies on a worker thread of the
// main window, behind the import gate, so no import, pack, verification or
// other export runs beside it; it tells the user through the Notifier. It
// walks a copy of the registry, taken under the registry's lock, so boards
// an import adds cannot change under it. It reads the texts within
// text-file turns, which the window thread's reader, the search and
// printing take too. It finds the outgoing messages under the message
// list's edit lock, and marks a message sent through its flags (atomic) and
// its archive option, set under the edit lock and atomic as well, so the
// window thread may read an entry's marks without the lock meanwhile.
//
//   qp::QwkExporter exporter(services, {data_dir / "out", data_dir / "soup", factory});
//   qp::ExportResult r = exporter.ExportReplies();
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/soup_reply_sink.h"
#include "qwk/qwk_import.h"

namespace qp {

struct ExportPaths {
  std::filesystem::path outgoing_dir;  // OutgoingRepPath
  std::filesystem::path soup_dir;      // SoupPath
  SoupReplySinkFactory soup_factory;   // none: SOUP replies cannot be written
};

struct ExportResult {
  int packets = 0;        // .REP files written
  int sent = 0;           // messages marked sent
  int failed_boards = 0;  // boards (or the SOUP run) whose messages stay outgoing
  int unreadable = 0;     // messages left outgoing as their text cannot be read whole
  // True when every outgoing message went out.
  bool complete() const { return failed_boards == 0 && unreadable == 0; }
};

class QwkExporter {
 public:
  QwkExporter(QwkServices services, ExportPaths paths)
      : s_(std::move(services)), paths_(std::move(paths)) {}

  ExportResult ExportReplies();

 private:
  struct SoupRun;
  struct Prepared;

  std::filesystem::path DataDir() const;
  std::filesystem::path OutgoingDir() const;
  std::filesystem::path SoupDir() const;
  // Writes one QWK board's reply file and packs it in a work directory;
  // none when it failed (told).
  std::optional<Prepared> PrepareQwkBoard(const BbsEntry& board,
                                          const std::vector<EntryPtr>& outgoing,
                                          ExportResult& result);
  // Adds one SOUP board's messages to the run's sink, made by the first
  // board; a refusal ends the SOUP part of the export.
  void AddSoupBoard(BbsEntry& board, const std::vector<EntryPtr>& outgoing, SoupRun& run,
                    ExportResult& result);
  // Prepares the sink's packet, unless the run failed.
  std::optional<Prepared> PrepareSoupRun(SoupRun& run, ExportResult& result);
  // Writes the journal, puts the packets in place, marks what they hold,
  // saves the index and removes the journal.
  void PutInPlace(std::vector<Prepared>& ready, SoupRun& soup, ExportResult& result);

  QwkServices s_;
  ExportPaths paths_;
};

// Marks an exported message of `list`: Chronicle set, Outgoing cleared,
// Keep (under the list's edit lock).
void MarkSent(MessageList& list, MessageEntry& entry);

// The outgoing messages of board `bbs_number` in export order. Every message
// of the board first goes through the expiry check, as when the Outgoing
// conference list is built: an expired one is deleted, not sent.
std::vector<EntryPtr> OutgoingInExportOrder(const MessageList& list, std::int32_t bbs_number);

}  // namespace qp
