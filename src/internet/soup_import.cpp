#include "internet/soup_import.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "internet/internet_date.h"
#include "msgbase/import_journal.h"
#include "msgbase/message_keys.h"
#include "msgbase/view.h"
#include "util/file.h"
#include "util/file_ops.h"
#include "util/late_close.h"
#include "util/text.h"

namespace qp {

namespace {

// Messages are stored in batches, one text-file turn and one write to each
// file per batch: large enough to save the system calls, small enough to
// stay in the processor's cache between the thread that reads a batch and
// the one that stores it.
constexpr std::size_t kBatchMessages = 128;
constexpr std::size_t kBatchBytes = 256 << 10;
// A batch's room: its bytes, with more for the message that passes them.
constexpr std::size_t kBatchRoom = kBatchBytes + (64 << 10);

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
  if (target.remove_file) return target.remove_file(file, ec);
  if (Ops().Unlink(file.c_str()) == 0) return true;
  if (errno != ENOENT) ec = std::error_code(errno, std::generic_category());
  return false;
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
      return SoupSource{found->BbsNumber, found->MessageCounter, found->UserName.Str()};
    BbsEntry site;
    site.Kind = kKindSoup;
    site.BbsId = kSoupBbsId;
    site.UserName = target.email_address;
    site.MessageCounter = 0;
    site.AutoQuote = true;  // a reply starts quoted; BBS Configuration turns it off
    site.BbsNumber = boards.NextBbsNumber();
    const BbsEntry* inserted = boards.Insert(std::move(site));
    // A failure here is told by the save at the end of the import.
    (void)boards.Save(target.base.dir());
    return SoupSource{inserted->BbsNumber, 0, inserted->UserName.Str()};
  });
}

namespace {

// Messages read from one message file, on their way into the message base:
// the entries (numbered when stored) and their texts, block i for entry i;
// dated_here[i] when entry i had no usable Date line and was dated when it
// arrived.
struct Batch {
  std::vector<MessageEntry> entries;
  TextBlocks blocks;
  std::vector<bool> dated_here;
};

// One AREAS line's part of the import.
struct AreaJob {
  SoupArea area;
  std::int32_t conference = 0;
  std::filesystem::path file;  // empty: nothing to read
  bool remove = true;          // the file is deleted once its messages are stored
  std::string problem;         // told for the line instead (a file name not allowed)

  // Guarded by AreaImport's mutex:
  std::deque<std::unique_ptr<Batch>> waiting;  // read, not yet stored, in order
  bool read = false;                           // every batch of the file handed over
  int messages = 0;                            // messages read, counted once read

  // Written by the thread that ends the job, read once every job is ended.
  bool removed = false;
  std::error_code remove_error;

  // The storing thread's (storing_): the messages an import of this file
  // that was cut short stored already, left out now; whether the file is
  // written down in the import journal; what was left out.
  std::optional<ResumeSet> resume;
  bool written_down = false;
  int already_stored = 0;
  int duplicates = 0;  // left out: the base held them already, or the batch twice
};

// What a reading thread keeps from file to file, so that its storage is not
// allocated again for each.
struct Reading {
  InternetMessage message;
  std::vector<MessageEntry> entries;
  TextBlocks blocks;             // the texts of `entries`
  std::vector<bool> dated_here;  // as Batch's
  TextLines text;                // with a filter: the message's lines, which the filter reads
};

// Reads the message files of the jobs and stores their messages in job
// order, numbered in that order. Two threads share the work: each reads the
// next file no thread has taken, and whichever finds the store free stores
// the next batch in order (or, once a file's batches are all stored,
// deletes the file). So one reads ahead while the other reads and stores,
// and a file is deleted only after its last message is in the base.
class AreaImport {
 public:
  AreaImport(SoupImportTarget& target, std::int32_t bbs_number, std::int32_t counter,
             std::deque<AreaJob>& jobs, int total_lines, std::string user_name = {})
      : target_(target),
        bbs_number_(bbs_number),
        user_name_(std::move(user_name)),
        counter_(counter),
        jobs_(jobs),
        total_lines_(total_lines) {}

