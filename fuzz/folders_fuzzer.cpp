// FOLDERS.QP as the program reads it at start-up, then a folder added and
// the shut-down save (which keeps a damaged file as FOLDERS.BAD).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "store/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kFoldersFile, data, size);
  qp::FolderTable folders;
  (void)folders.Load(dir);
  for (const qp::Folder& f : folders.folders()) (void)folders.Description(f.Number);
  (void)folders.Add(dir, "Fuzzed");
  if (!folders.empty()) folders.RemoveAt(0);
  if (!folders.SaveAtExit(dir).ok()) std::abort();
  qp::FolderTable again;
  (void)again.Load(dir);
  return 0;
}
