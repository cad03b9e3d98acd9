// SOUP import and export speed.
//
// Builds a SOUP packet of 20,000 news and mail messages of about 2 KB in the
// three message file forms, then times in the same run, best of three each:
// a copy of its files into a data directory with the import's flushes to
// disk (see TimeCopy), QuillPost's import of the same files (messages
// stored, index saved; goal: at most twice the copy), the same packet
// imported again into the base that holds its messages (nothing stored),
// and the export of 5,000 outgoing messages into SOUP reply files.
//
//   soup_bench [messages] [outgoing]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internet/soup_import.h"
#include "internet/soup_reply_writer.h"
#include "msgbase/message_base.h"
#include "util/late_close.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Processor time used so far by this process, all its threads together.
double CpuSeconds(double* system = nullptr) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  if (system != nullptr) {
    *system =
        static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
  }
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string MessageText(int i, bool mail) {
  std::string t;
  t += "Path: news.example.org!not-for-mail\n";
  t += mail ? "To: me@example.org\n" : "Newsgroups: comp.os.os2.misc,comp.os.os2.apps\n";
  t += "From: Writer " + std::to_string(i % 97) + " <writer" + std::to_string(i % 97) +
       "@example.com>\n";
  t += "Subject: Re: message number " + std::to_string(i) + "\n";
  t += "Message-ID: <" + std::to_string(i) + ".bench@example.com>\n";
  t += "Date: Tue, 15 Nov 1994 08:12:31 -0500\n";
  t += "MIME-Version: 1.0\n";
  t += "Content-Type: text/plain; charset=us-ascii\n";
  t += "Lines: 25\n";
  t += "\n";
  for (int l = 0; t.size() < 2000; ++l) {
    t += "> quoted text of line " + std::to_string(l) + "\tand some more words to read here\n";
  }
  return t;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// The baseline the import is held against: the packet's files copied into a
// data directory, with the flushes to disk the import makes. The import
// writes the messages into the message base without flushing them, then
// saves the index: written under a temporary name, flushed, renamed, and
// the directory flushed. So the copy writes every file with plain writes
// and handles its largest one as the index save does (temporary name,
// fsync, rename, directory fsync): one file flush, one directory flush and
// one rename, as many as the import. Seconds taken; `cpu` is the processor
// time.
double TimeCopy(const std::vector<fs::path>& files, const fs::path& data, double& cpu,
                double& system) {
  fs::create_directories(data);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (fs::file_size(files[i]) > fs::file_size(files[largest])) largest = i;
  }
  std::vector<char> buffer(1 << 20);
  const auto fail = [](const fs::path& p) {
    std::perror(p.c_str());
    std::exit(1);
  };
  double system_start = 0;
  const double cpu_start = CpuSeconds(&system_start);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path target = data / files[i].filename();
    const fs::path written = i == largest ? fs::path(target.string() + ".tmp") : target;
    const int in = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0) fail(files[i]);
    if (out < 0) fail(written);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
      if (n < 0 || ::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) fail(written);
    }
    if (i == largest && ::fsync(out) != 0) fail(written);
    ::close(in);
    if (::close(out) != 0) fail(written);
    if (i == largest) {
      if (std::rename(written.c_str(), target.c_str()) != 0) fail(target);
      const int dir = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0 || ::fsync(dir) != 0) fail(data);
      ::close(dir);
    }
  }
  const double s = Seconds(start);
  cpu = CpuSeconds(&system) - cpu_start;
  system -= system_start;
  fs::remove_all(data);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 20'000;
  const int outgoing = argc > 2 ? std::atoi(argv[2]) : 5'000;
  char tmpl[] = "/tmp/soup_bench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  const fs::path soup = root / "soup";
  fs::create_directories(soup);

  // The packet: a third each in news-batch, binary and mailbox form, each
  // form spread over four areas.
  struct Area {
    const char* prefix;
    const char* name;
    const char* encoding;
  };
  const Area areas[] = {
      {"N1", "comp.os.os2.misc", "u"},
      {"N2", "comp.os.os2.apps", "u"},
      {"N3", "comp.os.os2.setup", "u"},
      {"N4", "comp.os.os2.bugs", "u"},
      {"B1", "alt.bin.one", "B"},
      {"B2", "alt.bin.two", "B"},
      {"B3", "binary.mail", "b"},
      {"B4", "binary.mail.two", "b"},
      {"M1", "Email", "m"},
      {"M2", "Email2", "m"},
      {"M3", "Email3", "m"},
      {"M4", "Email4", "m"},
  };
  constexpr int kAreas = sizeof areas / sizeof areas[0];
  std::vector<std::string> files(kAreas);
  std::string areas_text;
  std::size_t total_bytes = 0;
  for (int i = 0; i < messages; ++i) {
    const int a = i % kAreas;
    const std::string enc = areas[a].encoding;
    const bool mail = enc == "m" || enc == "b";
    const std::string text = MessageText(i, mail);
    std::string& out = files[a];
    if (enc == "u") {
      out += "#! rnews " + std::to_string(text.size()) + "\n" + text;
    } else if (enc == "m") {
      out += "From writer@example.com Tue Nov 15 08:12:31 1994\n" + text;
    } else {
      const auto n = static_cast<std::uint32_t>(text.size());
      out += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 8), static_cast<char>(n)};
      out += text;
    }
  }
  std::vector<fs::path> paths;
  for (int a = 0; a < kAreas; ++a) {
    areas_text +=
        std::string(areas[a].prefix) + "\t" + areas[a].name + "\t" + areas[a].encoding + "\n";
    paths.push_back(soup / (std::string(areas[a].prefix) + ".MSG"));
    WriteFile(paths.back(), files[a]);
    total_bytes += files[a].size();
  }
  WriteFile(soup / "AREAS", areas_text);
  paths.push_back(soup / "AREAS");

  // Reading and parsing alone, as the import reads (the texts into store
  // blocks, emptied every 64 messages), nothing stored (the files stay).
  constexpr int kRuns = 3;
  double parse_s = 1e9;
  int parsed = 0;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = Clock::now();
    parsed = 0;
    qp::InternetMessage m;
    m.KeepHeaderLines = false;
    qp::TextBlocks blocks;
    for (int a = 0; a < kAreas; ++a) {
      qp::SoupArea area;
      const std::string line =
          std::string(areas[a].prefix) + "\t" + areas[a].name + "\t" + areas[a].encoding;
      qp::ParseAreasLine(line, nullptr, area);
      qp::SoupReader reader(area.format);
      if (!reader.Open(paths[a])) return 1;
      reader.SetHeaderBlocks(&blocks);
      while (reader.ReadNextMessage(m)) {
        reader.ReadBody(blocks);
        if (++parsed % 64 == 0) blocks.Clear();
      }
    }
    parse_s = std::min(parse_s, Seconds(start));
  }

  // The import, each run on a copy of the packet into a new message base
  // (it deletes what it has read); the index save is part of it.
  double import_s = 1e9;
  double again_s = 1e9;  // the same packet imported again
  qp::ImportSummary again;
  double save_s = 0;    // of the best run: the index save (written and flushed to disk)
  double closes_s = 0;  // of the best run: the wait for the late closes after it
  qp::SoupImportSummary summary;
  std::unique_ptr<qp::MessageBase> base;
  qp::MessageList* list = nullptr;
  std::vector<std::unique_ptr<qp::MessageList>> lists;
  qp::Registry registry;
  double copy_s = 1e9, copy_cpu = 1e9, import_cpu = 1e9;
  double copy_system = 0, import_system = 0;  // of the run with the least processor time
  for (int r = 0; r < kRuns; ++r) {
    double cpu = 0;
    double system = 0;
    copy_s = std::min(copy_s, TimeCopy(paths, root / ("copy" + std::to_string(r)), cpu, system));
    if (cpu < copy_cpu) {
      copy_cpu = cpu;
      copy_system = system;
    }
    const fs::path data = root / ("data" + std::to_string(r));
    const fs::path copy = data / "soup";
    fs::create_directories(copy);
    for (const fs::path& p : paths) fs::copy_file(p, copy / p.filename());
    base = std::make_unique<qp::MessageBase>(data);
    base->Create();
    lists.push_back(std::make_unique<qp::MessageList>());
    list = lists.back().get();
    qp::Registry run_registry;
    qp::SoupImportTarget target{*base, *list, r + 1 == kRuns ? registry : run_registry,
                                "me@example.org"};
    double system_start = 0;
    const double cpu_start = CpuSeconds(&system_start);
    const auto start = Clock::now();
    summary = qp::ImportSoupPacket(target, copy);
    const double stored_s = Seconds(start);
    base->SaveIndex(*list);
    const double total_s = Seconds(start);
    // The deleted files' pages are let go on another thread meanwhile; that
    // is waited for here, so that it does not run into the next copy.
    qp::WaitForLateCloses();
    const double closed_s = Seconds(start);
    double system_end = 0;
    const double used = CpuSeconds(&system_end) - cpu_start;
    if (used < import_cpu) {
      import_cpu = used;
      import_system = system_end - system_start;
    }
    if (total_s < import_s) {
      import_s = total_s;
      save_s = total_s - stored_s;
      closes_s = closed_s - total_s;
    }

    for (const fs::path& p : paths) fs::copy_file(p, copy / p.filename());
    const auto again_start = Clock::now();
    again = qp::ImportSoupPacket(target, copy).arrivals;
    base->SaveIndex(*list);
    again_s = std::min(again_s, Seconds(again_start));
    qp::WaitForLateCloses();
  }

  std::printf("best of %d runs each\n", kRuns);
  std::printf("SOUP packet: %d messages, %.1f MB in %d files\n", summary.messages_stored,
              total_bytes / 1e6, kAreas);
  std::printf("copy into the data directory, flushed as the import flushes: %8.1f ms\n",
              copy_s * 1e3);
  std::printf("read and parse:   %8.1f ms  (%d messages, %.2fx the copy)\n", parse_s * 1e3, parsed,
              parse_s / copy_s);
  const double ratio = import_s / copy_s;
  std::printf("import:           %8.1f ms  (%.0f messages/s)  ratio %.2f  (goal <= 2): %s\n",
              import_s * 1e3, summary.messages_stored / import_s, ratio,
              ratio <= 2.0 ? "met" : "NOT met");
  std::printf("  of which the index save with its flush to disk: %.1f ms\n", save_s * 1e3);
  std::printf("import again:     %8.1f ms  (%d already in the base, %d stored)  ratio %.2f\n",
              again_s * 1e3, again.duplicates, again.stored, again_s / copy_s);
  std::printf("  then, until the deleted files' pages were let go on another thread: %.1f ms\n",
              closes_s * 1e3);
  // Not the goal, which is the time the user waits: the import's two
  // threads together use more processor time than they take.
  std::printf("processor time:   copy %.1f ms, import %.1f ms (all threads)  ratio %.2f\n",
              copy_cpu * 1e3, import_cpu * 1e3, import_cpu / copy_cpu);
  std::printf("  in the kernel:  copy %.1f ms, import %.1f ms\n", copy_system * 1e3,
              import_system * 1e3);

  // The export: outgoing messages stored in the message base, read and written.
  qp::BbsTable boards = registry.Snapshot();
  qp::BbsEntry* site = boards.FindById(qp::kSoupBbsId);
  site->UserName = "me@example.org";
  std::vector<qp::MessageEntry> out_entries;
  qp::MessageList out_list;
  {
    qp::MessageBase::Turn turn = base->OpenTextFile();
    for (int i = 0; i < outgoing; ++i) {
      qp::MessageEntry e = qp::MakeEntry(0, i % kAreas, site->BbsNumber);
      e.ToName = i % 2 ? "All" : "writer@example.com";
      e.FromName = "Me Myself";
      e.Subject = "Reply number " + std::to_string(i);
      e.Date = qp::PackedNow();
      e.SetOutgoing(true);
      qp::TextLines lines;
      for (int l = 0; l < 30; ++l) {
        lines.push_back("Reply text line " + std::to_string(l) + " with some words in it.");
      }
      out_entries.push_back(*out_list.At(base->StoreMessage(turn, out_list, e, lines)));
    }
  }
  for (bool binary : {false, true}) {
    site->BinaryReplies = binary;
    double export_s = 1e9;
    for (int r = 0; r < kRuns; ++r) {
      const fs::path out_dir = root / ("out" + std::to_string(binary) + std::to_string(r));
      const auto start = Clock::now();
      {
        qp::SoupReplyWriter writer(out_dir);
        qp::MessageBase::Turn turn = base->OpenTextFile();
        qp::TextLines lines;
        for (const qp::MessageEntry& e : out_entries) {
          lines.clear();
          base->ReadMessageText(turn, e, lines);
          if (!writer.Add(*site, e, lines).ok()) return 1;
        }
        if (!writer.Finish().ok()) return 1;
      }
      export_s = std::min(export_s, Seconds(start));
    }
    std::printf("export %s: %5d messages in %6.1f ms  (%.0f messages/s; goal >= 20000)\n",
                binary ? "binary    " : "mbox/rnews", outgoing, export_s * 1e3,
                outgoing / export_s);
  }
  fs::remove_all(root);
  return 0;
}