  // Returns once every job is ended; progress is told on this thread.
  void Run() {
    std::thread helper;
    try {
      helper = std::thread([this] {
        Reading reading;
        reading.blocks.Reserve(kBatchRoom);
        Work(reading, /*main=*/false);
      });
    } catch (const std::system_error&) {
      // No second thread: this one does everything, file after file.
    }
    Reading reading;
    reading.blocks.Reserve(kBatchRoom);
    Work(reading, /*main=*/true);
    if (helper.joinable()) helper.join();
  }

  std::int32_t counter() const { return counter_; }
  // What was stored, by conference, and what was left out as duplicates
  // (the conferences not named). Read once Run has returned.
  const ImportSummary& counts() const { return counts_; }
  // The first store the machine refused (a full disk): nothing is stored
  // and no file deleted after it. Read once Run has returned.
  const Status& failure() const { return failure_; }

 private:
  using Lock = std::unique_lock<std::mutex>;

  void Work(Reading& r, bool main) {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        if (next_ == jobs_.size()) break;
        index = next_++;
      }
      ReadJob(index, r, main);
    }
    Lock lock(mutex_);
    Drain(lock, main, /*wait=*/true, [&] { return turn_ == jobs_.size(); });
  }

  void ReadJob(std::size_t index, Reading& r, bool main) {
    AreaJob& job = jobs_[index];
    int messages = 0;
    if (!job.file.empty()) {
      SoupReader reader(job.area.format);
      if (reader.Open(job.file)) {
        // Without a filter the reader puts the header lines straight into
        // the batch's blocks; a filter reads them as strings.
        reader.SetHeaderBlocks(target_.filter == nullptr ? &r.blocks : nullptr);
        r.message.KeepHeaderLines = target_.filter != nullptr;
        while (reader.ReadNextMessage(r.message)) {
          AddMessage(job, r, reader);
          ++messages;
          if (r.entries.size() == kBatchMessages || r.blocks.bytes() >= kBatchBytes) {
            Hand(index, r, main);
          }
        }
        reader.Close();
        if (!r.entries.empty()) Hand(index, r, main);
      }
    }
    Lock lock(mutex_);
    job.read = true;
    job.messages = messages;
    changed_.notify_all();
    Drain(lock, main, /*wait=*/false, [] { return false; });
  }

  // The entry for the message whose header `r.message` holds, its text the
  // header lines, an empty line and the body lines, read from `reader` now.
  void AddMessage(const AreaJob& job, Reading& r, SoupReader& reader) {
    InternetMessage& m = r.message;
    // Made in its place in the batch; numbered when stored.
    MessageEntry& entry = r.entries.emplace_back(MakeEntry(0, job.conference, bbs_number_));
    entry.ToName = m.To.View();
    entry.FromName = job.area.mail_kind ? m.SenderAddress.View() : m.SenderName.View();
    entry.Subject = m.Subject.View();
    entry.MessageId = m.MessageId.View();
    // A message without a usable Date line is dated when it arrived. (No
    // usable date packs to 0; the clock is read only then.)
    entry.Date = ToPackedDate(m.Date, 0);
    r.dated_here.push_back(entry.Date == 0);
    if (entry.Date == 0) entry.Date = PackedNow();

    if (target_.filter == nullptr) {
      // The header lines are already in the block (the reader put them
      // there); the body follows them.
      reader.ReadBody(r.blocks);
      return;
    }
    reader.ReadBody(m);
    TextLines& text = r.text;
    text.clear();
    text.reserve(m.HeaderLines.size() + m.OverflowHeaderLines.size() + 1 + m.BodyLines.size());
    for (std::string& line : m.HeaderLines) text.push_back(std::move(line));
    for (std::string& line : m.OverflowHeaderLines) text.push_back(std::move(line));
    text.emplace_back();
    for (std::string& line : m.BodyLines) text.push_back(std::move(line));
    if (target_.filter->Matches(entry, text)) entry.SetDeleted(true);
    r.blocks.BeginBlock();
    for (const std::string& line : text) r.blocks.AddLine(line);
    m.Recycle(text);
  }

  // Queues the messages read for job `index` behind the ones read before,
  // then stores what has its turn, unless another thread is storing. A
  // thread that has read too far ahead stores (or waits) until the others
  // catch up.
  void Hand(std::size_t index, Reading& r, bool main) {
    Lock lock(mutex_);
    std::unique_ptr<Batch> batch;
    if (spare_.empty()) {
      batch = std::make_unique<Batch>();
      // A batch that starts with room for all it holds grows no copy of it.
      batch->blocks.Reserve(kBatchRoom);
    } else {
      batch = std::move(spare_.back());
      spare_.pop_back();
    }
    // The reading thread keeps its TextBlocks object (the reader writes
    // into it) and takes the spare's storage.
    batch->entries.swap(r.entries);
    std::swap(batch->blocks, r.blocks);
    batch->dated_here.swap(r.dated_here);
    r.dated_here.clear();
    waiting_bytes_ += batch->blocks.bytes();
    jobs_[index].waiting.push_back(std::move(batch));
    changed_.notify_all();
    Drain(lock, main, /*wait=*/false, [] { return false; });
    // A thread that has read too far ahead stores the batches before its
    // own, or waits for them to be read, until it is back within bounds.
    if (waiting_bytes_ > target_.read_ahead_bytes && turn_ < index) {
      Drain(lock, main, /*wait=*/true,
            [&] { return waiting_bytes_ <= target_.read_ahead_bytes || turn_ >= index; });
    }
    lock.unlock();
    r.entries.reserve(kBatchMessages);
  }

  // Stores the batches whose turn has come, and ends the jobs whose batches
  // are all stored, while no other thread does so, until `done` holds; when
  // nothing can be done, waits (`wait`) or returns. The main thread tells the
  // progress as jobs end.
  template <class Done>
  void Drain(Lock& lock, bool main, bool wait, Done done) {
    for (;;) {
      // (Telling lets go of the lock, so `done` is asked after it.)
      if (main) TellProgress(lock);
      if (done()) break;
      if (!storing_ && turn_ < jobs_.size()) {
        AreaJob& job = jobs_[turn_];
        if (!job.waiting.empty()) {
          std::unique_ptr<Batch> batch = std::move(job.waiting.front());
          job.waiting.pop_front();
          waiting_bytes_ -= batch->blocks.bytes();
          storing_ = true;
          lock.unlock();
          Store(job, *batch);
          lock.lock();
          storing_ = false;
          spare_.push_back(std::move(batch));
          changed_.notify_all();
          continue;
        }
        if (job.read) {
          storing_ = true;
          lock.unlock();
          End(job);
          lock.lock();
          storing_ = false;
          ++turn_;
          changed_.notify_all();
          continue;
        }
      }
      if (!wait) return;
      changed_.wait(lock);
    }
    if (main) TellProgress(lock);  // what ended while the last was told
  }

  // Only one thread at a time (storing_): the counter is this thread's.
  void Store(AreaJob& job, Batch& batch) {
    if (!failure_.ok()) {
      batch.entries.clear();
      batch.blocks.Clear();
      batch.dated_here.clear();
      return;
    }
    if (job.resume) LeaveOutStored(job, batch);
    LeaveOutDuplicates(job, batch);
    if (job.remove && !job.written_down && !job.file.empty()) {
      // Before its first message is stored; without it, an import cut
      // short would store the file's messages again.
      failure_ = journal_.Begin(job.file, target_.list.Count());
      job.written_down = failure_.ok();
    }
    if (failure_.ok() && !batch.entries.empty()) {
      std::int32_t counter = counter_;
      tally_.ClearCounts();
      for (MessageEntry& e : batch.entries) {
        e.MessageNumber = ++counter;
        if (e.IsDeleted()) {
          ++tally_.filtered;
        } else {
          tally_.CountStored(e.ConferenceNumber,
                             IsAddressedToUser(e, user_name_, target_.email_address, true));
        }
      }
      MessageBase::Turn turn = target_.base.OpenTextFile();
      Result<std::size_t> stored =
          target_.base.TryStoreBlocks(turn, target_.list, batch.entries, batch.blocks);
      if (stored.ok()) {
        counter_ = counter;
        counts_.AddCounts(tally_);
      } else {
        failure_ = stored.status();
      }
    }
    batch.entries.clear();
    batch.blocks.Clear();
    batch.dated_here.clear();
    batch.blocks.ReleaseIfLarge();  // after a very large message
  }

  // The messages of the batch that an earlier, cut short import of the same
  // file stored already.
  static void LeaveOutStored(AreaJob& job, Batch& batch) {
    std::vector<bool> keep(batch.entries.size());
    for (std::size_t i = 0; i < batch.entries.size(); ++i)
      keep[i] = !job.resume->Take(SoupResumeKey(batch.entries[i]));
    job.already_stored += static_cast<int>(Retain(batch, keep));
  }

  // The messages of the batch that the base holds already, or that the
  // batch holds twice. Asked as the batch is stored, after every batch
  // before it: no message read earlier is on its way then. A message with
  // neither a Message-ID nor a Date line is always stored: its date was
  // made when it arrived, so nothing tells it again.
  void LeaveOutDuplicates(AreaJob& job, Batch& batch) {
    const std::size_t n = batch.entries.size();
    hashes_.assign(n, 0);  // 0: not looked up
    for (std::size_t i = 0; i < n; ++i) {
      const MessageEntry& e = batch.entries[i];
      if (!e.MessageId.empty() || !batch.dated_here[i]) hashes_[i] = KeyHash(e);
    }
    target_.base.FindHeld(target_.list, batch.entries, hashes_, DuplicateRule::kSoup, keep_);
    batch_keys_.Clear();
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      const bool held = keep_[i];
      keep_[i] = true;
      if (hashes_[i] == 0) continue;
      if (held || batch_keys_.Contains(batch.entries[i], hashes_[i])) {
        keep_[i] = false;
        any = true;
      } else {
        batch_keys_.Add(batch.entries[i], hashes_[i]);
      }
    }
    if (!any) return;
    const auto left_out = static_cast<int>(Retain(batch, keep_));
    job.duplicates += left_out;
    counts_.duplicates += left_out;
  }

  // Keeps the messages i of the batch for which keep[i] holds; returns how
  // many were left out.
  static std::size_t Retain(Batch& batch, const std::vector<bool>& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
      if (!keep[i]) continue;
      if (kept != i) {
        batch.entries[kept] = std::move(batch.entries[i]);
        batch.dated_here[kept] = batch.dated_here[i];
      }
      ++kept;
    }
    const std::size_t left_out = batch.entries.size() - kept;
    batch.entries.resize(kept);
    batch.dated_here.resize(kept);
    if (left_out > 0) batch.blocks.Retain(keep);
    return left_out;
  }

  // Every message of the job is stored: its file goes, once the texts and
  // the index are on the disk (a power cut after the deletion loses
  // nothing). A file left behind (the user is told) brings in, with a
  // second import, only its messages not stored yet.
  void End(AreaJob& job) {
    if (job.file.empty() || !job.remove || !failure_.ok()) return;
    if (Status flushed = target_.base.FlushTexts(); !flushed.ok()) {
      failure_ = flushed;
      return;
    }
    if (Status saved = target_.base.TrySaveIndex(target_.list); !saved.ok()) {
      failure_ = saved;
      return;
    }
    // Held open across the deletion, so that its pages are let go on the
    // closing thread rather than here.
    const int held = ::open(job.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    job.removed = Remove(target_, job.file, job.remove_error);
    CloseLater(held);
    if (job.removed) {
      SyncDirectory(job.file.parent_path());
      (void)journal_.End(job.file);
    }
  }

  // One value per area ended: (areas ended + 1) * 100 div the lines of
  // AREAS; it may pass 100, which shows as 100.
  void TellProgress(Lock& lock) {
    if (target_.notifier == nullptr || turn_ == told_ || total_lines_ == 0) return;
    const std::size_t from = told_;
    const std::size_t to = told_ = turn_;
    lock.unlock();
    for (std::size_t ended = from + 1; ended <= to; ++ended) {
      target_.notifier->ProgressPercent(
          std::min(100, static_cast<int>(ended + 1) * 100 / total_lines_));
    }
    lock.lock();
  }

  SoupImportTarget& target_;
  const std::int32_t bbs_number_;
  const std::string user_name_;  // the SOUP source's UserName, for the Personal rule
  std::int32_t counter_;         // changed only while storing_
  Status failure_;               // changed only while storing_
  // Changed only while storing_: what was stored and left out, one batch's
  // counts, the keys of the batch being stored, their hashes and which of
  // the batch to keep.
  ImportSummary counts_;
  ImportSummary tally_;
  PendingKeys batch_keys_{DuplicateRule::kSoup};
  std::vector<std::uint64_t> hashes_;
  std::vector<bool> keep_;
  ImportJournal journal_{target_.base.dir()};
  std::deque<AreaJob>& jobs_;
  const int total_lines_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_:
  std::size_t next_ = 0;  // the next job no thread has taken
  std::size_t turn_ = 0;  // the job whose batches are stored now
  bool storing_ = false;  // a thread stores a batch or ends a job
  std::size_t waiting_bytes_ = 0;
  std::vector<std::unique_ptr<Batch>> spare_;  // stored batches, their storage kept
  std::size_t told_ = 0;                       // main thread only: the turn last told
};

}  // namespace

