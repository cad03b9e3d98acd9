// counts_bench: how long the home window's counts take on a base of
// 1,000,000 messages (the whole base, and a batch an import has just stored).
//
//   counts_bench [messages]     (default 1,000,000)
//
// The messages are appended in batches of 5,000, as loading the index and an
// import append them; every tenth is addressed to the user, a third are read,
// and a few are outgoing, filed, archived or deleted. Each figure is the best
// of five runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "msgbase/base_counts.h"
#include "msgbase/message_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double Best(const std::function<void()>& f, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

qp::MessageEntry MakeMessage(std::size_t i, std::mt19937& rng) {
  qp::MessageEntry e =
      qp::MakeEntry(static_cast<std::int32_t>(i), static_cast<std::int32_t>((i / 200) % 50),
                    static_cast<std::int32_t>(1 + (i / 10'000) % 20));
  e.FromName = "Somebody Else";
  e.ToName = i % 10 == 0 ? "JOHN DOE" : "All";
  e.Subject = "A subject of some length";
  if (rng() % 3 == 0) e.ReadDate = e.Date;
  switch (rng() % 50) {
    case 0:
      e.SetOutgoing(true);
      break;
    case 1:
      e.SetInFolder(true);
      e.FolderNumber = 1;
      break;
    case 2:
      e.SetArchived(true);
      break;
    case 3:
      e.SetDeleted(true);
      break;
    default:
      break;
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
  std::mt19937 rng(42);
  qp::MessageList list;
  std::vector<qp::MessageEntry> batch;
  for (std::size_t i = 0; i < count; ++i) {
    batch.push_back(MakeMessage(i, rng));
    if (batch.size() == 5'000 || i + 1 == count) list.AppendAll(std::move(batch)), batch.clear();
  }
  qp::BbsTable boards;
  for (std::int32_t b = 1; b <= 20; ++b) {
    qp::BbsEntry e;
    e.BbsNumber = b;
    e.UserName = "JOHN DOE";
    boards.Insert(std::move(e));
  }
  const qp::CountRules rules = qp::CountRulesOf(boards, "john@example.com");

  qp::BaseCounts counts;
  const double whole = Best([&] { counts = qp::CountMessages(list, rules); });
  std::int64_t recent = 0;
  for (const auto& [n, b] : counts.boards) recent += b.totals.recent;
  const std::size_t first = count > 5'000 ? count - 5'000 : 0;
  const double added = Best([&] { (void)qp::CountMessages(list, rules, first); });

  std::printf("messages                   %zu (recent %lld)\n", count,
              static_cast<long long>(recent));
  std::printf("count of the whole base    %.1f ms   goal < 100 ms   %s\n", whole * 1e3,
              whole < 0.1 ? "met" : "NOT MET");
  std::printf("count of a stored batch    %.2f ms   (5,000 messages, added to the last count)\n",
              added * 1e3);
  return whole < 0.1 ? 0 : 1;
}
