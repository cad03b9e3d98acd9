// make_fuzz_seeds: writes the seed corpora of the fuzz targets with the
// program's own writers (the packet maker, the SOUP reply writer, the
// message base, the registry and the store), so that the seeds are files
// the program itself makes and the fuzzer starts from their shapes.
//
//   make_fuzz_seeds fuzz/corpus        # writes fuzz/corpus/<target>/seed-*
//
// Each seed is a few KB at most. The clock is fixed, so the same program
// writes the same seeds. Inputs that once found a fault sit beside the seeds
// under other names and are left alone.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internet/header_generator.h"
#include "internet/soup_import.h"
#include "internet/soup_reply_writer.h"
#include "msgbase/filters.h"
#include "msgbase/message_base.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "qwk/control_file.h"
#include "store/address_book.h"
#include "store/folders.h"
#include "store/font_record.h"
#include "store/taglines.h"
#include "tools/packet_maker.h"
#include "util/config_record.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using Members = std::vector<std::pair<std::string, std::string>>;

// The writers called below may ask for the time, so main installs this clock before the first seed
// function runs. It gives 1 March 2024, 12:34:56, on every call.
class FixedClock final : public qp::Clock {
 public:
  qp::DateTimeParts Now() const override {
    return {.year = 2024, .month = 3, .day = 1, .hour = 12, .minute = 34, .second = 56};
  }
};

// Ends the program with exit code 1 and the status message on stderr. It leaves through std::exit,
// so the cleanup at the end of main is not reached.
void Check(const qp::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", s.message().c_str());
    std::exit(1);
  }
}

// Both are set once in main, before the seed functions run: Seed writes below g_out, and Work
// makes its directories below g_work.
fs::path g_out;
fs::path g_work;

// Binary mode keeps CR LF pairs and 0 bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number is the seed's identity within its target: a second call with the same target and
// number overwrites the first file, as does a later run.
void Seed(const std::string& target, int n, const std::string& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << bytes;
}

