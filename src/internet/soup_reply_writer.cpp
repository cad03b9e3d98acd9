/*
 * Turns outgoing messages into reply files and works out the new REPLIES list. Add finds or
 * creates the file for the message's site and kind, builds the message, and appends it to that
 * file's buffer, which goes to disk once it is large. Prepare empties the buffers, closes the
 * files and composes the new REPLIES contents without touching REPLIES itself; Finish runs it,
 * then renames the files and replaces REPLIES. Every Add must therefore come before the first
 * Prepare. The first refused Add, or a failed flush, sync or close, is kept in refused_ and
 * returned by later calls.
 */
#include "internet/soup_reply_writer.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "internet/header_generator.h"
#include "internet/soup_reader.h"
#include "internet/soup_reply_text.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives 0 to 99: a clock reading that ends in 429 ms becomes 42.
int SystemHundredths() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() %
                          1000 / 10);
}

// "From jane@example.org Thu Mar  7 14:03:09 1996": the mailbox separator.
std::string SeparatorLine(const InternetMessage& m) {
  // A blank inside the address would read as the end of the sender field, so each becomes an
  // underscore; an empty address gets a fixed name to keep the field present.
  std::string sender = m.SenderAddress.Str();
  for (char& c : sender) {
    if (c == ' ' || c == '\t') c = '_';
  }
  if (sender.empty()) sender = "quillpost";
  DateTime d = m.Date;
  // The month indexes kMonths below, so a message without a usable one is given a date that has
  // one.
  if (d.month < 1 || d.month > 12) d = DateTime{1980, 1, 1, 0, 0, 0};
  char date[64];
  std::snprintf(date, sizeof date, "%s %s %2d %02d:%02d:%02d %d", kWeekdays[Weekday(d)],
                kMonths[d.month - 1], d.day, d.hour, d.minute, d.second, d.year);
  return "From " + sender + " " + date + "\n";
}

void AppendLines(std::string& out, const std::vector<std::string>& lines, bool escape_from) {
  for (const std::string& line : lines) {
    // The match needs the space and the capital F, so a "From: " header line passes unchanged
    // while a body line "From the start" gains the ">".
    if (escape_from && line.starts_with("From ")) out += '>';
    out += line;
    out += '\n';
  }
}

// The message text: header lines, an empty line, body lines, each ended by
// a line feed.
void AppendText(std::string& out, const InternetMessage& m, bool escape_from) {
  AppendLines(out, m.HeaderLines, escape_from);
  AppendLines(out, m.OverflowHeaderLines, escape_from);
  out += '\n';
  AppendLines(out, m.BodyLines, escape_from);
}

// The modulo keeps the result at six digits, which fit the array with their terminator; 42 gives
// "000042".
std::string SixDigits(std::uint32_t n) {
  char text[8];
  std::snprintf(text, sizeof text, "%06u", n % 1'000'000u);
  return text;
}

}  // namespace

SoupReplyWriter::SoupReplyWriter(std::filesystem::path soup_dir, SoupReplyWriterOptions options)
    : dir_(std::move(soup_dir)),
      hundredths_(std::move(options.hundredths)),
      message_ids_(options.message_ids != nullptr ? options.message_ids : &ProcessMessageIds()) {
  // Calling an empty std::function throws, so the default is filled in before FileFor can use it.
  if (!hundredths_) hundredths_ = SystemHundredths;
  files_.reserve(8);
}

SoupReplyWriter::~SoupReplyWriter() {
  // After a successful Finish the files belong to the packet and must stay; without files there is
  // nothing to remove.
  if (finished_ || files_.empty()) return;
  // Not finished: the messages stay outgoing, so their files must go, under
  // whichever name they have.
  for (ReplyFile& reply : files_) {
    (void)reply.file.Close();
    (void)RemoveFile(TempPathFor(reply.path));
    // The final name is removed only if this writer renamed its file to it; otherwise a file found
    // there is someone else's.
    if (reply.in_place) (void)RemoveFile(reply.path);
  }
  SyncDirectory(dir_);
}

// On day 29 at 23:59:59.99 the seconds are 9 * 86400 + 86399 = 863999, with hundredths 86399999,
// so the result is 399999. Numbers repeat after 10000 seconds, which is why FileFor still has to
// look for a free name.
std::uint32_t SoupReplyWriter::PrefixNumber(const DateTimeParts& now, int hundredths) {
  const std::uint64_t seconds = static_cast<std::uint64_t>(now.day % 10) * 86'400 +
                                static_cast<std::uint64_t>(now.hour) * 3'600 +
                                static_cast<std::uint64_t>(now.minute) * 60 +
                                static_cast<std::uint64_t>(now.second);
  return static_cast<std::uint32_t>((seconds * 100 + static_cast<std::uint64_t>(hundredths)) %
                                    1'000'000);
}

