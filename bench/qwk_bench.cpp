// qwk_bench: the QWK import and export against the archivers they run.
//
// Makes a packet of 20,000 messages in 20 conferences with the real zip,
// then times in the same run:
//   unzip of that packet alone      vs. the whole import (unpack, read,
//                                       store, save the index)
//                                       and the same packet imported again
//                                       (every message already in the base)
//   zip of the reply file alone     vs. the whole export of 5,000 outgoing
//                                       messages (read, write, pack, mark)
// Each figure is the median of several runs. Goal: both ratios at most 1.5;
// on a busy machine the processor-time ratios say more than the clock.
//
//   qwk_bench [runs]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/notifier.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "qwk/qwk_export.h"
#include "qwk/qwk_import.h"
#include "testing/test_support.h"
#include "tools/packet_maker.h"
#include "util/runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time used so far by this process and its ended children: on a
// busy machine it says more than the clock does.
double CpuSeconds() {
  double total = 0;
  // RUSAGE_CHILDREN covers only children that have ended and been waited for, so a reading taken
  // after a program has finished includes its whole cost. The two sets do not overlap and can be
  // added.
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    // User and system time are added, whole seconds and microseconds apart: 1 s 500000 us of user
    // time and 0 s 250000 us of system time give 1 + 0.75 = 1.75.
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Sorts its own copy, so the caller's figures stay in run order. An even count gives the upper of
// the two middle values: of four, index 2, the third smallest. The list must not be empty, which
// main ensures by doing at least one run.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A ratio of exactly 1.5 still counts as met. The verdict is only text and does not change the
// exit code.
const char* Verdict(double ratio) { return ratio <= 1.5 ? "met" : "NOT met"; }

// Ends the whole benchmark with exit code 1, so no figure is printed from a step that did not do
// its work.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "qwk_bench: %s failed\n", what);
    std::exit(1);
  }
}

