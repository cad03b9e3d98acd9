#include "internet/soup_import.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "internet/internet_date.h"
#include "msgbase/batch_storer.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

// Messages are stored in batches, one text-file turn and one write to each
// file per batch: large enough to save the system calls, small enough to
// let a reader in between and to hold little memory.
constexpr std::size_t kBatchMessages = 512;
constexpr std::size_t kBatchBytes = 1 << 20;

// The messages of an area file on their way into the message base: each
// batch is handed to the storer, which stores it while the next is read.
class StoreBatch {
 public:
  // `blocks` (empty) holds the texts on their way; kept from file to file,
  // its storage is not grown again for each.
  // `once_stored` (may be empty) is called, and emptied, once the batches
  // handed to `storer` before this one's first are stored.
  StoreBatch(SoupImportTarget& target, BatchStorer& storer, TextBlocks& blocks,
             std::function<void()>& once_stored)
      : target_(target), storer_(storer), blocks_(blocks), once_stored_(once_stored) {
    entries_.reserve(kBatchMessages);
  }

  // StoreInternetMessage: the entry for the message whose header `m` holds,
  // its text the header lines, an empty line and the body lines, read from
  // `reader` now. Without a filter the reader must have been given
  // HeaderBlocks() (SetHeaderBlocks), which then holds the header lines.
  void Add(std::int32_t message_number, std::int32_t conference_number, std::int32_t bbs_number,
           bool mail_kind, InternetMessage& m, SoupReader& reader) {
    // Made in its place in the batch.
    MessageEntry& entry =
        entries_.emplace_back(MakeEntry(message_number, conference_number, bbs_number));
    entry.ToName = m.To.View();
    entry.FromName = mail_kind ? m.SenderAddress.View() : m.SenderName.View();
    entry.Subject = m.Subject.View();
    entry.MessageId = m.MessageId.View();
    // A message without a usable Date line is dated when it arrived. (No
    // usable date packs to 0; the clock is read only then.)
    entry.Date = ToPackedDate(m.Date, 0);
    if (entry.Date == 0) entry.Date = PackedNow();

    if (target_.filter == nullptr) {
      // The header lines are already in the block (the reader put them
      // there); the body follows them.
      reader.ReadBody(blocks_);
    } else {
      reader.ReadBody(m);
      text_.clear();
      text_.reserve(m.HeaderLines.size() + m.OverflowHeaderLines.size() + 1 +
                    m.BodyLines.size());
      for (std::string& line : m.HeaderLines) text_.push_back(std::move(line));
      for (std::string& line : m.OverflowHeaderLines) text_.push_back(std::move(line));
      text_.emplace_back();
      for (std::string& line : m.BodyLines) text_.push_back(std::move(line));
      if (target_.filter->Matches(entry, text_)) entry.SetDeleted(true);
      blocks_.BeginBlock();
      for (const std::string& line : text_) blocks_.AddLine(line);
      m.Recycle(text_);
    }
    if (entries_.size() == kBatchMessages || blocks_.bytes() >= kBatchBytes) Flush();
  }

  // Where the reader puts the header lines when there is no filter; null
  // with a filter, which reads the lines as strings.
  TextBlocks* HeaderBlocks() { return target_.filter == nullptr ? &blocks_ : nullptr; }

  // Hands the messages gathered to the storer; their index records and list
  // entries appear together. `then` (may be empty) runs on the storing
  // thread once they are stored; with it an empty batch is handed over too.
  void Flush(std::function<void()> then = {}) {
    if (entries_.empty() && !then) return;
    storer_.Store(entries_, blocks_, std::move(then));  // its entries now belong to the list
    entries_.reserve(kBatchMessages);
    // Every batch before this one is stored now.
    if (once_stored_) std::exchange(once_stored_, nullptr)();
  }

