/*
 * Turns a PacketPlan held in memory into a zipped QWK packet. The plan builders at the end only
 * fill in data; MakeQwkPacket then has WritePacketFiles lay the files out in a temporary directory
 * and runs zip over them. ControlText and MessageBlocks produce the bytes, and the index records
 * are derived from the size of the message file as it grows, so each record must be made before
 * its message is appended.
 */
#include "tools/packet_maker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "qwk/qwk_format.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

// Copies at most `width` bytes and leaves the rest of the field alone, so the block must already
// be filled with blanks. A longer text is cut at a byte, even inside a UTF-8 character.
void PutField(std::uint8_t* block, std::size_t at, std::size_t width, std::string_view text) {
  std::memcpy(block + at, text.data(), std::min(width, text.size()));
}

// Each file name in the packet goes through here, so the plan's lower-case switch covers all of
// them, extensions included.
std::string Name(const PacketPlan& plan, std::string name) {
  if (plan.lower_case_names) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

void WriteText(const std::filesystem::path& p, const std::string& text) {
  WriteFileOrDie(p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Pads to at least three digits for the index file names: 7 gives "007", while 1234 keeps all
// four.
std::string ThreeDigits(std::int32_t n) {
  std::string s = IntToText(n);
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

// Builds one message as a header block followed by its text blocks. The text is joined first,
// because the header has to state how many blocks it fills.
std::vector<std::uint8_t> MessageBlocks(const MadeMessage& m) {
  std::vector<std::uint8_t> text;
  std::vector<std::string> name_lines;
  // These lines carry the full names inside the text, where the width of the header fields does
  // not cut them; the empty third line sets them apart from the message.
  if (m.name_lines) name_lines = {"To: " + m.to, "From: " + m.from, ""};
  // as_const gives both pointers the same type, which the braced list needs: `m` is const and
  // name_lines is not.
  for (const std::vector<std::string>* part : {&std::as_const(name_lines), &m.lines}) {
    for (const std::string& line : *part) {
      text.insert(text.end(), line.begin(), line.end());
      text.push_back(kQwkLineEnd);
    }
  }
  // Rounds up to whole blocks, with one block even for an empty text. With QWK's 128-byte blocks,
  // 129 bytes of text take 2 blocks, and the header's count is then 3.
  const std::size_t text_blocks =
      std::max<std::size_t>(1, (text.size() + kQwkBlockSize - 1) / kQwkBlockSize);
  // Filling with blanks pads both the header fields that PutField leaves short and the tail of the
  // last text block.
  std::vector<std::uint8_t> out((text_blocks + 1) * kQwkBlockSize, ' ');
  std::uint8_t* h = out.data();
  h[qwk_offset::kStatus] = static_cast<std::uint8_t>(m.status);
  PutField(h, qwk_offset::kNumber, 7, IntToText(m.number));
  PutField(h, qwk_offset::kDate, 8, m.date);
  PutField(h, qwk_offset::kTime, 5, m.time);
  PutField(h, qwk_offset::kTo, kQwkFieldWidth, m.to);
  PutField(h, qwk_offset::kFrom, kQwkFieldWidth, m.from);
  PutField(h, qwk_offset::kSubject, kQwkFieldWidth, m.subject);
  // A non-zero override changes only the number written in the header. The blocks returned stay as
  // they are, so the two can be made to disagree.
  const std::int32_t count = m.block_count_override != 0
                                 ? m.block_count_override
                                 : static_cast<std::int32_t>(text_blocks + 1);
  PutField(h, qwk_offset::kBlocks, 6, IntToText(count));
  h[qwk_offset::kActive] = kQwkActive;
  // The conference number is stored low byte first: 300 becomes 0x2C, then 0x01.
  h[qwk_offset::kConference] = static_cast<std::uint8_t>(m.conference & 0xFF);
  h[qwk_offset::kConference + 1] = static_cast<std::uint8_t>((m.conference >> 8) & 0xFF);
  std::copy(text.begin(), text.end(), out.begin() + kQwkBlockSize);
  return out;
}

// Readers find the fields of CONTROL.DAT by line position, so the order matters and even an empty
// field needs its line.
std::string ControlText(const PacketPlan& plan) {
  const std::string eol = plan.lf_only ? "\n" : "\r\n";
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line(plan.board_name);
  line("Anytown, ST");
  line("555-555-0100");
  line(plan.sysop + ", Sysop");
  line("0," + plan.bbs_id);
  line("01-15-2024,10:30:00");
  line(plan.user_name);
  line("");
  line("0");
  line(IntToText(static_cast<long long>(plan.messages.size())));
  // The format wants the number of conferences less one: four conferences give 3. The cast comes
  // before the subtraction, so an empty list gives -1 instead of wrapping around.
  line(IntToText(static_cast<long long>(plan.conferences.size()) - 1));
  for (const auto& [number, name] : plan.conferences) {
    line(IntToText(number));
    line(name);
  }
  line("WELCOME");
  line("NEWS");
  return t;
}

// Writes the packet's files into `dir`, which must exist, and returns the paths actually written,
// so the caller can name exactly those to zip.
std::vector<std::filesystem::path> WritePacketFiles(const PacketPlan& plan,
                                                    const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  const auto control = dir / Name(plan, "CONTROL.DAT");
  WriteText(control, ControlText(plan));
  files.push_back(control);

  // MESSAGES.DAT: the packet's own header block, then every message.
  std::vector<std::uint8_t> messages(kQwkBlockSize, ' ');
  // The copy below has no bound of its own, so this text must stay shorter than one block.
  const std::string producer = "Produced by QuillPost's packet maker";
  std::copy(producer.begin(), producer.end(), messages.begin());
  // Keyed by the full conference number and filled from the messages, so a conference without mail
  // gets no index file.
  std::map<std::int32_t, std::vector<std::uint8_t>> indexes;
  std::vector<std::uint8_t> personal;
  for (const MadeMessage& m : plan.messages) {
    // Block numbers count from 1 and the packet's own header is block 1, so the first message
    // starts at 2. If it takes three blocks, the next one starts at 5.
    const auto block = static_cast<std::uint32_t>(messages.size() / kQwkBlockSize + 1);
    std::uint8_t record[kIndexRecordSize] = {};
    IntegerToMbf(block, std::span<std::uint8_t, 4>(record, 4));
    // The record has room for the low byte only: conference 300 is stored as 44, while its index
    // file is still named after 300.
    record[4] = static_cast<std::uint8_t>(m.conference & 0xFF);
    auto& index = indexes[m.conference];
    index.insert(index.end(), record, record + kIndexRecordSize);
    // In the personal-only style every message is listed here, whoever it is addressed to;
    // otherwise only those to the user. The comparison uses the full name, not the one cut to the
    // header field.
    if (plan.index == IndexStyle::kPersonalOnly || EqualsNoCase(m.to, plan.user_name)) {
      personal.insert(personal.end(), record, record + kIndexRecordSize);
    }
    const auto blocks = MessageBlocks(m);
    messages.insert(messages.end(), blocks.begin(), blocks.end());
  }
  const auto messages_path = dir / Name(plan, "MESSAGES.DAT");
  WriteFileOrDie(messages_path, messages);
  files.push_back(messages_path);

  if (plan.index == IndexStyle::kPerConference) {
    for (const auto& [conference, records] : indexes) {
      const auto p = dir / Name(plan, ThreeDigits(conference) + ".NDX");
      WriteFileOrDie(p, records);
      files.push_back(p);
    }
  }
  // With no matching message the file is left out rather than written empty.
  if (plan.index != IndexStyle::kNone && !personal.empty()) {
    const auto p = dir / Name(plan, "PERSONAL.NDX");
    WriteFileOrDie(p, personal);
    files.push_back(p);
  }
  if (!plan.door_id.empty()) {
    const auto p = dir / Name(plan, "DOOR.ID");
    WriteText(p, plan.door_id);
    files.push_back(p);
  }
  return files;
}

// Builds the parts beside the packet, zips them and removes them again. The directory that will
// hold the packet must already exist, since create_directory makes only the last level.
Status MakeQwkPacket(const PacketPlan& plan, const std::filesystem::path& packet_in,
                     SessionRunner& runner) {
  // An absolute path keeps the parts directory and zip's arguments independent of the working
  // directory, and its leading "/" keeps zip from reading a name such as "-x.qwk" as an option.
  const std::filesystem::path packet = std::filesystem::absolute(packet_in);
  std::filesystem::path dir = packet;
  // The process id keeps two processes that make the same packet out of each other's parts:
  // DEMO.QWK gets DEMO.QWK.parts.4242 in process 4242.
  dir += ".parts." + IntToText(::getpid());
  std::error_code ec;
  // Clears what an earlier process with the same id may have left; create_directory answers false
  // for a directory that already exists.
  std::filesystem::remove_all(dir, ec);
  if (!std::filesystem::create_directory(dir, ec)) {
    return Status::Io("Cannot create " + dir.string() + ": " + ec.message());
  }
  // zip adds to an archive it finds, so entries of an old packet would stay in the new one. From
  // here on the old packet is gone, even if zip fails.
  std::filesystem::remove(packet, ec);
  // -j stores the files without their directories, so the parts path does not show up in the
  // packet; -X leaves out extra file attributes and -q silences the progress lines.
  CommandWords zip{"zip", {"-q", "-j", "-X", packet.string()}};
  for (const auto& f : WritePacketFiles(plan, dir)) zip.args.push_back(f.string());
  auto r = RunProgram(runner, "Compress", zip, dir, nullptr);
  // Comes before the result is looked at, so the parts go away on failure too. An error here is
  // ignored and does not change the outcome.
  std::filesystem::remove_all(dir, ec);
  if (!r.ok()) return r.status();
  if (r.value() != 0) return Status::Io("zip ended with code " + IntToText(r.value()));
  return Status::Ok();
}

// Everything follows from the message's index, with no random source, so equal arguments give an
// equal plan.
PacketPlan SyntheticPacket(std::string bbs_id, int conferences, int messages, int lines) {
  PacketPlan plan;
  plan.bbs_id = std::move(bbs_id);
  plan.conferences.clear();
  for (int c = 0; c < conferences; ++c) {
    plan.conferences.emplace_back(c, "Conference number " + IntToText(c));
  }
  plan.messages.reserve(static_cast<std::size_t>(messages));
  for (int i = 0; i < messages; ++i) {
    MadeMessage m;
    // Deals the messages out in turn: with three conferences they go to 0, 1, 2, 0 and so on. The
    // test avoids a division by zero when there are none.
    m.conference = conferences > 0 ? i % conferences : 0;
    m.number = i + 1;
    // Messages 1, 8, 15 and so on go to the user, which gives the personal index something to
    // hold.
    m.to = i % 7 == 0 ? plan.user_name : "ALL";
    m.from = "Writer " + IntToText(i % 97);
    // 97 and 251 share no factor, so a pair of writer and topic comes back only after 24347
    // messages.
    m.subject = "Topic " + IntToText(i % 251);
    // Lengths cycle through five values: with `lines` at 6, messages have 6 to 10 lines.
    const int n = lines + i % 5;
    for (int l = 0; l < n; ++l) {
      m.lines.push_back("Line " + IntToText(l) + " of message " + IntToText(i + 1) +
                        ": the quick brown fox jumps over the lazy dog.");
    }
    plan.messages.push_back(std::move(m));
  }
  return plan;
}

PacketPlan DemoPacket(std::string bbs_id) {
  PacketPlan plan;
  plan.bbs_id = std::move(bbs_id);
  plan.board_name = "The Quill & Ink BBS";
  plan.sysop = "Margaret Hale";
  // Each conference number passed to add() below needs an entry here, because ControlText
  // announces only these.
  plan.conferences = {
      {0, "Main Board"}, {1, "Programming"}, {2, "Retro Computing"}, {3, "Buy & Sell"}};
  std::int32_t number = 100;
  auto add = [&](std::int32_t conference, std::string date, std::string time, std::string from,
                 std::string to, std::string subject, std::vector<std::string> lines) {
    MadeMessage m;
    m.conference = conference;
    // Numbers run on through all the conferences, starting at 101.
    m.number = ++number;
    m.date = std::move(date);
    m.time = std::move(time);
    m.from = std::move(from);
    m.to = std::move(to);
    m.subject = std::move(subject);
    m.lines = std::move(lines);
    plan.messages.push_back(std::move(m));
  };
  // Box drawing in code page 437: corners C9 BB C8 BC, lines CD BA.
  const std::string top = "\xC9" + std::string(44, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(44, '\xCD') + "\xBC";
  auto boxed = [](std::string text) {
    // Pads or cuts to the 44 columns of the top and bottom lines, so the right edge stays
    // straight; a longer text loses its end.
    text.resize(44, ' ');
    return "\xBA" + text + "\xBA";
  };
  add(0, "12-14-26", "08:02", "MARGARET HALE", "ALL", "Winter bulletin",
      {top, boxed("   THE QUILL & INK BBS - WINTER BULLETIN"), boxed(""),
       boxed("   Node 2 is back on line after the storm."),
       boxed("   Mail runs at 02:00 and 14:00."), bottom, "",
       "Happy reading, and keep the conferences friendly.", "", "Margaret (sysop)"});
  // Replies repeat the subject after "Re: " and quote the text they answer behind its writer's
  // initials, "MH>" for MARGARET HALE. Change a quoted line in both messages.
  add(0, "12-14-26", "19:40", "TOM BAXTER", "MARGARET HALE", "Re: Winter bulletin",
      {" MH> Node 2 is back on line after the storm.", "", "Thanks Margaret! I called in on node 2",
       "last night and it was as fast as ever.", "", "Tom"});
  add(0, "12-15-26", "07:15", "ANNA KOWALSKI", "JOHN DOE", "Meeting on Saturday",
      {"Hi John,", "", "Are you still coming to the user group meeting on Saturday?",
       "We start at ten in the library's back room. Bring your laptop if you",
       "want to try the new door games.", "", "Anna"});
  // The mail is listed by conference, so numbers do not follow dates: this is message 104, yet it
  // is dated two days before 103.
  add(1, "12-13-26", "21:05", "DAVID OKAFOR", "ALL", "Fixed-width records",
      {"Has anyone got a neat way to read fixed-width records in C++?",
       "I keep writing the same substr() calls for every field and it is", "getting out of hand.",
       "", "David"});
  add(1, "12-14-26", "09:30", "LIN WEI", "DAVID OKAFOR", "Re: Fixed-width records",
      {" DO> Has anyone got a neat way to read fixed-width records in C++?", "",
       "Describe the layout once as a table of {offset, width} and write one",
       "loop that reads a record through it. Then a new field is one line in",
       "the table, not another substr() call.", "", "Lin"});
  add(1, "12-14-26", "22:12", "DAVID OKAFOR", "LIN WEI", "Re: Fixed-width records",
      {" LW> Describe the layout once as a table of {offset, width}", "",
       "That worked nicely, thank you. The reader is half the size now.", "", "David"});
  add(1, "12-15-26", "12:00", "SAM RIVERA", "ALL", "Testing a serial driver",
      {"How do you folks test code that talks to a modem? I have a fake port",
       "that replays a recorded session, but it feels fragile.", "", "Sam"});
  add(2, "12-12-26", "18:45", "PETER NAGY", "ALL", "A boxed 8-bit machine",
      {"Picked up a boxed 8-bit home computer at a flea market today, with the",
       "manuals and a tape recorder. The keyboard needs cleaning but it boots!", "",
       "Anyone know where to find a replacement power switch?", "", "Peter"});
  add(2, "12-13-26", "08:20", "RUTH ADLER", "PETER NAGY", "Re: A boxed 8-bit machine",
      {" PN> Anyone know where to find a replacement power switch?", "",
       "The electronics shop on Mill Street still keeps them in a drawer.",
       "Ask for the old stock; they will know.", "", "Ruth"});
  add(2, "12-15-26", "20:31", "TOM BAXTER", "ALL", "Recapping a monitor",
      {"This weekend I recapped my old amber monitor. Took three hours and",
       "a lot of patience, but the picture no longer wobbles.", "",
       "Tip: take a photo of every capacitor before you pull it.", "", "Tom"});
  add(3, "12-11-26", "16:00", "GRACE LIU", "ALL", "For sale: 2400 modem",
      {"External 2400 baud modem with its power supply and cable.",
       "Works fine, selling because I finally moved up to 14.4k.", "",
       "Make me an offer by netmail. Grace"});
  add(3, "12-12-26", "10:10", "SAM RIVERA", "GRACE LIU", "Re: For sale: 2400 modem",
      {" GL> External 2400 baud modem with its power supply and cable.", "",
       "I would take it for my test bench. Still available?", "", "Sam"});
  return plan;
}

// A small board whose messages strain the header fields and the character sets: names too long for
// their field, UTF-8 text and code page 437 side by side.
PacketPlan TodaysBoardPacket(std::string bbs_id) {
  PacketPlan plan;
  plan.bbs_id = std::move(bbs_id);
  plan.board_name = "Northern Lights BBS";
  plan.conferences = {{0, "General"}};
  std::int32_t number = 0;
  // With name_lines true, MessageBlocks puts the full names ahead of the text. The forwarded
  // message passes false, so the From and To lines it opens with are its own text and name other
  // people than its header does.
  auto add = [&](std::string from, std::string to, std::string subject, bool name_lines,
                 std::vector<std::string> lines) {
    MadeMessage m;
    m.number = ++number;
    m.from = std::move(from);
    m.to = std::move(to);
    m.subject = std::move(subject);
    m.name_lines = name_lines;
    m.lines = std::move(lines);
    plan.messages.push_back(std::move(m));
  };
  // 1: names of 25 and 26 characters.
  add("Elizabeth Worthington-Fox", "Christopher Montgomery-Lee", "Meeting notes", true,
      {"The notes from Tuesday are in the files area.", "", "Liz"});
  // 2: a sender of 64 characters, a text in UTF-8.
  add("Maximilian Alexander von Hohenzollern-Sigmaringen of the Far Nor", "ALL", "Prices in euro",
      true,
      {"The club fee is 25 \xE2\x82\xAC this year.",
       // Kanji only: kana begin with the byte 0xE3, which ends a line.
       "Greetings from our friends in \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "", "Max"});
  // 3: a bulletin in code page 437 box drawing (not UTF-8).
  add("SYSOP", "ALL", "Bulletin", false,
      {"\xC9" + std::string(20, '\xCD') + "\xBB", "\xBA Welcome, caf\x82 \xBA",
       "\xC8" + std::string(20, '\xCD') + "\xBC"});
  // 4: a forwarded message: its first line quotes another sender.
  add("Tom Baxter", "ALL", "Fwd: Meeting notes", false,
      {"From: Elizabeth Worthington-Fox", "To: Christopher Montgomery-Lee", "",
       "Forwarded as asked."});
  // 5: a sender in UTF-8, whose header field ends inside a character.
  add("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m-\xC5\x81ukasie\xC5\x84ska", "ALL", "Hello", true,
      {"Greetings from the north."});
  return plan;
}

}  // namespace qp
