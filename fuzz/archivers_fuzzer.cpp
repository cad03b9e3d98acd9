// ARCHIVER.QP as the program loads it at start-up, and the table it gives
// used as the import does: the archiver detected by signature (the input's
// own first bytes serve as the packet's head) and looked up by extender.
#include "fuzz/fuzz_support.h"
#include "qwk/archivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kArchiverFile, data, size);
  const qp::ArchiverLoad load = qp::LoadArchivers(dir);
  const std::string_view head = qp::fuzz::AsText(data, size);
  (void)load.table.DetectBytes(head.substr(0, qp::kSignatureWindow));
  (void)load.table.Detect(dir / qp::kArchiverFile);
  for (std::size_t n = 1; n <= load.table.size(); ++n) {
    (void)load.table.FindExtender(load.table.Entry(n).Extender.View());
  }
  return 0;
}
