// BBSCFG.DAT with its conference files (<BbsId>.BBS) as the program loads
// them at start-up: the input holds the files in the member format
// (fuzz_support.h). What loads is saved and loaded again, as at the next
// start, and must come back the same.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "msgbase/registry.h"

namespace {

bool SameBoards(const qp::BbsTable& a, const qp::BbsTable& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const qp::BbsEntry& x = *a.entries()[i];
    const qp::BbsEntry& y = *b.entries()[i];
    if (x.BbsNumber != y.BbsNumber || x.BbsId.View() != y.BbsId.View() ||
        x.conferences.entries() != y.conferences.entries()) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteMembers(dir, qp::fuzz::SplitMembers(qp::fuzz::AsText(data, size)));
  qp::Registry registry;
  (void)registry.Load(dir, "user@example.org");
  const qp::BbsTable first = registry.Snapshot();
  for (const auto& board : first.entries()) {
    for (const qp::ConferenceEntry& c : board->conferences.entries()) {
      (void)board->conferences.NumberByName(c.Name.View());
    }
  }

  const std::filesystem::path again_dir = qp::fuzz::SubDir("again");
  if (!registry.Save(again_dir).ok()) std::abort();
  qp::Registry again;
  (void)again.Load(again_dir, "user@example.org");
  if (!SameBoards(first, again.Snapshot())) std::abort();
  return 0;
}