int ImportAreaFile(SoupImportTarget& target, std::int32_t conference_number,
                   std::int32_t bbs_number, std::int32_t& counter, const SoupArea& area,
                   const std::filesystem::path& file) {
  std::deque<AreaJob> jobs(1);
  jobs[0].area = area;
  jobs[0].conference = conference_number;
  jobs[0].file = file;
  jobs[0].remove = false;
  AreaImport import(target, bbs_number, counter, jobs, 0);
  import.Run();
  counter = import.counter();
  return jobs[0].messages;
}

namespace {

// AREAS of the SOUP directory, whose path is `areas_path` (empty when there
// is none): kNotFound when there is no such file (a directory of that name
// included).
Result<std::vector<std::uint8_t>> ReadAreas(const std::filesystem::path& areas_path) {
  std::error_code ec;
  if (areas_path.empty() || !std::filesystem::is_regular_file(areas_path, ec))
    return Status::NotFound("AREAS");
  return ReadFileBytes(areas_path);
}

// The lines of AREAS, each without its line feed (a last line without one
// included).
std::vector<std::string_view> AreasLines(std::string_view all) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t lf = all.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? all.size() : lf;
    lines.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// One job per area line, its conference found (or added) in line order. A
// line whose prefix names no file of the directory is a job with a problem;
// a message file that two lines name is read once, by the first.
std::deque<AreaJob> MakeJobs(SoupImportTarget& target, std::int32_t bbs_number,
                             const std::filesystem::path& soup_dir,
                             const std::vector<std::string_view>& lines) {
  std::deque<AreaJob> jobs;
  std::vector<std::filesystem::path> taken;  // the message files some job reads
  SoupArea area;
  SoupArea previous;
  bool have_previous = false;
  int line_number = 0;
  for (std::string_view line : lines) {
    ++line_number;
    if (!ParseAreasLine(line, have_previous ? &previous : nullptr, area)) continue;
    previous = area;
    have_previous = true;
    AreaJob& job = jobs.emplace_back();
    job.area = area;
    if (!IsSafePrefix(area.prefix)) {
      job.problem = "AREAS line " + std::to_string(line_number) + ": the message file name \"" +
                    area.prefix + ".MSG\" is not allowed; the area \"" + area.name +
                    "\" was skipped.";
      job.read = true;
      continue;
    }
    job.conference = AreaConference(target, bbs_number, area);
    const std::filesystem::path file = FindNoCase(soup_dir, area.prefix + ".MSG");
    if (!file.empty() && std::find(taken.begin(), taken.end(), file) == taken.end()) {
      taken.push_back(file);
      job.file = file;
      if (const auto earlier = ImportJournal(target.base.dir()).Find(file)) {
        job.resume = BuildResumeSet(target.base, target.list, bbs_number, job.conference,
                                    earlier->list_length, SoupResumeKey);
      }
    } else {
      job.read = true;
    }
  }
  return jobs;
}

// What the ended jobs of an AREAS of `line_count` lines did: the messages
// stored, the areas read, the last progress value and the problems to tell.
void Summarise(const std::deque<AreaJob>& jobs, std::size_t line_count,
               SoupImportSummary& summary) {
  for (const AreaJob& job : jobs) {
    summary.messages_stored += job.messages;
    if (!job.problem.empty()) {
      summary.problems.push_back(job.problem);
    } else if (!job.file.empty() && !job.removed && job.remove_error) {
      summary.problems.push_back(job.file.string() + " could not be deleted (" +
                                 job.remove_error.message() + ").");
    }
  }
  summary.areas_read = static_cast<int>(jobs.size());
  if (line_count > 0) {
    summary.last_percent = (summary.areas_read + 1) * 100 / static_cast<int>(line_count);
  }
}

// Imports the areas that `areas` (the bytes of AREAS, at `areas_path`)
// lists into the SOUP source `site`, then deletes AREAS. Returns the
// source's last message number.
std::int32_t ImportAreas(SoupImportTarget& target, const SoupSource& site,
                         const std::filesystem::path& soup_dir,
                         const std::filesystem::path& areas_path, std::string_view areas,
                         SoupImportSummary& summary) {
  const std::vector<std::string_view> lines = AreasLines(areas);
  std::deque<AreaJob> jobs = MakeJobs(target, site.bbs_number, soup_dir, lines);
  AreaImport import(target, site.bbs_number, site.message_counter, jobs,
                    static_cast<int>(lines.size()), site.user_name);
  import.Run();
  Summarise(jobs, lines.size(), summary);
  summary.arrivals.AddCounts(import.counts());
  for (const AreaJob& job : jobs) {
    summary.messages_stored -= job.already_stored + job.duplicates;
    summary.arrivals.already_stored += job.already_stored;
    if (job.already_stored > 0) {
      summary.problems.push_back(job.file.filename().string() + ": " +
                                 std::to_string(job.already_stored) +
                                 " messages were stored by an import that was cut short and "
                                 "were not stored again.");
    }
    if (job.resume && job.resume->lost_texts > 0) {
      summary.problems.push_back(job.file.filename().string() + ": " +
                                 std::to_string(job.resume->lost_texts) +
                                 " messages whose texts were lost when an import was cut short "
                                 "were stored again.");
    }
  }
  if (!import.failure().ok()) {
    // AREAS and the files not imported stay for the next import, which
    // goes on where this one stopped.
    summary.arrivals.left_in_place = true;
    summary.arrivals.why = import.failure().message();
    summary.problems.push_back("The import stopped: " + import.failure().message() +
                               ". The messages stored before that are kept; importing again "
                               "goes on where this import stopped.");
    return import.counter();
  }
  std::error_code ec;
  if (!Remove(target, areas_path, ec) && ec) {
    summary.problems.push_back("AREAS in " + soup_dir.string() + " could not be deleted (" +
                               ec.message() +
                               "). The areas imported now are not read again: their message "
                               "files are gone.");
  }
  return import.counter();
}

}  // namespace