 private:
  SoupImportTarget& target_;
  BatchStorer& storer_;
  std::vector<MessageEntry> entries_;
  // The texts of the batch as stored blocks, block i for entries_[i].
  TextBlocks& blocks_;
  TextLines text_;  // with a filter: the message's lines, which the filter reads
  std::function<void()>& once_stored_;
};

std::string_view NextField(std::string_view& rest) {
  const std::size_t tab = rest.find('\t');
  const std::string_view field = rest.substr(0, tab);
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  return field;
}

std::int32_t NewConferenceNumber(const ConferenceList& conferences) {
  // Numbers count from 0 in order of first appearance; should a number be
  // taken (a conference was removed), the next free one after the highest.
  auto n = static_cast<std::int32_t>(conferences.size());
  if (conferences.Find(n) != nullptr) n = conferences.entries().back().ConferenceNumber + 1;
  return n;
}

// The conference of an area, added to the SOUP source when it is new.
std::int32_t AreaConference(SoupImportTarget& target, std::int32_t bbs_number,
                            const SoupArea& area) {
  return target.registry.Write([&](BbsTable& boards) {
    BbsEntry* site = boards.Find(bbs_number);
    if (site == nullptr) return std::int32_t{0};  // not reached: the source is never removed
    std::int32_t conference = site->conferences.NumberByName(area.name);
    if (conference < 0) {
      conference = NewConferenceNumber(site->conferences);
      site->conferences.Add(conference, area.name, area.mail_kind, /*internet=*/true,
                            kArchiveExpire);
    }
    return conference;
  });
}

bool Remove(const SoupImportTarget& target, const std::filesystem::path& file,
            std::error_code& ec) {
  return target.remove_file ? target.remove_file(file, ec) : std::filesystem::remove(file, ec);
}

void Tell(SoupImportTarget& target, const SoupImportSummary& summary) {
  if (target.notifier == nullptr || summary.problems.empty()) return;
  std::string text;
  for (const std::string& p : summary.problems) {
    if (!text.empty()) text += '\n';
    text += p;
  }
  target.notifier->Notice(text);
}

}  // namespace

bool ParseAreasLine(std::string_view line, const SoupArea* previous, SoupArea& area) {
  if (line.find('\t') == std::string_view::npos) return false;
  std::string_view rest = line;
  const std::string_view prefix = NextField(rest);
  std::string_view name = NextField(rest);
  const std::string_view encoding = NextField(rest);
  // A carriage return before the line feed is not part of a name.
  while (!name.empty() && name.back() == '\r') name.remove_suffix(1);

  area.prefix.assign(prefix);
  for (char& c : area.prefix) {
    if (c == ':' || c == '\\' || c == '/' || c == '\0') c = '_';
  }
  area.name.assign(name);
  switch (encoding.empty() ? '\0' : encoding[0]) {
    case 'u':
      area.format = SoupFormat::kNewsBatch;
      area.mail_kind = false;
      break;
    case 'm':
      area.format = SoupFormat::kMailbox;
      area.mail_kind = true;
      break;
    case 'b':
      area.format = SoupFormat::kBinary;
      area.mail_kind = true;
      break;
    case 'B':
      area.format = SoupFormat::kBinary;
      area.mail_kind = false;
      break;
    default:
      area.format = previous != nullptr ? previous->format : SoupFormat::kMailbox;
      area.mail_kind = previous != nullptr ? previous->mail_kind : true;
      break;
  }
  return true;
}

bool IsSafePrefix(std::string_view prefix) {
  return !prefix.empty() && prefix != "." && prefix != "..";
}

SoupSource FindOrCreateSoupSource(SoupImportTarget& target) {
  return target.registry.Write([&](BbsTable& boards) {
    if (const BbsEntry* found = boards.FindById(kSoupBbsId))
      return SoupSource{found->BbsNumber, found->MessageCounter};
    BbsEntry site;
    site.Kind = kKindSoup;
    site.BbsId = kSoupBbsId;
    site.UserName = target.email_address;
    site.MessageCounter = 0;
    site.BbsNumber = boards.NextBbsNumber();
    const BbsEntry* inserted = boards.Insert(std::move(site));
    boards.Save(target.base.dir());
    return SoupSource{inserted->BbsNumber, 0};
  });
}

