// msgbase_bench: times the message base's long operations on a base of
// 200,000 messages (about 1.5 KB of text each) against plain file work on
// the same bytes, measured in the same run.
//
//   msgbase_bench [directory]     (default: a new directory under $TMPDIR or /tmp)
//
// Every baseline touches the same bytes as the operation it is compared
// with, and both start with the file in the page cache (each file is read
// once before it is timed). Where an operation flushes its file to disk
// (index save, pack), its baseline writes the same bytes and flushes them
// with one fsync as well. Read-only operations run three times and the best
// time counts, for the operation and its baseline alike.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/pack.h"
#include "msgbase/purge.h"
#include "msgbase/registry.h"
#include "msgbase/search.h"
#include "msgbase/verify.h"
#include "msgbase/view.h"
#include "util/bytes.h"
#include "util/config_record.h"
#include "util/fatal.h"
#include "util/file.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kMessages = 200'000;
constexpr std::size_t kStored = 20'000;  // of kMessages, stored one by one and timed
constexpr std::int32_t kConferences = 20;
constexpr char kNeedle[] = "zebrafish";

double Seconds(const std::function<void()>& f, int runs = 1) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void Row(const char* what, double seconds, double baseline, double goal) {
  const double ratio = seconds / baseline;
  std::printf("%-34s %9.1f ms   baseline %9.1f ms   ratio %5.2f   goal <= %.0fx  %s\n", what,
              seconds * 1e3, baseline * 1e3, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// ---- the base ----------------------------------------------------------------

const char* const kWords[] = {
    "the",     "modem",   "message",  "board",   "reply", "packet", "system",  "user",
    "offline", "reader",  "network",  "archive", "door",  "mail",   "news",    "sysop",
    "QWK",     "SOUP",    "Linux",    "config",  "speed", "baud",   "line",    "file",
    "upload",  "Thanks",  "again",    "please",  "would", "could",  "about",   "which",
    "there",   "another", "question", "answer",  "today", "night",  "weekend", "meeting"};

qp::TextLines MakeText(std::mt19937& rng, bool with_needle) {
  qp::TextLines lines;
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  const int count = 22;
  for (int l = 0; l < count; ++l) {
    std::string line;
    while (line.size() < 62) {
      if (!line.empty()) line += ' ';
      line += kWords[word(rng)];
    }
    lines.push_back(std::move(line));
  }
  if (with_needle) lines[count / 2] += " Zebrafish";
  return lines;
}

qp::MessageEntry MakeMessage(std::size_t i, std::mt19937& rng) {
  qp::MessageEntry e =
      qp::MakeEntry(static_cast<std::int32_t>(i + 1),
                    static_cast<std::int32_t>(i % kConferences) + 1, i % 20 == 19 ? 2 : 1);
  e.FromName = "Sender " + std::to_string(rng() % 500);
  e.ToName = i % 10 == 0 ? "Joe User" : "All";
  e.Subject = (i % 3 == 0 ? "Re: " : "") + std::string("Topic ") + std::to_string(rng() % 3000);
  e.Date =
      qp::PackDate({2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 10, 0, 0});
  if (i % 10 == 3) e.SetArchived(true);
  if (i % 50 == 7) e.SetOutgoing(true);
  if (i % 20 == 11) e.ArchiveOption = qp::kArchiveDiscard;  // packing drops these
  return e;
}

// Writes the first `count` messages straight into the two files, the way
// Store message lays them out.
void WriteBase(const fs::path& dir, std::size_t count, std::mt19937& rng) {
  std::vector<std::uint8_t> text{0, 0x00, 0x01};
  std::vector<std::uint8_t> index;
  text.reserve(count * 1600);
  index.reserve(count * qp::kMessageEntrySize);
  for (std::size_t i = 0; i < count; ++i) {
    qp::MessageEntry e = MakeMessage(i, rng);
    const qp::TextLines lines = MakeText(rng, i % 100 == 42);
    e.TextOffset = static_cast<std::int32_t>(text.size());
    e.LineCount = static_cast<std::int32_t>(lines.size());
    e.TextSize = qp::TextSizeOf(lines);
    std::uint8_t head[qp::kBlockHeadSize];
    qp::EncodeBlockHead({e.TextSize, e.ConferenceNumber, e.MessageNumber}, head);
    text.insert(text.end(), head, head + qp::kBlockHeadSize);
    for (const std::string& l : lines) {
      text.insert(text.end(), l.begin(), l.end());
      text.push_back(0);
    }
    index.resize(index.size() + qp::kMessageEntrySize);
    e.Encode(std::span<std::uint8_t, qp::kMessageEntrySize>(
        index.data() + index.size() - qp::kMessageEntrySize, qp::kMessageEntrySize));
  }
  qp::WriteFileOrDie(dir / qp::kTextFile, text);
  qp::WriteFileOrDie(dir / qp::kIndexFile, index);
}

// ---- baselines -------------------------------------------------------------------

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
  auto r = qp::ReadFileBytes(path);
  if (!r.ok()) qp::Fatal(r.status().message());
  return std::move(r.value());
}

// Reads the file in 1 MB pieces and hands each to `f`.
void ReadInPieces(const fs::path& path, const std::function<void(const char*, std::size_t)>& f) {
  qp::File file = qp::File::OpenOrDie(path, O_RDONLY);
  std::vector<char> buffer(std::size_t{1} << 20);
  std::int64_t offset = 0;
  while (std::size_t n = file.PReadOrDie(buffer.data(), buffer.size(), offset)) {
    f(buffer.data(), n);
    offset += static_cast<std::int64_t>(n);
  }
}

void WriteFlushed(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  qp::File out = qp::File::OpenOrDie(path, O_WRONLY | O_CREAT | O_TRUNC);
  out.WriteAllOrDie(bytes);
  out.SyncOrDie();
  out.CloseOrDie();
}

// A plain case-insensitive scan: a-z upper-cased, then a substring search
// (with an overlap so that nothing at a piece's border is missed).
std::size_t ScanNoCase(const fs::path& path, std::string_view upper_needle) {
  std::size_t hits = 0;
  std::vector<char> upper;
  ReadInPieces(path, [&](const char* data, std::size_t n) {
    upper.resize(n);
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    char* out = upper.data();
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = in[i];
      out[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    }
    const char* at = upper.data();
    const char* end = upper.data() + n;
    while (const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), upper_needle.data(),
                                      upper_needle.size())) {
      ++hits;
      at = static_cast<const char*>(hit) + upper_needle.size();
    }
  });
  return hits;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  if (argc > 1) {
    dir = argv[1];
    fs::create_directories(dir);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qp_bench_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }
  std::printf("message base of %zu messages in %s\n", kMessages, dir.c_str());

  std::mt19937 rng(12345);
  WriteBase(dir, kMessages - kStored, rng);
  qp::MessageBase base(dir);

  // Storing: the last messages go through Store message one by one, each in
  // its own turn with its index append, as the editor stores them.
  std::vector<qp::MessageEntry> to_store;
  std::vector<qp::TextLines> texts;
  for (std::size_t i = kMessages - kStored; i < kMessages; ++i) {
    to_store.push_back(MakeMessage(i, rng));
    texts.push_back(MakeText(rng, i % 100 == 42));
  }
  qp::MessageList stored;
  const double store_s = Seconds([&] {
    for (std::size_t i = 0; i < kStored; ++i) base.StoreMessage(stored, to_store[i], texts[i]);
  });
  std::printf("%-34s %9.1f ms   %.0f messages/s   goal >= 20000/s  %s\n", "store 20,000 messages",
              store_s * 1e3, kStored / store_s, kStored / store_s >= 20000 ? "met" : "MISSED");

  const fs::path index_path = base.IndexPath();
  const fs::path text_path = base.TextPath();
  std::printf("MSGIDX.DAT %.1f MB, MSGTXT.DAT %.1f MB\n\n", fs::file_size(index_path) / 1e6,
              fs::file_size(text_path) / 1e6);
  ReadWhole(index_path);
  ReadWhole(text_path);

  // Load index.
  std::vector<std::uint8_t> index_bytes;
  const double read_index_s = Seconds([&] { index_bytes = ReadWhole(index_path); }, 3);
  const double load_s = Seconds(
      [&] {
        qp::MessageList scratch;
        base.LoadIndex(scratch);
      },
      3);
  Row("load index", load_s, read_index_s, 2);
  qp::MessageList list;
  base.LoadIndex(list);

  // Views.
  qp::Registry registry;
  qp::BbsEntry bbs;
  bbs.BbsNumber = 1;
  bbs.UserName = "Joe User";
  registry.Write([&](qp::BbsTable& boards) { boards.Insert(std::move(bbs)); });
  qp::ConfigRecord config = qp::ConfigRecord::Defaults();
  qp::ViewConferenceList conferences;
  const double list_s = Seconds(
      [&] {
        conferences = qp::BuildConferenceList(qp::ViewKind::kRecent, list, registry, config, 1);
      },
      3);
  std::size_t view_size = 0;
  const double view_s = Seconds(
      [&] {
        view_size = qp::BuildConferenceView(qp::ViewKind::kRecent, list, registry, config,
                                            conferences.numbers.at(0), 1)
                        .size();
      },
      3);
  std::printf("%-34s %9.1f ms   (%zu conferences)   goal < 50 ms  %s\n", "Recent conference list",
              list_s * 1e3, conferences.numbers.size(), list_s < 0.05 ? "met" : "MISSED");
  std::printf("%-34s %9.1f ms   (%zu messages)      goal < 50 ms  %s\n",
              "Recent view of one conference", view_s * 1e3, view_size,
              view_s < 0.05 ? "met" : "MISSED");

  // Full-text search.
  qp::Notifier quiet;
  qp::SearchRequest request;
  request.query = kNeedle;
  request.fields = qp::kSearchText;
  std::size_t found = 0;
  const double search_s = Seconds(
      [&] { found = qp::SearchMessages(base, list, registry, request, 1, quiet).size(); }, 3);
  std::size_t scanned = 0;
  const double scan_s = Seconds([&] { scanned = ScanNoCase(text_path, "ZEBRAFISH"); }, 3);
  Row("full-text search", search_s, scan_s, 3);
  std::printf("%-34s found %zu messages of BBS 1; the scan found %zu occurrences in all\n", "",
              found, scanned);

  qp::PurgeThread purge(base, list);  // not started: nothing else runs

  // Verify.
  const double read_text_s =
      Seconds([&] { ReadInPieces(text_path, [](const char*, std::size_t) {}); }, 3);
  qp::Statistics stats;
  const double verify_s = Seconds([&] { stats = qp::RunVerify(base, list, purge, quiet); }, 3);
  Row("verify", verify_s, read_text_s, 2);
  std::printf("%-34s total %d, missing %d, recent %d, archived %d, outgoing %d\n", "", stats.total,
              stats.missing, stats.recent, stats.archived, stats.outgoing);

  // Save index.
  const double write_index_s = Seconds([&] { WriteFlushed(dir / "index.copy", index_bytes); }, 3);
  const double save_s = Seconds([&] { base.SaveIndex(list); }, 3);
  Row("save index", save_s, write_index_s, 2);
  fs::remove(dir / "index.copy");

  // Pack, against copying MSGTXT.DAT (read it, write it, one fsync). The
  // pack drops the discarded messages' texts, so it writes a little less.
  const double copy_s = Seconds([&] {
    qp::File out = qp::File::OpenOrDie(dir / "text.copy", O_WRONLY | O_CREAT | O_TRUNC);
    ReadInPieces(text_path, [&](const char* d, std::size_t n) { out.WriteAllOrDie(d, n); });
    out.SyncOrDie();
    out.CloseOrDie();
  });
  fs::remove(dir / "text.copy");
  qp::PackResult packed;
  const double pack_s = Seconds([&] { packed = qp::RunPack(base, list, purge, quiet); });
  Row("pack", pack_s, copy_s, 3);
  std::printf("%-34s %.1f MB -> %.1f MB, %zu blocks copied\n", "", packed.old_size / 1e6,
              packed.new_size / 1e6, packed.copied);

  if (argc <= 1) fs::remove_all(dir);
  return 0;
}
