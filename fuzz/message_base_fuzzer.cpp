// The message base as the program opens and maintains it: the input holds
// MSGIDX.DAT, MSGTXT.DAT (and MSGIDX.~AT, BBSCFG.DAT, conference files) in
// the member format (fuzz_support.h). The base is opened as at start-up
// (created when there is no index, the index loaded, the registry loaded),
// every text read, a search run over the first message's BBS, then a
// verification and a pack as from the Maintenance menu.
//
// After the pack every message kept must read back whole (the pack never
// leaves a block that contradicts its entry), and the index saved must load
// again with exactly the messages kept.
//
// An index without MSGTXT.DAT beside it is left out: the program cannot read
// a single message then, and the first text-file turn takes the fatal path
// naming the missing file, which is the end meant for a file that is gone
// (not a damaged one the program can read around).
#include <cstdlib>

#include "fuzz/check_stored.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/message_base.h"
#include "msgbase/pack.h"
#include "msgbase/purge.h"
#include "msgbase/registry.h"
#include "msgbase/search.h"
#include "msgbase/verify.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteMembers(dir, qp::fuzz::SplitMembers(qp::fuzz::AsText(data, size)));

  qp::MessageBase base(dir);
  if (!qp::FileExists(base.IndexPath()) && !base.IndexExists()) base.Create();
  if (!qp::FileExists(base.TextPath())) return 0;
  (void)base.ReadOpenMarker();
  qp::MessageList list;
  (void)base.LoadIndex(list);
  qp::Registry registry;
  (void)registry.Load(dir, "user@example.org");

  std::int32_t current_bbs = 0;
  {
    qp::MessageBase::Turn turn = base.OpenTextFile();
    qp::TextLines lines;
    for (std::size_t at = 0; at < list.Count(); ++at) {
      const qp::EntryPtr e = list.At(at);
      if (!e) continue;
      if (current_bbs == 0) current_bbs = e->BbsNumber;
      lines.clear();
      (void)base.ReadMessageText(turn, *e, lines);
    }
  }

  qp::Notifier notifier;
  qp::ViewRecord found;
  qp::SearchRequest request;
  request.query = "the;HELLO;\xC3\xA9t\xC3\xA9;;never";
  request.fields = qp::kSearchFrom | qp::kSearchTo | qp::kSearchSubject | qp::kSearchText;
  request.result = &found;
  qp::RunSearch(base, list, registry, request, current_bbs, notifier);

  qp::PurgeThread purge(base, list);
  (void)qp::RunVerify(base, list, purge, notifier);
  (void)qp::RunPack(base, list, purge, notifier);

  qp::fuzz::CheckStoredMessagesReadWhole(base, list);
  std::size_t kept = 0;
  list.ForEach([&](std::size_t, const qp::MessageEntry& e) { kept += e.IsDeleted() ? 0 : 1; });
  base.SaveIndex(list);
  qp::MessageList reloaded;
  if (base.LoadIndex(reloaded).loaded != kept) std::abort();
  return 0;
}