namespace {

// How deleting a message file went, told on the storing thread.
struct Removal {
  bool removed = false;
  std::error_code error;
};

// What an import reads into, kept from file to file so that its storage is
// not allocated again for each: the message (its spare lines), the texts'
// blocks and the storer with its thread.
struct ReadInto {
  explicit ReadInto(SoupImportTarget& target) : storer(target.base, target.list) {}

  // Calls `then` once every batch handed over so far is stored: when the
  // next batch is handed over (so the reader does not wait for it), or at
  // Finish.
  void OnceStored(std::function<void()> then) {
    if (once_stored) Finish();  // the one before: no batch was handed over since
    once_stored = std::move(then);
  }
  // Returns once every batch handed over is stored.
  void Finish() {
    storer.Wait();
    if (once_stored) std::exchange(once_stored, nullptr)();
  }

  InternetMessage message;
  TextBlocks blocks;
  BatchStorer storer;
  std::function<void()> once_stored;
};

// Returns with the messages read handed to the storer, the last batch
// perhaps not yet stored. `once_stored` (may be empty) runs on the storing
// thread once they are, even when the file yields none.
int ImportAreaFileInto(SoupImportTarget& target, std::int32_t conference_number,
                       std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                       const std::filesystem::path& file, ReadInto& into,
                       std::function<void()> once_stored = {}) {
  StoreBatch batch(target, into.storer, into.blocks, into.once_stored);
  SoupReader reader(area.format);
  if (!reader.Open(file)) {
    batch.Flush(std::move(once_stored));
    return 0;
  }
  InternetMessage& message = into.message;
  reader.SetHeaderBlocks(batch.HeaderBlocks());
  message.KeepHeaderLines = batch.HeaderBlocks() == nullptr;
  int stored = 0;
  while (reader.ReadNextMessage(message)) {
    batch.Add(++counter, conference_number, bbs_number, area.mail_kind, message, reader);
    ++stored;
  }
  reader.Close();
  batch.Flush(std::move(once_stored));
  return stored;
}

}  // namespace

int ImportAreaFile(SoupImportTarget& target, std::int32_t conference_number,
                   std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                   const std::filesystem::path& file) {
  ReadInto into(target);
  const int stored =
      ImportAreaFileInto(target, conference_number, bbs_number, counter, area, file, into);
  into.Finish();
  return stored;
}

