// The tagline file (records) and the tagline text files: read, a random
// pick, appended to, written back; the same bytes imported as a text file
// and taken as a tagline program's result file.
#include "fuzz/fuzz_support.h"
#include "store/taglines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  const std::string_view bytes = qp::fuzz::AsText(data, size);
  const std::filesystem::path file = dir / qp::kTaglinesFile;
  qp::fuzz::WriteFile(file, bytes);
  auto all = qp::ReadTaglines(file);
  (void)qp::RandomTagline(file);
  (void)qp::AppendTagline(file, "Fuzzed tagline");
  if (all.ok()) (void)qp::WriteTaglines(dir / "COPY.QP", all.value());

  qp::fuzz::WriteFile(dir / "SAYINGS.TXT", bytes);
  auto imported = qp::ImportTaglines(dir / "SAYINGS.TXT");
  if (imported.ok()) (void)qp::ExportTaglines(dir / "OUT.TXT", imported.value());

  const qp::ProgramTaglineFiles before = qp::ProgramTaglineFilesIn(dir);
  qp::fuzz::WriteFile(dir / "TAGLINE.JH3", bytes);
  (void)qp::TakeProgramTagline(dir, before);
  return 0;
}
