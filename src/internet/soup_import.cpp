#include "internet/soup_import.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "internet/internet_date.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {

namespace {

// Messages stored per text-file turn: long enough to save the turn's
// open and close, short enough to let a reader in now and then.
constexpr int kMessagesPerTurn = 256;

void StoreInternetMessage(SoupImportTarget& target, std::int32_t conference_number,
                          std::int32_t bbs_number, std::int32_t& counter, bool mail_kind,
                          InternetMessage& m, TextLines& text,
                          std::optional<MessageBase::Turn>& turn) {
  ++counter;
  MessageEntry entry = MakeEntry(counter, conference_number, bbs_number);
  entry.ToName = m.To.View();
  entry.FromName = mail_kind ? m.SenderAddress.View() : m.SenderName.View();
  entry.Subject = m.Subject.View();
  entry.MessageId = m.MessageId.View();
  // A message without a usable Date line is dated when it arrived.
  entry.Date = ToPackedDate(m.Date, PackedNow());

  text.clear();  // empty: its strings went back to `m` after the last message
  text.reserve(m.HeaderLines.size() + m.OverflowHeaderLines.size() + 1 + m.BodyLines.size());
  for (std::string& line : m.HeaderLines) text.push_back(std::move(line));
  for (std::string& line : m.OverflowHeaderLines) text.push_back(std::move(line));
  text.emplace_back();
  for (std::string& line : m.BodyLines) text.push_back(std::move(line));

  if (target.filter != nullptr && target.filter->Matches(entry, text)) entry.SetDeleted(true);
  if (!turn.has_value()) turn.emplace(target.base.OpenTextFile());
  target.base.StoreMessage(*turn, entry, text);
  target.list.Append(std::move(entry));
  m.Recycle(text);
}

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

BbsEntry& FindOrCreateSoupSource(SoupImportTarget& target) {
  if (BbsEntry* found = target.registry.FindById(kSoupBbsId)) return *found;
  BbsEntry site;
  site.Kind = kKindSoup;
  site.BbsId = kSoupBbsId;
  site.UserName = target.email_address;
  site.MessageCounter = 0;
  site.BbsNumber = target.registry.NextBbsNumber();
  BbsEntry* inserted = target.registry.Insert(std::move(site));
  target.registry.Save(target.base.dir());
  return *inserted;
}

int ImportAreaFile(SoupImportTarget& target, std::int32_t conference_number,
                   std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                   const std::filesystem::path& file) {
  SoupReader reader(area.format);
  if (!reader.Open(file)) return 0;
  InternetMessage message;
  TextLines text;
  std::optional<MessageBase::Turn> turn;
  int stored = 0;
  while (reader.ReadNextMessage(message)) {
    reader.ReadBody(message);
    StoreInternetMessage(target, conference_number, bbs_number, counter, area.mail_kind, message,
                         text, turn);
    if (++stored % kMessagesPerTurn == 0) turn.reset();
  }
  reader.Close();
  return stored;
}

SoupImportSummary ImportSoupPacket(SoupImportTarget& target,
                                   const std::filesystem::path& soup_dir) {
  SoupImportSummary summary;
  BbsEntry& site = FindOrCreateSoupSource(target);
  if (target.notifier != nullptr) target.notifier->ProgressPercent(0);

  std::int32_t counter = site.MessageCounter;
  const std::filesystem::path areas_path = FindNoCase(soup_dir, kAreasFile);
  Result<std::vector<std::uint8_t>> areas =
      areas_path.empty() ? Result<std::vector<std::uint8_t>>(Status::NotFound("AREAS"))
                         : ReadFileBytes(areas_path);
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
        summary.problems.push_back("AREAS line " + std::to_string(line_number) +
                                   ": the message file name \"" + area.prefix +
                                   ".MSG\" is not allowed; the area \"" + area.name +
                                   "\" was skipped.");
      } else {
        std::int32_t conference = site.conferences.NumberByName(area.name);
        if (conference < 0) {
          conference = NewConferenceNumber(site.conferences);
          site.conferences.Add(conference, area.name, area.mail_kind, /*internet=*/true,
                               kArchiveExpire);
        }
        const std::filesystem::path file = FindNoCase(soup_dir, area.prefix + ".MSG");
        if (!file.empty()) {
          summary.messages_stored +=
              ImportAreaFile(target, conference, site.BbsNumber, counter, area, file);
          std::error_code ignored;
          std::filesystem::remove(file, ignored);
        }
      }
      ++summary.areas_read;
      // (areas done + 1) * 100 div lines: may pass 100, which shows as 100.
      summary.last_percent = (summary.areas_read + 1) * 100 / total;
      if (target.notifier != nullptr) {
        target.notifier->ProgressPercent(std::min(100, summary.last_percent));
      }
    }
    std::error_code ec;
    std::filesystem::remove(areas_path, ec);
    if (ec) {
      summary.problems.push_back("AREAS in " + soup_dir.string() + " could not be deleted (" +
                                 ec.message() +
                                 "). The areas imported now are not read again: their message "
                                 "files are gone.");
    }
  }
  site.MessageCounter = counter;
  target.registry.Save(target.base.dir());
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