// Returns -1 when the program could not be run, so a caller's comparison with 0 catches that as
// well as a failing exit code.
int Run(qp::SessionRunner& runner, const std::string& program, std::vector<std::string> args) {
  auto r = qp::RunProgram(runner, "bench", qp::CommandWords{program, std::move(args)},
                          fs::current_path(), nullptr);
  return r.ok() ? r.value() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max turns that into one run, the least Median
  // can work on.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  qp::testing::TempDir root;
  qp::PosixSessionRunner runner;
  const qp::ArchiverTable archivers = qp::ParseArchivers(qp::BuiltInArchiverText()).table;
  qp::Notifier quiet;

  const fs::path packet = root / "BENCH.QWK";
  // Made once and outside the timed spans, so that every run unpacks and imports the same bytes.
  // The count of 20000 must agree with the duplicate check after the second import.
  Check(qp::MakeQwkPacket(qp::SyntheticPacket("BENCH", 20, 20000, 8), packet, runner).ok(),
        "making the packet");
  std::printf("packet: 20000 messages, 20 conferences, %.1f MB zipped\n",
              static_cast<double>(fs::file_size(packet)) / 1e6);

  // --- import -------------------------------------------------------------
  std::vector<double> unzip_times, import_times, save_times, unzip_cpu, import_cpu;
  std::vector<double> again_times, again_cpu;
  std::size_t stored = 0;
  for (int i = 0; i < runs; ++i) {
    const fs::path out = root / ("unzipped" + std::to_string(i));
    fs::create_directory(out);
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    // The -o option makes unzip overwrite without asking, and -qq keeps its output out of the
    // printed results.
    Check(Run(runner, "unzip", {"-o", "-qq", packet.string(), "-d", out.string()}) == 0, "unzip");
    unzip_times.push_back(Seconds(Clock::now() - t0));
    unzip_cpu.push_back(CpuSeconds() - c0);
    fs::remove_all(out);

    // A new directory and an empty base for each run: with the messages of an earlier run still
    // there, the first import would find duplicates instead of storing.
    const fs::path data = root / ("data" + std::to_string(i));
    fs::create_directories(data / "in");
    fs::copy_file(packet, data / "in" / "BENCH.QWK");
    qp::MessageBase base(data);
    base.Create();
    qp::MessageList list;
    qp::Registry registry;
    qp::QwkImporter importer(qp::QwkServices{data, registry, base, list, archivers, runner, quiet,
                                             nullptr, root.path()});
    // The whole import as ImportOneQwkPacket runs it, in its two parts.
    const double c1 = CpuSeconds();
    const auto t1 = Clock::now();
    Check(importer.ImportQwkPacket(data / "in" / "BENCH.QWK").ok(), "import");
    // Splits the span without stopping the clock: t3 - t1 is the whole import, t3 - t2 the index
    // save within it.
    const auto t2 = Clock::now();
    base.SaveIndex(list);
    const auto t3 = Clock::now();
    import_times.push_back(Seconds(t3 - t1));
    import_cpu.push_back(CpuSeconds() - c1);
    save_times.push_back(Seconds(t3 - t2));
    // Kept for the check after the second import, and printed once the loop is over.
    stored = list.Count();

    // The same packet again, into the base that holds its messages now.
    fs::copy_file(packet, data / "in" / "BENCH.QWK");
    qp::ImportSummary again;
    // Read after the packet has been copied in again, so the copying is not counted. That copy
    // relies on the first import having taken the file out of "in", since copy_file fails when its
    // target exists.
    const double c4 = CpuSeconds();
    const auto t4 = Clock::now();
    Check(importer.ImportQwkPacket(data / "in" / "BENCH.QWK", &again).ok(), "import again");
    base.SaveIndex(list);
    again_times.push_back(Seconds(Clock::now() - t4));
    again_cpu.push_back(CpuSeconds() - c4);
    // A second import that skipped messages without recognising them would look fast, so all 20000
    // must be counted as duplicates and the list must not have grown.
    Check(again.stored == 0 && again.duplicates == 20000 && list.Count() == stored,
          "import again storing nothing");
    fs::remove_all(data);
  }
  // The ratio is taken between two medians, not per run: 0.40 s for unzip and 0.56 s for the
  // import give 1.40, which is met.
  const double unzip_s = Median(unzip_times), import_s = Median(import_times);
  std::printf("unzip alone:      %8.3f s\n", unzip_s);
  std::printf("whole import:     %8.3f s   (%zu messages)  ratio %.2f  (goal <= 1.5): %s\n",
              import_s, stored, import_s / unzip_s, Verdict(import_s / unzip_s));
  std::printf("  of which the index save (written and flushed to disk): %.3f s\n",
              Median(save_times));
  std::printf("processor time:   unzip %.3f s, import %.3f s  ratio %.2f\n", Median(unzip_cpu),
              Median(import_cpu), Median(import_cpu) / Median(unzip_cpu));
  const double again_s = Median(again_times);
  std::printf(
      "import again:     %8.3f s   (all %zu already in the base)  ratio %.2f  (goal <= 1.5): "
      "%s\n",
      again_s, stored, again_s / unzip_s, Verdict(again_s / unzip_s));
  std::printf("processor time:   import again %.3f s\n", Median(again_cpu));

  // --- export -------------------------------------------------------------
  std::vector<double> zip_times, export_times, zip_cpu, export_cpu;
  for (int i = 0; i < runs; ++i) {
    const fs::path data = root / ("export" + std::to_string(i));
    fs::create_directories(data);
    qp::MessageBase base(data);
    base.Create();
    qp::MessageList list;
    qp::Registry registry;
    qp::BbsEntry board;
    board.BbsNumber = 1;
    board.Kind = qp::kKindQwk;
    // The reply packet and the file inside it are looked up below as BENCH.REP and BENCH.MSG, so
    // this id and those names must change together.
    board.BbsId = "BENCH";
    board.Archiver = "ZIP";
    registry.Write([&](qp::BbsTable& boards) { boards.Insert(std::move(board)); });
    {
      // One turn serves all 5000 messages, and the enclosing braces end it before the exporter is
      // made.
      qp::MessageBase::Turn turn = base.OpenTextFile();
      for (int m = 0; m < 5000; ++m) {
        // m % 20 spreads the replies over conferences 0 to 19, 250 in each. The last argument is
        // the BbsNumber of the board inserted above.
        qp::MessageEntry e = qp::MakeEntry(0, m % 20, 1);
        e.ToName = "ALL";
        e.FromName = "JOHN DOE";
        e.Subject = "Reply number " + std::to_string(m);
        e.ReplyAddress = "QuillPost: read offline";
        e.SetOutgoing(true);
        qp::TextLines lines;
        for (int l = 0; l < 12; ++l) {
          lines.push_back("Line " + std::to_string(l) + " of reply " + std::to_string(m) +
                          ": the quick brown fox jumps over the lazy dog.");
        }
        base.StoreMessage(turn, list, std::move(e), lines);
      }
    }
    qp::QwkExporter exporter(
        qp::QwkServices{data, registry, base, list, archivers, runner, quiet, nullptr, root.path()},
        qp::ExportPaths{data / "out", data / "soup", nullptr});
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    const qp::ExportResult r = exporter.ExportReplies();
    export_times.push_back(Seconds(Clock::now() - t0));
    export_cpu.push_back(CpuSeconds() - c0);
    // Every reply must have gone out, or the export would be compared with zip on less work than
    // intended.
    Check(r.sent == 5000, "export");

    // zip alone, of the same reply file.
    const fs::path unpacked = data / "check";
    fs::create_directory(unpacked);
    Check(Run(runner, "unzip",
              {"-o", "-qq", (data / "out" / "BENCH.REP").string(), "-d", unpacked.string()}) == 0,
          "unzip of the reply packet");
    // Taken only after unzip has ended, so unpacking the reply file does not count towards zip's
    // time.
    const double c1 = CpuSeconds();
    const auto t1 = Clock::now();
    // The -j option stores the file without its directory path. alone.REP does not exist yet in
    // this run's new directory, so zip creates an archive rather than updating one.
    Check(Run(runner, "zip",
              {"-q", "-j", (data / "alone.REP").string(), (unpacked / "BENCH.MSG").string()}) == 0,
          "zip");
    zip_times.push_back(Seconds(Clock::now() - t1));
    zip_cpu.push_back(CpuSeconds() - c1);
    // Printed in the first run only, and before remove_all deletes the file.
    if (i == 0) {
      std::printf("reply file: %.1f MB\n",
                  static_cast<double>(fs::file_size(unpacked / "BENCH.MSG")) / 1e6);
    }
    fs::remove_all(data);
  }
  const double zip_s = Median(zip_times), export_s = Median(export_times);
  std::printf("zip alone:        %8.3f s\n", zip_s);
  std::printf("whole export:     %8.3f s   (5000 messages)  ratio %.2f  (goal <= 1.5): %s\n",
              export_s, export_s / zip_s, Verdict(export_s / zip_s));
  // The export's processor time includes the programs it ran and waited for, so both sides of this
  // ratio contain the archiver's work.
  std::printf("processor time:   zip %.3f s, export %.3f s  ratio %.2f\n", Median(zip_cpu),
              Median(export_cpu), Median(export_cpu) / Median(zip_cpu));
  return 0;
}