InternetMessage SoupReplyWriter::BuildMessage(const BbsEntry& bbs, const MessageEntry& entry,
                                              const TextLines& lines, bool mail_kind,
                                              MessageIdGenerator& message_ids) {
  InternetMessage m;
  const std::string_view to = Trim(entry.ToName.View());
  // "All" addresses nobody in particular, so the recipient is left empty. The comparison is exact
  // after trimming.
  m.To = to == "All" ? std::string_view() : to;
  m.SenderName = entry.FromName.View();
  m.SenderAddress = bbs.UserName.View();
  m.Subject = entry.Subject.View();
  m.MessageId = message_ids.Generate(bbs.UserName.View());
  if (entry.Date != 0) {
    m.Date = FromPackedDate(entry.Date);
  } else {  // never dated: it goes out now
    const DateTimeParts now = CurrentClock().Now();
    m.Date = DateTime{now.year, now.month, now.day, now.hour, now.minute, now.second};
  }
  m.Organization = bbs.ControlInfo.View();
  // The conference's group is only a default, so it is set before ConvertReplyText, where a typed
  // Newsgroups line can take its place.
  if (!mail_kind) {
    const std::string group = bbs.conferences.Name(entry.ConferenceNumber);
    if (!group.empty()) m.Newsgroups.push_back(group);
  }
  ConvertReplyText(lines, mail_kind, m);
  // The tagline typed in the editor goes out after the text.
  if (!entry.ReplyAddress.empty()) m.BodyLines.push_back(entry.ReplyAddress.Str());
  LabelBody(m);
  GenerateHeader(m, mail_kind, PathValue(bbs.UserName.View()));
  return m;
}

// Returns a pointer into files_. A later call may grow the vector and move its elements, so the
// pointer is good only until the next call.
Result<SoupReplyWriter::ReplyFile*> SoupReplyWriter::FileFor(const BbsEntry& bbs, bool mail_kind) {
  for (ReplyFile& reply : files_) {
    if (reply.bbs_number == bbs.BbsNumber && reply.mail_kind == mail_kind) return &reply;
  }
  if (files_.size() >= kMaxReplyFiles) {
    // The text can promise that nothing was exported because Add keeps this status, which makes
    // Finish fail and leaves the files to the destructor.
    return Status::Invalid("More than " + std::to_string(kMaxReplyFiles) +
                           " SOUP reply files in one export. Nothing was exported to " +
                           dir_.string() + "; the messages are still waiting to be sent.");
  }
  std::error_code ec;
  // The error is not examined here: if the directory could not be made, opening the file below
  // fails and reports it.
  std::filesystem::create_directories(dir_, ec);

  std::uint32_t number = PrefixNumber(CurrentClock().Now(), hundredths_());
  // Tries each of the million numbers once, going from 999999 on to 0.
  for (std::uint32_t tries = 0;; ++tries, number = (number + 1) % 1'000'000) {
    if (tries == 1'000'000) return Status::Io("No free SOUP reply file name in " + dir_.string());
    std::string prefix = "R";
    prefix += SixDigits(number);
    const std::string name = prefix + ".MSG";
    bool taken = false;
    // This writer's own files still have temporary names, so the directory search for the final
    // name would not find them.
    for (const ReplyFile& reply : files_) taken = taken || EqualsNoCase(reply.prefix, prefix);
    if (taken || !FindNoCase(dir_, name).empty()) continue;
    // Written under a temporary name until Finish: one a crash leaves is
    // removed at the next start.
    const std::filesystem::path temp = TempPathFor(dir_ / name);
    // O_EXCL makes the call fail if the name exists, even when another process created it after
    // the search above. The existence test then tells that case, which moves on to the next
    // number, from a real error.
    Result<File> created = File::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!created.ok()) {
      if (std::filesystem::exists(temp, ec)) continue;  // made meanwhile
      return Status::Io(created.status().message());
    }
    ReplyFile reply;
    reply.bbs_number = bbs.BbsNumber;
    reply.mail_kind = mail_kind;
    // The form is fixed when the file is created, so one file never mixes forms and its REPLIES
    // line matches its contents.
    reply.binary = bbs.BinaryReplies;
    reply.prefix = prefix;
    reply.path = dir_ / name;
    reply.file = std::move(created.value());
    files_.push_back(std::move(reply));
    return &files_.back();
  }
}

Status SoupReplyWriter::Flush(ReplyFile& reply) {
  if (reply.buffer.empty()) return Status::Ok();
  Status s = reply.file.WriteAll(reply.buffer.data(), reply.buffer.size());
  // Cleared even when the write failed: the callers store the failure in refused_, so the text is
  // not tried again.
  reply.buffer.clear();
  return s;
}