SoupImportSummary ImportSoupPacket(SoupImportTarget& target,
                                   const std::filesystem::path& soup_dir) {
  SoupImportSummary summary;
  const SoupSource site = FindOrCreateSoupSource(target);
  if (target.notifier != nullptr) target.notifier->ProgressPercent(0);

  std::int32_t counter = site.message_counter;
  const std::filesystem::path areas_path = FindNoCase(soup_dir, kAreasFile);
  std::error_code ec;
  Result<std::vector<std::uint8_t>> areas =
      areas_path.empty() || !std::filesystem::is_regular_file(areas_path, ec)
          ? Result<std::vector<std::uint8_t>>(Status::NotFound("AREAS"))
          : ReadFileBytes(areas_path);
  if (!areas.ok() && !areas_path.empty()) {
    summary.problems.push_back(areas_path.string() + " could not be read; no area was imported.");
  }
  if (areas.ok()) {
    summary.areas_found = true;
    const std::string_view all(reinterpret_cast<const char*>(areas->data()), areas->size());
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t lf = all.find('\n', at);
      const std::size_t end = lf == std::string_view::npos ? all.size() : lf;
      lines.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    const auto total = static_cast<int>(lines.size());

    ReadInto into(target);  // area after area
    std::vector<std::filesystem::path> read;  // the message files read
    SoupArea area;
    SoupArea previous;
    bool have_previous = false;
    int line_number = 0;
    for (std::string_view line : lines) {
      ++line_number;
      if (!ParseAreasLine(line, have_previous ? &previous : nullptr, area)) continue;
      previous = area;
      have_previous = true;
      if (!IsSafePrefix(area.prefix)) {
        summary.problems.push_back(
            "AREAS line " + std::to_string(line_number) + ": the message file name \"" +
            area.prefix + ".MSG\" is not allowed; the area \"" + area.name + "\" was skipped.");
      } else {
        const std::int32_t conference = AreaConference(target, site.bbs_number, area);
        const std::filesystem::path file = FindNoCase(soup_dir, area.prefix + ".MSG");
        // A file two lines name is read once: the second finds it on its
        // way out.
        if (!file.empty() && std::find(read.begin(), read.end(), file) == read.end()) {
          read.push_back(file);
          // Deleted on the storing thread as soon as its messages are
          // stored; the user hears of a failure when the next area's
          // messages are handed over. The import goes on: a file left
          // behind brings its messages in again with a second import.
          const auto removal = std::make_shared<Removal>();
          summary.messages_stored +=
              ImportAreaFileInto(target, conference, site.bbs_number, counter, area, file, into,
                                 [&target, file, removal] {
                                   removal->removed = Remove(target, file, removal->error);
                                 });
          into.OnceStored([&summary, file, removal] {
            if (!removal->removed && removal->error) {
              summary.problems.push_back(file.string() + " could not be deleted (" +
                                         removal->error.message() + ").");
            }
          });
        }
      }
      ++summary.areas_read;
      // (areas done + 1) * 100 div lines: may pass 100, which shows as 100.
      summary.last_percent = (summary.areas_read + 1) * 100 / total;
      if (target.notifier != nullptr) {
        target.notifier->ProgressPercent(std::min(100, summary.last_percent));
      }
    }
    into.Finish();  // the last message file deleted first
    if (!Remove(target, areas_path, ec) && ec) {
      summary.problems.push_back("AREAS in " + soup_dir.string() + " could not be deleted (" +
                                 ec.message() +
                                 "). The areas imported now are not read again: their message "
                                 "files are gone.");
    }
  }
  target.registry.Write([&](BbsTable& boards) {
    if (BbsEntry* source = boards.Find(site.bbs_number)) source->MessageCounter = counter;
    boards.Save(target.base.dir());
  });
  return summary;
}

SoupImportSummary RunSoupImport(SoupImportTarget& target, ImportGate& gate,
                                const std::filesystem::path& soup_dir) {
  ImportGate::Pass pass = gate.Enter();
  Notifier null_notifier;
  Notifier& n = target.notifier != nullptr ? *target.notifier : null_notifier;
  n.BusyBegin();
  n.ProgressOpen();
  n.ProgressText(kSoupImportTitle);
  SoupImportSummary summary = ImportSoupPacket(target, soup_dir);
  target.base.SaveIndex(target.list);
  n.ProgressClose();
  n.BusyEnd();
  Tell(target, summary);
  return summary;
}

SoupImportThread::~SoupImportThread() {
  if (thread_.joinable()) thread_.join();
}

bool SoupImportThread::Start(SoupImportTarget target, ImportGate& gate,
                             std::filesystem::path soup_dir) {
  if (FindNoCase(soup_dir, kAreasFile).empty()) {
    if (target.notifier != nullptr) target.notifier->Notice(kNoNewPackets);
    return false;
  }
  if (thread_.joinable()) thread_.join();  // an earlier import of this object
  thread_ = std::thread([this, target, &gate, dir = std::move(soup_dir)]() mutable {
    summary_ = RunSoupImport(target, gate, dir);
  });
  return true;
}

SoupImportSummary SoupImportThread::Join() {
  if (thread_.joinable()) thread_.join();
  return summary_;
}

}  // namespace qp