SoupImportSummary ImportSoupPacket(SoupImportTarget& target,
                                   const std::filesystem::path& soup_dir) {
  SoupImportSummary summary;
  SoupSource site = FindOrCreateSoupSource(target);
  summary.arrivals.packet = kSoupPacketName;
  summary.arrivals.board = kSoupBbsId;
  summary.arrivals.bbs_number = site.bbs_number;
  // An import cut short stored messages under numbers the registry had not
  // taken down yet: numbering goes on after them.
  target.list.ForEach([&](std::size_t, const MessageEntry& e) {
    if (e.BbsNumber == site.bbs_number && !e.IsOutgoing() && e.MessageNumber > site.message_counter)
      site.message_counter = e.MessageNumber;
  });
  if (target.notifier != nullptr) target.notifier->ProgressPercent(0);

  std::int32_t counter = site.message_counter;
  const std::filesystem::path areas_path = FindNoCase(soup_dir, kAreasFile);
  const Result<std::vector<std::uint8_t>> areas = ReadAreas(areas_path);
  if (!areas.ok() && !areas_path.empty()) {
    summary.problems.push_back(areas_path.string() + " could not be read; no area was imported.");
  }
  if (areas.ok()) {
    summary.areas_found = true;
    const std::string_view all(reinterpret_cast<const char*>(areas->data()), areas->size());
    counter = ImportAreas(target, site, soup_dir, areas_path, all, summary);
  }
  const Status saved = target.registry.Write([&](BbsTable& boards) {
    BbsEntry* source = boards.Find(site.bbs_number);
    if (source != nullptr) {
      source->MessageCounter = counter;
      for (ConferenceArrival& c : summary.arrivals.conferences)
        c.name = source->conferences.Name(c.number);
    }
    return boards.Save(target.base.dir());
  });
  if (!saved.ok()) summary.problems.push_back(saved.message());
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
  if (Status saved = target.base.TrySaveIndex(target.list); !saved.ok())
    summary.problems.push_back(saved.message());
  n.ProgressClose();
  n.PacketImported(summary.arrivals);
  n.BusyEnd();
  Tell(target, summary);
  return summary;
}

}  // namespace qp
