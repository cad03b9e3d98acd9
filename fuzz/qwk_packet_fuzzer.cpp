// A QWK packet as the import reads it, from the unpacked directory on: the
// input holds the packet's files in the member format (fuzz_support.h):
// CONTROL.DAT, MESSAGES.DAT, DOOR.ID and the *.NDX index files. The packet
// file given to the import is the input itself; its "archiver" is this
// target, which unpacks the members into the import's work directory, so
// everything after the unpacking is the program's own import: the board
// registered, the index files or the message walk, the messages stored.
// Every message stored must read back whole.
#include <sys/stat.h>

#include <cstdlib>

#include "fuzz/check_stored.h"
#include "fuzz/fuzz_support.h"
#include "qwk/qwk_import.h"
#include "util/file.h"

namespace {

constexpr char kUnpacker[] = "fuzz-unpack";

// Stands in for the archiver: "fuzz-unpack %A %F" splits the packet file
// into the members and writes them into the work directory.
class MemberUnpacker final : public qp::SessionRunner {
 public:
  qp::Result<qp::RunOutcome> Run(std::string_view, const std::filesystem::path&,
                                 const std::vector<std::string>& args,
                                 const qp::RunOptions&) override {
    if (args.size() != 2) std::abort();
    auto bytes = qp::ReadFileBytes(args[0]);
    if (!bytes.ok()) std::abort();
    const std::string text(bytes->begin(), bytes->end());
    qp::fuzz::WriteMembers(args[1], qp::fuzz::SplitMembers(text));
    return qp::RunOutcome{};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  const std::filesystem::path tmp = qp::fuzz::SubDir("tmp");
  // The import resolves the archiver's program before running it.
  qp::fuzz::WriteFile(dir / kUnpacker, "");
  ::chmod((dir / kUnpacker).c_str(), 0700);
  const std::filesystem::path packet = dir / "FUZZ.QWK";
  qp::fuzz::WriteFile(packet, data, size);

  qp::ArchiverEntry unpacker;
  unpacker.Extender = "FZZ";
  unpacker.ExtractCommand = std::string(kUnpacker) + " %A %F";
  const qp::ArchiverTable archivers({unpacker});
  MemberUnpacker runner;
  qp::Notifier notifier;
  qp::Registry registry;
  qp::MessageBase base(dir);
  base.Create();
  qp::MessageList list;
  qp::QwkImporter importer({dir, registry, base, list, archivers, runner, notifier, nullptr, tmp});
  (void)importer.ImportQwkPacket(packet);
  base.SaveIndex(list);
  qp::fuzz::CheckStoredMessagesReadWhole(base, list);
  return 0;
}
