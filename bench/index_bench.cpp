// index_bench: opens the Conference Index on a view of 20,000 messages and
// prints how long it takes until the list is on the screen, ready for keys.
//
//   index_bench [runs]        (default 10; on the display, or offscreen without one)
//
// Each run builds nothing new: the view is made once, and each opening
// builds the 20,000 lines, fills the list, lays the window out and shows it.
// The time runs from the call until the first step the user could take (the
// scripted user's first step, after the window has settled), so it covers
// what a person waits for. Also printed: the lines alone, the part that does
// not depend on the window system, and Process on the same number of marked
// messages. The goal is 100 ms for an opening.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "framework/interaction.h"
#include "framework/scripted_user.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "resources/aux_templates.h"
#include "ui/conference_index.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessages = 20'000;
constexpr double kGoalMs = 100.0;

const char* const kNames[] = {"JOHN SMITH", "Ann Example", "SYSOP",         "All",
                              "Bob",        "Carol Jones", "Dave Modemson", "Erin"};
const char* const kWords[] = {"modem", "packet", "Re:",  "offline", "reader", "QWK",
                              "SOUP",  "help",   "sale", "meeting", "Linux",  "door"};

std::string Subject(std::mt19937& rng) {
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> count(1, 8);
  std::string s;
  for (int i = count(rng); i > 0; --i) s += std::string(s.empty() ? "" : " ") + kWords[word(rng)];
  return s.substr(0, 64);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> ms, double goal) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("%-40s median %7.1f ms   worst %7.1f ms   best %7.1f ms", what, median, ms.back(),
              ms.front());
  if (goal > 0) std::printf("   goal <= %.0f ms  %s", goal, ms.back() <= goal ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  qp::fw::UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);

  qp::MessageList list;
  qp::Registry registry;
  qp::BbsEntry bbs;
  bbs.BbsNumber = 1;
  bbs.Kind = qp::kKindQwk;
  bbs.BbsId = "MYBBS";
  registry.Write([&](qp::BbsTable& boards) { boards.Insert(std::move(bbs)); });

  std::mt19937 rng(7);
  std::uniform_int_distribution<int> name(0, std::size(kNames) - 1);
  std::uniform_int_distribution<int> option(0, 4);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < kMessages; ++i) {
    qp::MessageEntry e = qp::MakeEntry(static_cast<std::int32_t>(i + 1), 0, 1);
    e.FromName = kNames[name(rng)];
    e.ToName = kNames[name(rng)];
    e.Subject = Subject(rng);
    const int o = option(rng);
    e.ArchiveOption = o == 3 ? 0 : static_cast<std::uint16_t>(o);
    positions.push_back(list.Append(std::move(e)));
  }
  qp::View view(list, qp::SortKey::kSubject);
  view.InsertAll(positions);

  std::vector<double> lines_ms;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < view.size(); ++i) {
      bytes += qp::IndexLine(*view.MessageAt(i), qp::TextOrigin::kQwk).size();
    }
    lines_ms.push_back(Ms(Clock::now() - start));
    if (bytes == 0) std::printf("no lines\n");
  }

  std::vector<double> open_ms;
  qp::ConferenceIndexServices services{list, registry, nullptr, nullptr};
  for (int r = 0; r < runs; ++r) {
    qp::ViewRecord record;
    record.view = std::make_unique<qp::View>(view);
    record.position = kMessages / 2;
    Clock::time_point start;
    Clock::time_point shown;
    int lines = 0;
    {
      qp::fw::testing::ScriptedUser user;
      user.Expect(qp::fw::testing::DialogScript(qp::res::kConferenceIndexDialogId)
                      .Inspect([&](qp::fw::Dialog& d) {
                        shown = Clock::now();
                        lines = d.ItemCount(qp::res::kIndexList);
                      })
                      .Press(qp::fw::kIdCancel));
      start = Clock::now();
      qp::RunConferenceIndexDialog(record, services, nullptr);
    }
    if (lines != static_cast<int>(kMessages)) std::printf("the index showed %d lines\n", lines);
    open_ms.push_back(Ms(shown - start));
  }

  // Process with every message marked: the view empties one message at a time.
  std::vector<double> process_ms;
  for (int r = 0; r < runs; ++r) {
    qp::MessageList marked;
    qp::View all(marked, qp::SortKey::kNumber);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < kMessages; ++i) {
      qp::MessageEntry e = qp::MakeEntry(static_cast<std::int32_t>(i + 1), 0, 1);
      e.ArchiveOption = qp::kArchiveKeep;
      at.push_back(marked.Append(std::move(e)));
    }
    all.InsertAll(at);
    const auto start = Clock::now();
    qp::ProcessView(all);
    process_ms.push_back(Ms(Clock::now() - start));
  }

  std::printf("Conference Index on a view of %zu messages, %d runs\n", kMessages, runs);
  Print("index lines alone", lines_ms, 0);
  Print("opening the index (on the screen)", open_ms, kGoalMs);
  Print("Process, every message marked", process_ms, 0);
  return 0;
}
