// reader_bench: the time the reader takes to move to the next message in a
// base of 200,000 messages of 100 lines each: the text read from MSGTXT.DAT,
// the fields and the text area filled, the title set. The reader runs in a
// window of its own (offscreen when there is no display) and each move is
// the Next message command sent to it, timed until the reader has handled it.
//
//   reader_bench [directory]     (default: a new directory under $TMPDIR or /tmp)
//
// The view walked is one conference's, sorted by subject, so that the
// messages shown one after another lie far apart in the text file.
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "msgbase/filters.h"
#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "reading/quoting.h"
#include "resources/reading_templates.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "ui/reader.h"
#include "util/config_record.h"
#include "util/fatal.h"
#include "util/file.h"
#include "util/runner.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kMessages = 200'000;
constexpr std::size_t kLines = 100;
constexpr std::int32_t kConferences = 20;
constexpr std::size_t kMoves = 2'000;
constexpr double kGoalMs = 16.0;  // 95th percentile

const char* const kWords[] = {"the",    "modem", "message", "board",  "reply",   "packet",
                              "system", "user",  "offline", "reader", "network", "archive",
                              "door",   "mail",  "news",    "sysop",  "Linux",   "config",
                              "speed",  "baud",  "line",    "file",   "upload",  "Thanks"};

qp::TextLines MakeText(std::mt19937& rng) {
  qp::TextLines lines;
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  for (std::size_t l = 0; l < kLines; ++l) {
    std::string line;
    while (line.size() < 60) {
      if (!line.empty()) line += ' ';
      line += kWords[word(rng)];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Stores the messages in batches, as an import does.
void FillBase(qp::MessageBase& base, qp::MessageList& list, std::mt19937& rng) {
  base.Create();
  constexpr std::size_t kBatch = 2'000;
  qp::MessageBase::Turn turn = base.OpenTextFile();
  for (std::size_t first = 0; first < kMessages; first += kBatch) {
    std::vector<qp::MessageEntry> entries;
    std::vector<qp::TextLines> texts;
    for (std::size_t i = first; i < first + kBatch; ++i) {
      qp::MessageEntry e = qp::MakeEntry(static_cast<std::int32_t>(i + 1),
                                         static_cast<std::int32_t>(i % kConferences) + 1, 1);
      e.FromName = "Sender " + std::to_string(rng() % 500);
      e.ToName = "All";
      e.Subject = "Topic " + std::to_string(rng() % 5000);
      e.Date = qp::PackDate(
          {2026, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 10, 0, 0});
      entries.push_back(std::move(e));
      texts.push_back(MakeText(rng));
    }
    base.StoreMessages(turn, list, entries, texts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qt_argc = 1;
  QApplication app(qt_argc, argv);

  fs::path dir;
  bool remove_dir = false;
  if (argc > 1) {
    dir = argv[1];
    fs::create_directories(dir);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = (fs::path(tmp != nullptr ? tmp : "/tmp") / "reader_bench.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) qp::Fatal("mkdtemp failed");
    dir = templ;
    remove_dir = true;
  }

  std::mt19937 rng(42);
  qp::MessageBase base(dir);
  qp::MessageList list;
  const auto fill_start = Clock::now();
  FillBase(base, list, rng);
  std::printf("base: %zu messages of %zu lines, MSGTXT.DAT %.0f MB, stored in %.1f s\n",
              list.Count(), kLines, static_cast<double>(fs::file_size(base.TextPath())) / 1e6,
              std::chrono::duration<double>(Clock::now() - fill_start).count());

  qp::Registry registry;
  registry.Write([](qp::BbsTable& t) {
    qp::BbsEntry bbs;
    bbs.BbsNumber = 1;
    bbs.Kind = qp::kKindQwk;
    bbs.BbsId = "BENCH";
    for (std::int32_t c = 1; c <= kConferences; ++c) {
      bbs.conferences.Add(c, "Conference " + std::to_string(c), false, false, 4);
    }
    t.Insert(std::move(bbs));
  });
  const qp::ConfigRecord config = qp::ConfigRecord::Defaults();
  qp::FilterLists filters;
  qp::FolderTable folders;
  qp::FontStore fonts;
  qp::QuoteBuffer quotes;
  qp::PosixSessionRunner runner;
  const qp::ReaderServices services{list,    base,  registry, config, filters,
                                    folders, fonts, quotes,   runner, dir};

  qp::ViewRecord record;
  record.view = std::make_unique<qp::View>(
      qp::BuildConferenceView(qp::ViewKind::kRecent, list, registry, config, 1, 1));
  const std::size_t view_size = record.view->size();
  qp::ReaderExit exit = qp::ReaderExit::kQuit;
  qp::fw::Dialog* reader =
      qp::fw::OpenDialog(qp::res::kReaderDialog, qp::MakeReaderProc(record, services, exit));
  reader->widget()->resize(800, 600);
  QCoreApplication::processEvents();

  std::vector<double> ms;
  ms.reserve(kMoves);
  for (std::size_t i = 0; i < kMoves && record.position + 1 < view_size; ++i) {
    const auto start = Clock::now();
    reader->ref().Send(qp::fw::Message::Command(2001));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    QCoreApplication::processEvents();  // painting, outside the timed move
  }
  reader->Dismiss(2004);
  QCoreApplication::processEvents();

  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf(
      "next message, %zu moves in a view of %zu: median %.2f ms, 95th %.2f ms, "
      "max %.2f ms   goal 95th <= %.0f ms  %s\n",
      ms.size(), view_size, at(0.5), at(0.95), ms.back(), kGoalMs,
      at(0.95) <= kGoalMs ? "met" : "MISSED");

  if (remove_dir) fs::remove_all(dir);
  return 0;
}
