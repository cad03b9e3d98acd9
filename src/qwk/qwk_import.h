// The QWK import: a packet file (or every packet waiting in a directory)
// unpacked, its board registered, its messages stored in the message base.
//
// ImportQwkPacket is the import itself. ImportOneQwkPacket and
// ImportAllQwkPackets are what the desktop program runs on a worker thread
// (the window thread joins it once the worker has posted its end): they
// pass the import gate (a second import waits behind a running one), report
// through the Notifier (progress dialog, error boxes) and save the message
// index after each packet.
//
// A packet that cannot be read completely keeps every message stored before
// the fault, the registry is saved, the user is told which packet and why,
// and the packet file is kept as <name>.BAD instead of being deleted.
//
// A message the base already holds (the same board, conference, number,
// date, sender and subject: message_keys.h), or one the packet holds twice,
// is stored once: re-importing a packet stores nothing, and of overlapping
// packets only the new messages are stored. Each packet's import ends with
// its summary (import_summary.h), told to the Notifier.
//
//   qp::QwkImporter importer({data_dir, registry, base, list, archivers, runner,
//                             notifier, &filters});
//   std::thread worker([&] { importer.ImportAllQwkPackets(gate, data_dir / "in"); });
//   ...                  // the window thread goes on; the worker posts its end
//   worker.join();       // on the end's message: the import has ended
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/import_gate.h"
#include "msgbase/import_summary.h"
#include "msgbase/message_base.h"
#include "msgbase/message_filter.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "util/runner.h"
#include "util/status.h"

namespace qp {

// What the import and the export work with; every reference must outlive
// the importer or exporter built on it. Relative paths given to the import
// and export name files in the data directory.
struct QwkServices {
  std::filesystem::path data_dir;
  Registry& registry;
  MessageBase& base;
  MessageList& list;
  const ArchiverTable& archivers;
  SessionRunner& runner;
  Notifier& notifier;
  const MessageFilter* filter = nullptr;  // none: no message is filtered
  // Parent of the import's work directory; unset: the environment's TMP.
  std::optional<std::filesystem::path> tmp_dir;
  // The configured e-mail address: with the board's UserName, it tells the
  // messages addressed to the user in an import's summary.
  std::string email_address = {};
};

struct QwkImportResult {
  std::string bbs_id;
  std::int32_t bbs_number = 0;
  bool new_board = false;
  bool walked = false;              // no conference index: MESSAGES.DAT walked
  std::int32_t stored = 0;          // messages stored (filtered ones included)
  std::int32_t filtered = 0;        // of those, deleted by a filter
  std::vector<std::string> damage;  // index records skipped, with the reason
  // An import of this packet was cut short before (a kill, a full disk):
  // `already_stored` of its messages were in the base and left out, and
  // `lost_texts` entries whose texts were lost with the power were marked
  // deleted and their messages stored again.
  bool resumed = false;
  std::int32_t already_stored = 0;
  std::int32_t lost_texts = 0;
  bool not_deleted = false;  // imported, but the packet could not be deleted
};

// True for a name whose extension (after the last ".") begins with Q in
// either case: the "*.Q*" of the incoming directory.
bool IsQwkPacketName(std::string_view file_name);

// The packets waiting in `dir`, sorted by name. A name of a packet that is
// no regular file (a directory, a pipe, a device, a link to one of those or
// to nothing) is left out and, when `skipped` is given, told there; such a
// file is never opened.
std::vector<std::filesystem::path> ListQwkPackets(const std::filesystem::path& dir,
                                                  std::vector<std::string>* skipped = nullptr);

// Empty for a regular file (or a link to one); otherwise what the file is,
// for the user ("a directory", "a pipe", "a device", "a link to nothing").
std::string NotAPacketFile(const std::filesystem::path& path);

class QwkImporter {
 public:
  explicit QwkImporter(QwkServices services) : s_(std::move(services)) {}

  // The import itself. On success the packet file is deleted; on failure it
  // is renamed to <name>.BAD and the status says which packet and why (it is
  // not shown here). The registry is saved when a board is new and when the
  // import fails; the message index is not saved. What the packet brought
  // goes into `summary` when given, whether the import succeeded or not (it
  // is not told to the Notifier here).
  Result<QwkImportResult> ImportQwkPacket(const std::filesystem::path& packet,
                                          ImportSummary* summary = nullptr);

  // One packet as the "Import QWK packet" command runs it: waits at the
  // gate, opens the progress dialog titled "Importing <file name>", imports,
  // saves the message index, tells the packet's summary
  // (Notifier::PacketImported), shows a failure in an error box.
  Status ImportOneQwkPacket(ImportGate& gate, const std::filesystem::path& packet);

  // Every packet of `dir` ("*.Q*"), one after the other, as one import at
  // the gate, each with its summary. Returns the number of packets imported
  // completely; each failure has been shown.
  int ImportAllQwkPackets(ImportGate& gate, const std::filesystem::path& dir);

 private:
  Status ImportWithProgress(const std::filesystem::path& packet);

  QwkServices s_;
};

}  // namespace qp
