// A SOUP packet as the import reads it: the input holds the packet
// directory's files in the member format (fuzz_support.h), AREAS and the
// message files it names (binary, news batch and mailbox forms), and is
// imported into a fresh message base and registry. Every message stored
// must read back whole, and the index must save and load again.
#include <cstdlib>

#include "fuzz/check_stored.h"
#include "fuzz/fuzz_support.h"
#include "internet/soup_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  const std::filesystem::path soup_dir = qp::fuzz::SubDir("soup");
  qp::fuzz::WriteMembers(soup_dir, qp::fuzz::SplitMembers(qp::fuzz::AsText(data, size)));

  qp::MessageBase base(dir);
  base.Create();
  qp::MessageList list;
  qp::Registry registry;
  qp::SoupImportTarget target{base, list, registry, "user@example.org"};
  const qp::SoupImportSummary summary = qp::ImportSoupPacket(target, soup_dir);
  base.SaveIndex(list);
  qp::fuzz::CheckStoredMessagesReadWhole(base, list);

  qp::MessageList reloaded;
  const qp::IndexLoad load = base.LoadIndex(reloaded);
  if (load.loaded != static_cast<std::size_t>(summary.messages_stored)) std::abort();
  return 0;
}
