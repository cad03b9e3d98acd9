// CONFIG.QP as the program reads it at start-up: LoadConfig on the input.
// A record that loads without a notice must survive being written and read
// again unchanged (what the next start would see).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "util/config_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kConfigFile, data, size);
  const qp::ConfigLoad load = qp::LoadConfig(dir);
  if (!load.notice.empty()) return 0;
  if (!qp::SaveConfig(dir, load.config).ok()) std::abort();
  const qp::ConfigLoad again = qp::LoadConfig(dir);
  if (!again.notice.empty() || !(again.config == load.config)) std::abort();
  return 0;
}
