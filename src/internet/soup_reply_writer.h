// SoupReplyWriter: writes the outgoing messages of SOUP sites as a SOUP
// reply packet in the SOUP directory, for the export (SoupReplySink).
//
// One reply file per site and kind (mail, news) and export, named
// "R" + six digits + ".MSG", holding its messages in one of three forms:
//
//   binary (BinaryReplies set)  { uint32 length, most significant byte
//                                 first; text }              REPLIES "bn" / "Bn"
//   news batch (news)           { "#! rnews " length LF; text } REPLIES "un"
//   mailbox (mail)              { "From " sender " " date LF; text,
//                                 its lines starting "From " written as
//                                 ">From " }                 REPLIES "mn"
//
// where text is the header lines, an empty line and the body lines, each
// followed by a line feed. Finish appends one line per reply file to
// REPLIES (prefix TAB "mail"|"news" TAB encoding LF), so several exports
// accumulate until the transfer software takes the packet away.
//
// Reply files are created new: a name already present in the directory (an
// export not yet taken away) is never overwritten; the next free number is
// used. Each is written as "<name>.~new" and flushed (Prepare), renamed to
// its name, and then REPLIES is replaced through a flushed temporary file
// (Finish), so REPLIES never names a reply file a power cut could lose. A
// writer destroyed without a successful Finish removes the reply files it
// created, as their messages stay outgoing. A write the disk refuses is a
// status naming the file and the system's reason; the writer then refuses
// everything after it.
//
//   qp::SoupReplyWriter writer(soup_dir);
//   for (...) if (qp::Status s = writer.Add(site, entry, lines); !s.ok()) return s;
//   qp::Status done = writer.Finish();
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internet/header_generator.h"
#include "internet/internet_message.h"
#include "msgbase/soup_reply_sink.h"
#include "util/file.h"

namespace qp {

inline constexpr std::size_t kMaxReplyFiles = 500;
inline constexpr char kRepliesFile[] = "REPLIES";

struct SoupReplyWriterOptions {
  // The hundredths of the current second for the reply file names (the
  // seconds come from CurrentClock()); the system clock's when empty.
  std::function<int()> hundredths;
  // Where Message-IDs come from; the process-wide generator when null.
  MessageIdGenerator* message_ids = nullptr;
};

class SoupReplyWriter final : public SoupReplySink {
 public:
  explicit SoupReplyWriter(std::filesystem::path soup_dir, SoupReplyWriterOptions options = {});
  ~SoupReplyWriter() override;
  SoupReplyWriter(const SoupReplyWriter&) = delete;
  SoupReplyWriter& operator=(const SoupReplyWriter&) = delete;

  Status Add(BbsEntry& bbs, const MessageEntry& entry, const TextLines& lines) override;
  Result<SoupReplyPacket> Prepare() override;
  Status Finish() override;

  // The InternetMessage Add writes for this message (header generated).
  static InternetMessage BuildMessage(const BbsEntry& bbs, const MessageEntry& entry,
                                      const TextLines& lines, bool mail_kind,
                                      MessageIdGenerator& message_ids);

  // The prefix digits for a moment: the last six digits of
  // ((day mod 10) * 86400 + hour * 3600 + minute * 60 + second) * 100 + hundredths.
  static std::uint32_t PrefixNumber(const DateTimeParts& now, int hundredths);

 private:
  struct ReplyFile {
    std::int32_t bbs_number = 0;
    bool mail_kind = false;
    bool binary = false;
    std::string prefix;
    std::filesystem::path path;
    File file;
    std::string buffer;     // written out when it passes the window's size
    bool in_place = false;  // renamed from its temporary name
  };

  Result<ReplyFile*> FileFor(const BbsEntry& bbs, bool mail_kind);
  Status Flush(ReplyFile& reply);

  const std::filesystem::path dir_;
  std::function<int()> hundredths_;
  MessageIdGenerator* message_ids_;
  std::vector<ReplyFile> files_;  // in creation order
  Status refused_;                // sticky: once refused, nothing more is written
  bool prepared_ = false;         // the reply files written, flushed and closed
  bool finished_ = false;
};

// The factory the export uses: a SoupReplyWriter per export run.
SoupReplySinkFactory MakeSoupReplySinkFactory();

}  // namespace qp
