// SOUP import and export speed.
//
// Builds a SOUP packet of 20,000 news and mail messages of about 2 KB in the
// three message file forms, times `cat` of its files into /dev/null, then
// QuillPost's import of the same files (messages stored, index saved), and
// the export of 5,000 outgoing messages into SOUP reply files.
//
//   soup_bench [messages] [outgoing]
#include <spawn.h>
#include <sys/wait.h>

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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// Runs cat on the files with its output to /dev/null; seconds taken.
double TimeCat(const std::vector<fs::path>& files) {
  std::vector<std::string> args{"cat"};
  for (const fs::path& f : files) args.push_back(f.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("cat");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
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
      {"N1", "comp.os.os2.misc", "u"}, {"N2", "comp.os.os2.apps", "u"},
      {"N3", "comp.os.os2.setup", "u"}, {"N4", "comp.os.os2.bugs", "u"},
      {"B1", "alt.bin.one", "B"},      {"B2", "alt.bin.two", "B"},
      {"B3", "binary.mail", "b"},      {"B4", "binary.mail.two", "b"},
      {"M1", "Email", "m"},            {"M2", "Email2", "m"},
      {"M3", "Email3", "m"},           {"M4", "Email4", "m"},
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
    areas_text += std::string(areas[a].prefix) + "\t" + areas[a].name + "\t" + areas[a].encoding + "\n";
    paths.push_back(soup / (std::string(areas[a].prefix) + ".MSG"));
    WriteFile(paths.back(), files[a]);
    total_bytes += files[a].size();
  }
  WriteFile(soup / "AREAS", areas_text);
  paths.push_back(soup / "AREAS");

  double cat_s = TimeCat(paths);
  for (int r = 0; r < 4; ++r) cat_s = std::min(cat_s, TimeCat(paths));

  // Reading and parsing alone, nothing stored (the files stay).
  constexpr int kRuns = 3;
  double parse_s = 1e9;
  int parsed = 0;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = Clock::now();
    parsed = 0;
    qp::InternetMessage m;
    for (int a = 0; a < kAreas; ++a) {
      qp::SoupArea area;
      const std::string line =
          std::string(areas[a].prefix) + "\t" + areas[a].name + "\t" + areas[a].encoding;
      qp::ParseAreasLine(line, nullptr, area);
      qp::SoupReader reader(area.format);
      if (!reader.Open(paths[a])) return 1;
      while (reader.ReadNextMessage(m)) {
        reader.ReadBody(m);
        ++parsed;
      }
    }
    parse_s = std::min(parse_s, Seconds(start));
  }

  // The import, each run on a copy of the packet into a new message base
  // (it deletes what it has read); the index save is part of it.
  double import_s = 1e9;
  double save_s = 0;  // of the best run: the index save (written and flushed to disk)
  qp::SoupImportSummary summary;
  std::unique_ptr<qp::MessageBase> base;
  qp::MessageList* list = nullptr;
  std::vector<std::unique_ptr<qp::MessageList>> lists;
  qp::Registry registry;
  for (int r = 0; r < kRuns; ++r) {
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
    const auto start = Clock::now();
    summary = qp::ImportSoupPacket(target, copy);
    const double stored_s = Seconds(start);
    base->SaveIndex(*list);
    const double total_s = Seconds(start);
    if (total_s < import_s) {
      import_s = total_s;
      save_s = total_s - stored_s;
    }
  }

  std::printf("best of %d runs each\n", kRuns);
  std::printf("SOUP packet: %d messages, %.1f MB in %d files\n", summary.messages_stored,
              total_bytes / 1e6, kAreas);
  std::printf("cat > /dev/null:  %8.1f ms\n", cat_s * 1e3);
  std::printf("read and parse:   %8.1f ms  (%d messages, %.2fx cat)\n", parse_s * 1e3, parsed,
              parse_s / cat_s);
  std::printf("import:           %8.1f ms  (%.0f messages/s, %.2fx cat; goal <= 3x)\n",
              import_s * 1e3, summary.messages_stored / import_s, import_s / cat_s);
  std::printf("  of which the index save with its flush to disk: %.1f ms\n", save_s * 1e3);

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
