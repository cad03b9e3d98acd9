// FILTERS.QP as the program loads it at start-up, the lists matched against
// a message as the import does, and the text written back at exit read
// again.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "msgbase/filters.h"
#include "msgbase/message_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kFiltersFile, data, size);
  qp::FilterLists filters;
  filters.Load(dir);
  qp::MessageEntry entry = qp::MakeEntry(1, 0, 1);
  entry.FromName = "JOHN DOE";
  entry.ToName = "ALL";
  entry.Subject = "Make money fast";
  const qp::TextLines lines = {"Hello there", "", "buy now"};
  (void)filters.Matches(entry, lines);
  filters.Add(qp::FilterKind::kText, "fuzz");
  if (!filters.Save(dir).ok()) std::abort();
  qp::FilterLists again;
  again.Load(dir);
  (void)again.SaveText();
  return 0;
}
