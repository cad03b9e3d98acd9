#include "internet/soup_import.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "internet/internet_date.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

// Messages are stored in batches, one text-file turn and one write to each
// file per batch: large enough to save the system calls, small enough to
// let a reader in between and to hold little memory.
constexpr std::size_t kBatchMessages = 64;
constexpr std::size_t kBatchBytes = 1 << 20;

// The messages of an area file on their way into the message base.
class StoreBatch {
 public:
  explicit StoreBatch(SoupImportTarget& target) : target_(target) {
    entries_.reserve(kBatchMessages);
  }

  // StoreInternetMessage: the entry for the message just read, its text
  // taken from `m` (header lines, an empty line, body lines).
  void Add(std::int32_t message_number, std::int32_t conference_number, std::int32_t bbs_number,
           bool mail_kind, InternetMessage& m) {
    MessageEntry entry = MakeEntry(message_number, conference_number, bbs_number);
    entry.ToName = m.To.View();
    entry.FromName = mail_kind ? m.SenderAddress.View() : m.SenderName.View();
    entry.Subject = m.Subject.View();
    entry.MessageId = m.MessageId.View();
    // A message without a usable Date line is dated when it arrived. (No
    // usable date packs to 0; the clock is read only then.)
    entry.Date = ToPackedDate(m.Date, 0);
    if (entry.Date == 0) entry.Date = PackedNow();

    if (texts_.size() == count_) texts_.emplace_back();
    TextLines& text = texts_[count_];  // empty: its strings went back to `m`
    text.reserve(m.HeaderLines.size() + m.OverflowHeaderLines.size() + 1 + m.BodyLines.size());
    for (std::string& line : m.HeaderLines) text.push_back(std::move(line));
    for (std::string& line : m.OverflowHeaderLines) text.push_back(std::move(line));
    text.emplace_back();
    for (std::string& line : m.BodyLines) {
      bytes_ += line.size() + 1;
      text.push_back(std::move(line));
    }
    if (target_.filter != nullptr && target_.filter->Matches(entry, text)) entry.SetDeleted(true);
    entries_.push_back(std::move(entry));
    ++count_;
    if (count_ == kBatchMessages || bytes_ >= kBatchBytes) Flush(m);
  }

  // Stores the messages gathered; their index records and list entries
  // appear together.
  void Flush(InternetMessage& m) {
    if (count_ == 0) return;
    {
      MessageBase::Turn turn = target_.base.OpenTextFile();
      target_.base.StoreMessages(turn, target_.list, entries_,
                                 std::span<const TextLines>(texts_.data(), count_));
    }
    for (std::size_t i = 0; i < count_; ++i) m.Recycle(texts_[i]);
    entries_.clear();  // its entries now belong to the list
    entries_.reserve(kBatchMessages);
    count_ = 0;
    bytes_ = 0;
  }

 private:
  SoupImportTarget& target_;
  std::vector<MessageEntry> entries_;
  std::vector<TextLines> texts_;  // the first count_ in use; the others empty
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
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

// ImportAreaFile with the message the file is read into given: its spare
// lines, kept from file to file, save allocating each line again.
int ImportAreaFileInto(SoupImportTarget& target, std::int32_t conference_number,
                       std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                       const std::filesystem::path& file, InternetMessage& message) {
  SoupReader reader(area.format);
  if (!reader.Open(file)) return 0;
  StoreBatch batch(target);
  int stored = 0;
  while (reader.ReadNextMessage(message)) {
    reader.ReadBody(message);
    batch.Add(++counter, conference_number, bbs_number, area.mail_kind, message);
    ++stored;
  }
  batch.Flush(message);
  reader.Close();
  return stored;
}

}  // namespace

int ImportAreaFile(SoupImportTarget& target, std::int32_t conference_number,
                   std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                   const std::filesystem::path& file) {
  InternetMessage message;
  return ImportAreaFileInto(target, conference_number, bbs_number, counter, area, file, message);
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

    InternetMessage message;  // read into, area after area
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
        if (!file.empty()) {
          summary.messages_stored +=
              ImportAreaFileInto(target, conference, site.bbs_number, counter, area, file, message);
          // The import goes on; the user hears of a file left behind, whose
          // messages a second import would bring in again.
          std::error_code failed;
          if (!Remove(target, file, failed) && failed) {
            summary.problems.push_back(file.string() + " could not be deleted (" +
                                       failed.message() + ").");
          }
        }
      }
      ++summary.areas_read;
      // (areas done + 1) * 100 div lines: may pass 100, which shows as 100.
      summary.last_percent = (summary.areas_read + 1) * 100 / total;
      if (target.notifier != nullptr) {
        target.notifier->ProgressPercent(std::min(100, summary.last_percent));
      }
    }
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