Status SoupReplyWriter::Add(BbsEntry& bbs, const MessageEntry& entry, const TextLines& lines) {
  if (!refused_.ok()) return refused_;
  if (finished_) return Status::Invalid("The SOUP reply packet has already been finished.");
  const ConferenceEntry* conference = bbs.conferences.Find(entry.ConferenceNumber);
  // A conference the site does not know counts as news.
  const bool mail_kind = conference != nullptr && conference->MailArea;
  Result<ReplyFile*> found = FileFor(bbs, mail_kind);
  if (!found.ok()) {
    refused_ = found.status();
    return refused_;
  }
  ReplyFile& reply = *found.value();
  const InternetMessage m = BuildMessage(bbs, entry, lines, mail_kind, *message_ids_);

  std::string& out = reply.buffer;
  if (reply.binary) {
    // The length is known only once the text is appended, so four bytes are reserved and filled in
    // afterwards. The buffer may already hold earlier messages, hence the offset. A text of 600000
    // bytes, hex 000927C0, gives the bytes 00 09 27 C0.
    const std::size_t head = out.size();
    out.append(4, '\0');
    AppendText(out, m, /*escape_from=*/false);
    const auto n = static_cast<std::uint32_t>(out.size() - head - 4);
    out[head] = static_cast<char>(n >> 24);
    out[head + 1] = static_cast<char>(n >> 16);
    out[head + 2] = static_cast<char>(n >> 8);
    out[head + 3] = static_cast<char>(n);
  } else if (!mail_kind) {
    // The batch line states the size in decimal, with no fixed width to reserve, so the text is
    // built apart first.
    std::string text;
    AppendText(text, m, false);
    out += "#! rnews " + std::to_string(text.size()) + "\n";
    out += text;
  } else {
    out += SeparatorLine(m);
    AppendText(out, m, /*escape_from=*/true);
  }
  // Checked only between messages, so a single message may make the buffer much larger than the
  // window.
  if (out.size() >= kPacketWindowSize) {
    if (Status written = Flush(reply); !written.ok()) refused_ = written;
  }
  return refused_;
}

Result<SoupReplyPacket> SoupReplyWriter::Prepare() {
  if (!refused_.ok()) return refused_;
  if (finished_) return Status::Invalid("The SOUP reply packet has already been finished.");
  SoupReplyPacket packet;
  packet.replies = FindNoCase(dir_, kRepliesFile);
  if (packet.replies.empty()) packet.replies = dir_ / kRepliesFile;
  if (files_.empty()) return packet;
  // Finish calls Prepare again after a caller has done so. The files are closed by then, so this
  // part runs once, while REPLIES is read afresh each time.
  if (!prepared_) {
    for (ReplyFile& reply : files_) {
      Status s = Flush(reply);
      if (s.ok()) s = reply.file.Sync();
      // The file is closed even after an earlier failure, and the first error is the one kept.
      if (Status closed = reply.file.Close(); s.ok()) s = closed;
      if (!s.ok()) {
        refused_ = s;
        return s;
      }
    }
    if (Status s = SyncDir(dir_); !s.ok()) {
      refused_ = s;
      return s;
    }
    prepared_ = true;
  }
  // REPLIES as it is, and a line for each reply file.
  if (auto old = ReadFileBytes(packet.replies); old.ok()) {
    packet.contents = std::move(old.value());
  } else if (old.status().code() != StatusCode::kNotFound) {
    return old.status();
  }
  std::string text;
  for (const ReplyFile& reply : files_) {
    text += reply.prefix;
    text += '\t';
    text += reply.mail_kind ? "mail" : "news";
    text += '\t';
    if (reply.binary) {
      text += reply.mail_kind ? "bn" : "Bn";
    } else {
      text += reply.mail_kind ? "mn" : "un";
    }
    text += '\n';
    packet.files.push_back(reply.path);
  }
  packet.contents.insert(packet.contents.end(), text.begin(), text.end());
  return packet;
}

Status SoupReplyWriter::Finish() {
  if (!refused_.ok()) return refused_;
  if (finished_) return Status::Ok();
  if (!files_.empty()) {
    Result<SoupReplyPacket> packet = Prepare();
    if (!packet.ok()) return packet.status();
    // The reply files first, so that REPLIES never names a file not there.
    for (ReplyFile& reply : files_) {
      // A Finish that failed partway can be called again; files already renamed are skipped, as
      // their temporary names are gone.
      if (reply.in_place) continue;
      if (Status s = RenameFile(TempPathFor(reply.path), reply.path); !s.ok()) return s;
      reply.in_place = true;
    }
    if (Status s = SyncDir(dir_); !s.ok()) return s;
    if (Status s = WriteFileBytes(packet->replies, packet->contents); !s.ok()) {
      // Failed after REPLIES took its new place (the directory's flush):
      // it names the reply files, which stay.
      auto now = ReadFileBytes(packet->replies);
      // The error is still returned, but finished_ keeps the destructor from deleting files that
      // REPLIES now lists. If the contents differ, the writer stays unfinished and its files are
      // removed.
      finished_ = now.ok() && now.value() == packet->contents;
      return s;
    }
  }
  finished_ = true;
  return Status::Ok();
}

SoupReplySinkFactory MakeSoupReplySinkFactory() {
  return [](const std::filesystem::path& soup_dir) -> std::unique_ptr<SoupReplySink> {
    // Default options: hundredths from the system clock, Message-IDs from the process-wide
    // generator.
    return std::make_unique<SoupReplyWriter>(soup_dir);
  };
}

}  // namespace qp