// A fresh, empty work directory.
fs::path Work(const std::string& name) {
  const fs::path d = g_work / name;
  // The same name is used again within a run ("soup" twice, "qwk" once per plan). Without the
  // removal, files of the previous packet would be picked up by MembersOf and end up in the next
  // seed.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Every file of `dir` as members, sorted by name.
Members MembersOf(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory iteration has no specified order, so without the sort the same files could give
  // different seed bytes on another run or file system.
  std::sort(files.begin(), files.end());
  Members out;
  for (const auto& f : files) out.emplace_back(f.filename().string(), ReadAll(f));
  return out;
}

// Conference 1 is the news area and 2 the mail area. The conference passed to Outgoing therefore
// decides whether a message is exported as news or as mail.
qp::BbsEntry SoupSite(bool binary) {
  qp::BbsEntry site;
  site.BbsNumber = 1;
  site.Kind = qp::kKindSoup;
  site.BbsId = qp::kSoupBbsId;
  site.UserName = "user@example.org";
  site.ControlInfo = "QuillPost users";
  site.BinaryReplies = binary;
  site.conferences.Add(1, "comp.lang.c++", false, true, 4);
  site.conferences.Add(2, "Email", true, true, 4);
  return site;
}

qp::MessageEntry Outgoing(std::int32_t number, std::int32_t conference, std::string to,
                          std::string subject) {
  qp::MessageEntry e = qp::MakeEntry(number, conference, 1);
  e.ToName = to;
  e.FromName = "Ann Writer";
  e.Subject = subject;
  // A set date, not one from the clock; 29 February puts a leap day into the packed form.
  e.Date = qp::PackDate({.year = 2024, .month = 2, .day = 29, .hour = 8, .minute = 15});
  e.SetOutgoing(true);
  return e;
}

// Shared by the packet seeds and the reply text seeds. It mixes typed header lines, the blank line
// ending them, a tab, a control line starting with byte 1 and a signature mark. The line starting
// with "From " matters in mailbox files, where such a line can be taken for the start of a
// message.
const qp::TextLines kReplyText = {
    "Subject: Typed subject", "Cc: carl@example.org",    "",    "Hello,", "\tindented with a tab",
    "From the desk of Ann",   "\x01MSGID: 1:2/3 abcdef", "-- ", "Ann"};

void SoupSeeds() {
  // Reply packets as the export writes them, read back as incoming packets:
  // REPLIES has the shape of AREAS (prefix, name, encoding).
  int n = 0;
  for (bool binary : {false, true}) {
    const fs::path d = Work("soup");
    {
      qp::SoupReplyWriter writer(d, {.hundredths = [] { return 7; }});
      qp::BbsEntry site = SoupSite(binary);
      Check(writer.Add(site, Outgoing(1, 2, "bob@example.org", "Mail to Bob"), kReplyText));
      Check(writer.Add(site, Outgoing(2, 1, "All", "News for all"), kReplyText));
      Check(writer.Add(site, Outgoing(3, 2, "carl@example.org", "Second mail"),
                       {"Short.", "From me"}));
      if (!writer.Finish().ok()) std::abort();
    }
    // The rename waits until Finish has succeeded and the block above has destroyed the writer.
    // MembersOf then lists the file under the name an incoming packet has.
    fs::rename(d / qp::kRepliesFile, d / qp::kAreasFile);
    const std::string packet = qp::fuzz::JoinMembers(MembersOf(d));
    Seed("soup_packet", ++n, packet);
    for (const auto& [name, bytes] : MembersOf(d)) {
      // The counter is shared by both targets, so each one's numbers have gaps: with two message
      // files in the first packet, that packet is 1, its headers are 2 and 3, and the second
      // packet is 4. Header seeds stop at 7. The text up to the first LF is cut off, which removes
      // a separator line; without any LF, npos + 1 wraps to 0 and the whole file is kept.
      if (name != qp::kAreasFile && ++n < 8)
        Seed("internet_header", n, bytes.substr(bytes.find('\n') + 1));
    }
  }
  // A mailbox with its own separator token and a news batch under one AREAS.
  Seed("soup_packet", ++n,
       qp::fuzz::JoinMembers(
           {{"AREAS", "0000001\tcomp.misc\tu\n0000002\tEmail\tm\n0000003\tbin\tB\n"},
            {"0000001.MSG",
             "#! rnews 85\nNewsgroups: comp.misc,alt.test\nFrom: x@y.org (X Y)\nSubject: "
             "hi\nDate: 1 Jan 99 00:00 GMT\n\nbody\n"},
            {"0000002.MSG",
             "From tok Mon Jan  1 00:00:00 2024\nFrom: \"A\" <a@b.c>\nTo: d@e.f, g@h.i\n"
             "Date: Tue, 15 Nov 1994 08:12:31 -0500\n\nline\nFrom tok next\nSubject: two\n\nb\n"},
            {"0000003.MSG", std::string("\0\0\0\x11Subject: bin\n\nx\n", 21)}}));
  // Number 9 cannot collide with the loop above. The header repeats Date with different zones, has
  // a blank newsgroup between commas and folds its Subject onto a second line.
  Seed("internet_header", 9,
       "Date: Tue, 15 Nov 1994 08:12:31 -0500\r\nFrom: Ann <ann@example.org>\r\n"
       "Newsgroups: a.b,c.d, ,e\r\nTo: x@y, z@w (Z W)\r\nDate: 29 Feb 2000 23:59:59 +1300\r\n"
       "Date: Sun, 31 Dec 1899 0:0 EST\r\nSubject: =?utf-8?q?x?=\r\n\tfolded\r\n\r\nbody\r\n");
}

void ReplyTextSeeds() {
  const std::vector<std::pair<char, qp::TextLines>> seeds = {
      {1, kReplyText},
      {0, {"Newsgroups: comp.lang.c++,", "..comp.std.c++", "Subject: groups", "", "Text"}},
      {3,
       {"To: a@b.c, d@e.f", "..g@h.i", "Cc: j@k.l", "X-Mood: fine", "body line", "\x01REPLY: x"}},
      {2, {"No colon here", "Subject: not a header now", "\x01PID: QuillPost"}}};
  int n = 0;
  for (const auto& [flags, lines] : seeds) {
    // The target reads this byte as bits: 1 means mail and 2 means binary replies, so 3 is binary
    // mail and 0 is news in the other form. The parentheses matter, as braces would make a string
    // of two characters.
    std::string bytes(1, flags);
    for (const auto& l : lines) bytes += l + "\n";
    Seed("soup_reply_text", ++n, bytes);
  }
}

void QwkSeeds() {
  std::vector<qp::PacketPlan> plans;
  qp::PacketPlan small = qp::SyntheticPacket("SMALL", 2, 3, 2);
  small.door_id =
      "DOOR = Fuzz\r\nCONTROLNAME = QMAIL\r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n";
  plans.push_back(small);
  qp::PacketPlan unix_lower = qp::SyntheticPacket("unix", 1, 2, 1);
  unix_lower.lower_case_names = true;
  unix_lower.lf_only = true;
  // Without index files the import has to find the messages by walking through them.
  unix_lower.index = qp::IndexStyle::kNone;
  plans.push_back(unix_lower);
  qp::PacketPlan personal = qp::SyntheticPacket("PERS", 3, 3, 1);
  personal.index = qp::IndexStyle::kPersonalOnly;
  plans.push_back(personal);
  qp::PacketPlan names = qp::SyntheticPacket("NAMES", 1, 0, 0);
  // The recipient has 35 characters and a QWK header name field holds 25, so the full name does
  // not fit there. The longer subject stands in the message text.
  names.messages.push_back({.conference = 0,
                            .number = 9,
                            .to = "A VERY LONG RECIPIENT NAME OF 33 CH",
                            .from = "SOMEONE",
                            .subject = "Long names",
                            .lines = {"Subject: a subject longer than the header holds, in full"},
                            .name_lines = true});
  plans.push_back(names);
  int n = 0;
  for (const auto& plan : plans) {
    const fs::path d = Work("qwk");
    qp::WritePacketFiles(plan, d);
    Seed("qwk_packet", ++n, qp::fuzz::JoinMembers(MembersOf(d)));
  }
}

void RegistrySeedsAndBase() {
  // The registry as the QWK import and the SOUP import leave it.
  qp::BbsTable boards;
  qp::ControlData control;
  control.bbs_id = "MYBBS";
  control.control_info = "Sysop Name";
  control.user_name = "JOHN DOE";
  // The messages stored further down use exactly these conference numbers: 0, 1 and 7.
  control.conferences = {{0, "Main Board"}, {1, "Chat"}, {7, "Files"}};
  qp::BbsEntry qwk = qp::NewBoardFromControl(control);
  qwk.BbsNumber = 1;
  boards.Insert(std::move(qwk));
  qp::BbsEntry soup = SoupSite(false);
  // SoupSite numbers its board 1, which the QWK board already has here, so it is changed before
  // the insert.
  soup.BbsNumber = 2;
  boards.Insert(std::move(soup));
  const fs::path reg = Work("registry");
  if (!boards.Save(reg).ok()) std::abort();
  Seed("registry", 1, qp::fuzz::JoinMembers(MembersOf(reg)));
  const fs::path one = Work("registry1");
  qp::BbsTable single;
  single.Insert(qp::NewBoardFromControl(control))->BbsNumber = 1;
  if (!single.Save(one).ok()) std::abort();
  Seed("registry", 2, qp::fuzz::JoinMembers(MembersOf(one)));

  // A message base of a few messages, with that registry.
  const fs::path base_dir = Work("base");
  // Saved into the base's own directory so that MembersOf collects the registry files together
  // with the index and the text.
  if (!boards.Save(base_dir).ok()) std::abort();
  qp::MessageBase base(base_dir);
  base.Create();
  qp::MessageList list;
  const std::vector<std::pair<qp::MessageEntry, qp::TextLines>> messages = {
      {Outgoing(1, 0, "ALL", "Hello there"), {"Hello, world.", "", "Second paragraph."}},
      {Outgoing(2, 1, "JOHN DOE", "Re: Hello"), {"> Hello, world.", "Hello back."}},
      {Outgoing(3, 7, "ALL", "Files"), {}},
      {Outgoing(4, 0, "SYSOP", "\xC3\xA9t\xC3\xA9"), {"caf\xC3\xA9", std::string(255, 'x')}}};
  // The pair is copied, not referenced, because the entry is changed below while the list of
  // messages is const.
  for (auto [entry, lines] : messages) {
    entry.BbsNumber = 1;
    // Outgoing marks every entry as outgoing; this leaves the mark on message 2 alone.
    entry.SetOutgoing(entry.MessageNumber == 2);
    entry.SetArchived(entry.MessageNumber == 3);
    base.StoreMessage(list, entry, lines);
  }
  base.SaveIndex(list);
  // Kept in memory because the steps below change the files on disk; the last seed is built from
  // this earlier state.
  Members whole = MembersOf(base_dir);
  Seed("message_base", 1, qp::fuzz::JoinMembers(whole));
  // The same after a reply's text was replaced: a dead block in the text file.
  list.Edit(*list.At(1), [](qp::MessageEntry&) {});
  qp::MessageEntry replaced = *list.At(1);
  // Positions count from 0, so this is the second entry. The index is saved again afterwards so
  // that the file agrees with the list.
  base.ReplaceMessageText(list, *list.At(1), {"A new text."});
  base.SaveIndex(list);
  Seed("message_base", 2, qp::fuzz::JoinMembers(MembersOf(base_dir)));
  // An interrupted save: the index only under its temporary name.
  fs::rename(base_dir / qp::kIndexFile, base_dir / qp::kIndexTempFile);
  Seed("message_base", 3, qp::fuzz::JoinMembers(MembersOf(base_dir)));
  // The base without a registry.
  Members bare;
  // Taken from the copy made before the replacement, so the index and text are those of the first
  // seed.
  for (const auto& m : whole) {
    if (m.first == qp::kIndexFile || m.first == qp::kTextFile) bare.push_back(m);
  }
  Seed("message_base", 4, qp::fuzz::JoinMembers(bare));
}

void StoreSeeds() {
  const fs::path d = Work("store");
  if (!qp::SaveConfig(d, qp::ConfigRecord::Defaults()).ok()) std::abort();
  Seed("config", 1, ReadAll(d / qp::kConfigFile));
  qp::ConfigRecord c = qp::ConfigRecord::Defaults();
  c.EmailAddress = "user@example.org";
  c.EditorProgram = "vi %F";
  // The keys count from 0, so index 1 is F2.
  c.FunctionKeys[1] = "Hello from F2";
  c.AutoReplyBbs = 2;
  c.AutoReplyConference = 1;
  if (!qp::SaveConfig(d, c).ok()) std::abort();
  Seed("config", 2, ReadAll(d / qp::kConfigFile));

  qp::FolderTable folders;
  (void)folders.Add(d, "Recipes");
  (void)folders.Add(d, "Keep forever");
  (void)folders.Add(d, "\xC3\x84rger");
  // No save call comes before this read: Add is given the directory and writes the file itself.
  Seed("folders", 1, ReadAll(d / qp::kFoldersFile));

  qp::AddressBook book;
  // Upper and lower case are mixed on purpose of order: by bytes "Zoe" comes before "adam",
  // without regard to case "adam" comes first.
  for (const auto& [name, addr] : std::vector<std::pair<std::string, std::string>>{
           {"Ann", "ann@example.org"}, {"Zoe", "ZOE SMITH"}, {"adam", "adam@example.org"}}) {
    qp::AddressEntry e;
    e.Name = name;
    e.Address = addr;
    e.BbsNumber = 1;
    e.ConferenceNumber = 2;
    book.Insert(e);
  }
  if (!book.Save(d).ok()) std::abort();
  Seed("address_book", 1, ReadAll(d / qp::kAddressBookFile));

  qp::FontStore fonts;
  if (!fonts.Save(d).ok()) std::abort();
  Seed("fonts", 1, ReadAll(d / qp::kFontsFile));
  fonts.record().Reading.SetFont("DejaVu Sans Mono", 11);
  fonts.record().Printing.SetFont("Courier", 10);
  if (!fonts.Save(d).ok()) std::abort();
  Seed("fonts", 2, ReadAll(d / qp::kFontsFile));

  Check(qp::WriteTaglines(d / qp::kTaglinesFile,
                          {"A clean desk is a sign of a cluttered drawer.", "",
                           "Caf\xC3\xA9 au lait \xE2\x82\xAC", std::string(64, 'T')}));
  Seed("taglines", 1, ReadAll(d / qp::kTaglinesFile));
  // Plain text with mixed line ends, unlike the record file in the first seed.
  Seed("taglines", 2, "One saying\r\nTwo sayings\nthree\n");

  qp::FilterLists filters;
  filters.Add(qp::FilterKind::kSender, "SPAMMER");
  filters.Add(qp::FilterKind::kRecipient, "nobody");
  filters.Add(qp::FilterKind::kSubject, "make money");
  filters.Add(qp::FilterKind::kText, "buy now");
  Seed("filters", 1, filters.SaveText());
  // Differs from the saved form in letter case, spacing and the separator, and ends with a line
  // whose keyword is not a filter kind.
  Seed("filters", 2, "FROM  spammer \nsubject\tfree\nText x\nbogus line\n");

  Seed("archivers", 1, std::string(qp::BuiltInArchiverText()));
  // The backslashes are doubled, so the file holds the escapes as typed characters, not the bytes
  // 3 and 4.
  Seed("archivers", 2, "ZIP\n0\nPK\\x03\\x04\nunzip -o %A -d %F\nzip -j %A %F\nEND\n");

  Seed("header_template", 1, "On %D% at %X%, %FROM% wrote to %TO%:\r\n");
  // Covers a doubled percent sign and a lone one at the very end, with no closing sign after it.
  Seed("header_template", 2, "In %CONFERENCE%, %F% said about \"%S%\"\n100%% sure\n%");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  // Static, so the pointer handed over on the next line stays valid after main returns.
  static FixedClock clock;
  qp::SetClockForTesting(&clock);
  g_out = argv[1];
  // The process id keeps the work directories of two simultaneous runs apart.
  g_work = fs::temp_directory_path() / ("qp-fuzz-seeds-" + std::to_string(::getpid()));
  fs::create_directories(g_work);
  SoupSeeds();
  ReplyTextSeeds();
  QwkSeeds();
  RegistrySeedsAndBase();
  StoreSeeds();
  fs::remove_all(g_work);
  return 0;
}
