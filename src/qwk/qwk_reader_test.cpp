/*
 * Checks with literal inputs and exact expected results how an unpacked QWK packet becomes board
 * and message data: blocks are read from the message file, a text is split into lines, header and
 * text lines fill an entry, and the control and door files fill a board. Tests that need files
 * write them into a temporary directory declared in the test, so they share no state. Within a
 * test some objects are reused on purpose, such as an open message file, a list of lines or a
 * board entry, and there the order of the calls is part of what is checked.
 */
#include "qwk/qwk_reader.h"

#include <gtest/gtest.h>

#include "qwk/control_file.h"
#include "testing/test_support.h"

namespace qp {
namespace {

// The vector owns its bytes, so a caller that keeps views of them has to keep the vector as well.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Fills up with spaces to whole blocks; a string longer than that would be cut by the same resize.
// With one block, "Hello" and a separator take 6 bytes and 122 spaces follow.
std::string Pad(std::string s, std::size_t blocks) {
  s.resize(blocks * kQwkBlockSize, ' ');
  return s;
}

// Reads of MESSAGES.DAT in the orders an import makes them: index files
// jump from message to message (a header, then its text, which may be
// longer than the message jumped to before), a walk reads on block by
// block. Every read must give exactly the blocks asked for.
TEST(MessageFile, ReadsGiveTheBlocksAskedForInEveryOrder) {
  // Nearly three windows of 1024 blocks, so a walk has to refill the window and a single read can
  // be larger than it.
  constexpr std::int64_t kBlocks = 3000;
  std::string file;
  // Each block starts with its own number, so a read that is off by even one block gives different
  // bytes.
  for (std::int64_t b = 1; b <= kBlocks; ++b) file += Pad(std::to_string(b), 1);
  testing::TempDir dir;
  testing::WriteAll(dir / "MESSAGES.DAT", file);
  // A block range counted from 1. The reads of one case share a file object, because each read
  // through the window sets how much the next one fetches.
  struct Read {
    std::int64_t first, count;
  };
  // The second case traced through the window: block 10 is a jump and loads 1 + 16 blocks, which
  // already hold 11 to 13. That message sets the next jump's extra to 3 + 4 = 7, so the jump to
  // 100 loads 100 to 107. The text of 40 blocks from 101 does not fit there, and the window is
  // filled again with 40 + 4 blocks. In the last case the load at 2990 is limited to the 11 blocks
  // left in the file, and the text ends exactly at block 3000.
  const struct Case {
    const char* name;
    std::vector<Read> reads;
  } cases[] = {
      {"jumps, each text as long as the one before", {{10, 1}, {11, 5}, {100, 1}, {101, 5}}},
      {"jumps, a text longer than the one before",
       {{10, 1}, {11, 3}, {100, 1}, {101, 40}, {500, 1}, {501, 2}}},
      {"jumps backwards", {{900, 1}, {901, 8}, {20, 1}, {21, 8}, {5, 1}, {6, 1}}},
      {"a walk across the window's end",
       {{2, 1}, {3, 7}, {10, 1}, {11, 600}, {611, 1}, {612, 900}}},
      {"more blocks than a window", {{2, 1}, {3, 2000}, {2003, 1}}},
      {"the last blocks", {{2990, 1}, {2991, 10}}},
  };
  // Mapped whole (the usual size), or read through the window (a very large
  // file), copied out or seen in place.
  for (const std::int64_t whole_blocks : {MessageFile::kWholeFileBlocks, std::int64_t{0}}) {
    // The two ways differ for the 2000-block read without a mapping: ReadBlocks bypasses the
    // window and leaves its state alone, while ViewBlocks has to grow the window to hold the whole
    // range.
    for (const bool in_place : {false, true}) {
      for (const Case& c : cases) {
        // Opened anew for each case, so the window starts empty and the first read counts as a
        // jump.
        auto messages = MessageFile::Open(dir / "MESSAGES.DAT", whole_blocks);
        ASSERT_TRUE(messages.ok());
        std::vector<std::uint8_t> out;
        std::span<const std::uint8_t> view;
        for (const Read& r : c.reads) {
          const Status st = in_place ? messages->ViewBlocks(r.first, r.count, view)
                                     : messages->ReadBlocks(r.first, r.count, out);
          ASSERT_TRUE(st.ok()) << c.name;
          // Taken again after every read, since filling `out` may move its storage and leave an
          // older span dangling.
          if (!in_place) view = out;
          EXPECT_EQ(std::string(view.begin(), view.end()),
                    file.substr(static_cast<std::size_t>((r.first - 1)) * kQwkBlockSize,
                                static_cast<std::size_t>(r.count) * kQwkBlockSize))
              << c.name << ": blocks " << r.first << " + " << r.count << ", mapped "
              << (whole_blocks != 0) << ", in place " << in_place;
        }
      }
    }
  }
}

// A file read through the window and cut short after it was opened: the
// blocks still there read as they are, those gone are a damaged packet, not
// a crash.
TEST(MessageFile, AFileCutShortWhileOpenGivesWhatIsLeft) {
  std::string file;
  // The count of 40 is taken at opening and kept, so after the cut to 20 the range check still
  // accepts blocks up to 40. Only the short read itself can show that blocks are gone.
  for (int b = 1; b <= 40; ++b) file += Pad(std::to_string(b), 1);
  testing::TempDir dir;
  testing::WriteAll(dir / "MESSAGES.DAT", file);
  auto messages = MessageFile::Open(dir / "MESSAGES.DAT", /*whole_blocks=*/0);
  ASSERT_TRUE(messages.ok());
  std::filesystem::resize_file(dir / "MESSAGES.DAT", 20 * kQwkBlockSize);
  std::vector<std::uint8_t> out;
  // Asks for 3 + 16 blocks from block 2, which ends exactly at block 20, the last one left.
  ASSERT_TRUE(messages->ReadBlocks(2, 3, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()), file.substr(kQwkBlockSize, 3 * kQwkBlockSize));
  // Passes the range check but reads no bytes. The window is then marked empty, so the failed load
  // cannot serve a later read.
  EXPECT_EQ(messages->ReadBlocks(30, 2, out).code(), StatusCode::kCorrupt);
  // Works after the failure because the empty window forces a new load. Of the 18 blocks wanted
  // only 19 and 20 arrive, which is just enough for this read.
  ASSERT_TRUE(messages->ReadBlocks(19, 2, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()),
            file.substr(18 * kQwkBlockSize, 2 * kQwkBlockSize));
}

TEST(SplitMessageText, Table) {
  const std::string e3(1, static_cast<char>(0xE3));
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // In the sixteen-byte case the separators lie at offsets 15, 31, 32 and 63: the last byte of a
  // step, the first byte of one, and two adjacent ones across a step. The "s" at offset 64 is left
  // to the byte-by-byte loop. For the line across two blocks, 200 + 1 + 1 + 1 = 203 bytes are used
  // and 53 of the 256 remain as padding.
  const Case cases[] = {
      {"padding comes back as a line", Pad("Hello" + e3, 1), {"Hello", std::string(122, ' ')}},
      {"separator in the last byte", std::string(127, 'a') + e3, {std::string(127, 'a')}},
      {"two blocks, line across them",
       Pad(std::string(200, 'b') + e3 + "c" + e3, 2),
       {std::string(200, 'b'), "c", std::string(53, ' ')}},
      {"empty lines", Pad(e3 + e3 + "x" + e3, 1), {"", "", "x", std::string(124, ' ')}},
      {"separators on both sides of sixteen-byte steps",
       std::string(15, 'p') + e3 + std::string(15, 'q') + e3 + e3 + std::string(30, 'r') + e3 + "s",
       {std::string(15, 'p'), std::string(15, 'q'), "", std::string(30, 'r'), "s"}},
      {"no separator at all", "just text", {"just text"}},
      {"empty", "", {}},
  };
  // As strings, and as views of the text, reusing the lists of the case
  // before.
  std::vector<std::string> strings = {"left", "from", "before"};
  // Starts with more entries than the first case yields, as `strings` does, so leftovers show up
  // unless the split shrinks the list.
  std::vector<std::string_view> views(5);
  for (const Case& c : cases) {
    // Lives for one pass only, while `views` stays. At the next pass its old entries point to
    // freed bytes, so they may be overwritten or dropped but not read.
    const std::vector<std::uint8_t> bytes = Bytes(c.text);
    EXPECT_EQ(SplitMessageText(bytes), c.lines) << c.name;
    SplitMessageText(bytes, strings);
    EXPECT_EQ(strings, c.lines) << c.name;
    SplitMessageText(bytes, views);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.lines) << c.name;
  }

  // A 300-byte line keeps its first 255 bytes.
  const std::vector<std::uint8_t> long_text = Bytes(Pad(std::string(300, 'z') + e3, 3));
  // The 45 bytes beyond the limit are dropped, not carried into a line of their own. The second
  // line is the padding: 384 - 301 = 83 spaces.
  const auto long_line = SplitMessageText(long_text);
  ASSERT_EQ(long_line.size(), 2u);
  EXPECT_EQ(long_line[0], std::string(255, 'z'));
  SplitMessageText(long_text, views);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], std::string(255, 'z'));
}

TEST(ApplyHeader, StatusTable) {
  struct Case {
    char status;
    bool is_private;
    bool read;
  };
  // The status '%' is none of the four known ones, so ApplyHeader leaves both fields as they were;
  // its row expects the public, unread state of a fresh entry.
  const Case cases[] = {{'*', true, true},
                        {'+', true, false},
                        {'-', false, true},
                        {' ', false, false},
                        {'%', false, false}};
  for (const Case& c : cases) {
    QwkHeader h;
    h.status = c.status;
    h.date = "03-05-01";
    h.time = "14:07";
    MessageEntry e = MakeEntry(1, 2, 3);
    ApplyHeader(h, e);
    EXPECT_EQ(e.IsPrivate(), c.is_private) << c.status;
    // A read message takes its own date as the read date, and 0 stands for unread.
    EXPECT_EQ(e.ReadDate, c.read ? e.Date : 0u) << c.status;
    EXPECT_EQ(e.Date, PackDate({2001, 3, 5, 14, 7, 0}));
  }
}

TEST(SortTextLines, SubjectLinesTable) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* subject;
  };
  // The colon must be among the first nine characters. In "subject :" it sits at offset 8, the
  // last place that counts; in "X-Original-Subject:" it sits at offset 18 and the line is plain
  // text.
  const Case cases[] = {
      {"first line sets it", {"Subject: A longer subject", "body"}, "A longer subject"},
      {"after an empty line nothing", {"hi", "", "Subject: late"}, "short"},
      {"colon too far right", {"X-Original-Subject: q"}, "short"},
      {"key in any case", {"subject :  lower  "}, "lower"},
  };
  for (const Case& c : cases) {
    MessageEntry e = MakeEntry(1, 2, 3);
    // A value to keep, so the rows in which no line may set the subject can tell "left alone" from
    // "cleared".
    e.Subject = "short";
    const TextLines text = SortTextLines(c.lines, e);
    EXPECT_EQ(e.Subject.View(), c.subject) << c.name;
    EXPECT_EQ(text, c.lines) << c.name;  // header lines stay in the text
  }
}

TEST(SortTextLines, NameLinesTable) {
  // The header holds the first 25 characters of each name; a "To:" or
  // "From:" line at the top of the text gives the whole name.
  const std::string to25 = "Alexandra Konstantinopoul";  // 25 characters
  const std::string from25 = "Bartholomew Fitzgerald-Sm";
  const std::string to64(64, 'T');
  const std::string euro = "\xE2\x82\xAC";  // UTF-8, bytes 62 to 64 of the value below
  struct Case {
    const char* name;
    std::string header_to;
    std::vector<std::string> lines;
    std::string to;
    std::string from;
  };
  // In the UTF-8 row the value has 6 + 56 + 3 = 65 bytes. A plain cut at 64 would split the last
  // character, so the result ends after 62 bytes. In the row with the quoting prefix the colon is
  // at offset 13, past the nine characters searched.
  const Case cases[] = {
      {"25 characters: the line repeats the field",
       to25,
       {"To: " + to25, "From: " + from25, "", "body"},
       to25,
       from25},
      {"26 characters",
       to25,
       {"To: " + to25 + "s", "From: " + from25 + "i"},
       to25 + "s",
       from25 + "i"},
      {"64 characters", to64.substr(0, 25), {"To: " + to64}, to64, from25},
      {"beyond 64 the name is cut", to64.substr(0, 25), {"To: " + to64 + "XYZ"}, to64, from25},
      {"key and value trimmed, key in any case",
       to25,
       {" to :   " + to25 + "sa  "},
       to25 + "sa",
       from25},
      {"the name in another case",
       to25,
       {"To: ALEXANDRA KONSTANTINOPOULOS"},
       "ALEXANDRA KONSTANTINOPOULOS",
       from25},
      {"another name is not this message's",
       to25,
       {"From: Someone Quoted", "To: Nobody"},
       to25,
       from25},
      {"after the first empty line nothing",
       to25,
       {"hi", "", "From: " + from25 + "ith"},
       to25,
       from25},
      {"quoted with a prefix: the colon is too far right",
       to25,
       {" > > > > From: " + from25 + "ith"},
       to25,
       from25},
      {"a header name cut in the value does not match", to25, {"To: Alexandra"}, to25, from25},
      {"UTF-8 cut at 64 bytes keeps whole characters",
       "Ren\xC3\xA9"
       "e",
       {"To: Ren\xC3\xA9"
        "e" +
        std::string(56, '-') + euro},
       "Ren\xC3\xA9"
       "e" +
           std::string(56, '-'),
       from25},
  };
  for (const Case& c : cases) {
    MessageEntry e = MakeEntry(1, 2, 3);
    e.ToName = c.header_to;
    e.FromName = from25;
    const TextLines text = SortTextLines(c.lines, e);
    EXPECT_EQ(e.ToName.View(), c.to) << c.name;
    EXPECT_EQ(e.FromName.View(), c.from) << c.name;
    EXPECT_EQ(text, c.lines) << c.name;  // the lines stay in the text
  }
}

TEST(SortTextLines, NameLinesCompareWithTheHeaderNotALongFieldLine) {
  // A long-field line gives the name first; a "From:" line still has to
  // start with the header's name.
  MessageEntry e = MakeEntry(1, 2, 3);
  // The name to compare with is copied before the first line is looked at. Otherwise "Long Field
  // Name" would have replaced it, and the "From:" line would no longer match. The literal below is
  // split after \x40 because a hex escape takes every hex digit that follows, and F is one.
  e.FromName = "Short";
  SortTextLines({"\xFF\x40"
                 "FROM   :Long Field Name",
                 "From: Short but longer"},
                e);
  EXPECT_EQ(e.FromName.View(), "Short but longer");
  // No sender is set here: an empty header name matches no line, so the text cannot supply a
  // sender.
  MessageEntry empty = MakeEntry(1, 2, 3);
  SortTextLines({"From: Anyone"}, empty);
  EXPECT_EQ(empty.FromName.View(), "");
}

TEST(SortTextLines, LongFieldLinesSetFieldsAndLeaveTheText) {
  const std::string name(40, 'N');
  // The key fills seven bytes after the two marker bytes, then comes the colon, and the value
  // starts at offset 10. Hence the five spaces after "TO".
  std::string to = "\xFF\x40TO     :" + name;
  std::string from =
      "\xFF\x40"
      "from   :  Someone Else  ";
  MessageEntry e = MakeEntry(1, 2, 3);
  // Long-field lines replace a name without comparing it, unlike "To:" and "From:" lines.
  e.ToName = "NNNNNNNNNNNNNNNNNNNNNNNNN";
  const TextLines text = SortTextLines({to, from, "", "body"}, e);
  EXPECT_EQ(e.ToName.View(), name);
  EXPECT_EQ(e.FromName.View(), "Someone Else");
  // The empty line right after is an ordinary empty line.
  EXPECT_EQ(text, (TextLines{"", "body"}));
}

TEST(ControlFile, BbsIdTable) {
  // The id is what follows the comma, with a leading space kept, or the whole line if there is no
  // comma. It is cut to 8 characters, and colon, backslash and slash become underscores.
  EXPECT_EQ(BbsIdFromLine("0,MYBBS"), "MYBBS");
  EXPECT_EQ(BbsIdFromLine("0, MYBBS"), " MYBBS");
  EXPECT_EQ(BbsIdFromLine("ABCDEFGHIJK"), "ABCDEFGH");
  EXPECT_EQ(BbsIdFromLine("1,A:B\\C/D"), "A_B_C_D");
}

// Builds a control file of ten fixed lines, the count line and then the conferences, each as a
// number line followed by a name line. `count` is the number of conferences minus one: "3" goes
// with four pairs.
std::string Control(const std::string& eol, const std::string& count,
                    const std::vector<std::string>& pairs) {
  std::string t;
  for (const char* l : {"Board", "City", "Phone", "Sysop Name, Sysop", "0,MYBBS", "time",
                        "JOHN DOE", "menu", "0", "10"}) {
    t += std::string(l) + eol;
  }
  t += count + eol;
  for (const auto& p : pairs) t += p + eol;
  return t;
}

TEST(ControlFile, ReadsBoardAndConferencesWithEitherLineEnd) {
  for (const std::string eol : {"\r\n", "\n"}) {
    auto c = ParseControlFile(
        Control(eol, "3", {"0", "Main", "1", "Chat", "7", "Files", "300", "Last"}));
    ASSERT_TRUE(c.ok()) << c.status().message();
    EXPECT_EQ(c->bbs_id, "MYBBS");
    EXPECT_EQ(c->control_info, "Sysop Name");
    EXPECT_EQ(c->user_name, "JOHN DOE");
    ASSERT_EQ(c->conferences.size(), 4u);
    EXPECT_EQ(c->conferences[3], (std::pair<std::int32_t, std::string>{300, "Last"}));
  }
  // The last line may lack its end.
  auto unended = ParseControlFile(Control("\n", "0", {"0"}) + "Main");
  ASSERT_TRUE(unended.ok());
  EXPECT_EQ(unended->conferences[0].second, "Main");
}

TEST(ControlFile, ShortFilesAreCorrupt) {
  EXPECT_EQ(ParseControlFile("Board\r\nCity\r\n").status().code(), StatusCode::kCorrupt);
  // A count of 2 announces three conferences but only two pairs follow; the message has to name
  // the announced number.
  auto missing_pair = ParseControlFile(Control("\r\n", "2", {"0", "Main", "1", "Chat"}));
  EXPECT_EQ(missing_pair.status().code(), StatusCode::kCorrupt);
  EXPECT_NE(missing_pair.status().message().find("announces 3"), std::string::npos);
}

TEST(ControlFile, NewBoardAndRefresh) {
  auto c = ParseControlFile(Control("\r\n", "1", {"0", "Main", "5", "Chat"}));
  ASSERT_TRUE(c.ok());
  BbsEntry b = NewBoardFromControl(c.value());
  EXPECT_EQ(b.Kind.View(), "QWK");
  EXPECT_EQ(b.BbsId.View(), "MYBBS");
  EXPECT_EQ(b.BoardName.View(), "Board");
  EXPECT_TRUE(b.AutoQuote);  // a new board's replies start quoted
  ASSERT_EQ(b.conferences.size(), 2u);
  EXPECT_EQ(b.conferences.Find(5)->ArchiveOption, kArchiveExpire);

  // Moved away from the value a new conference gets, so a refresh that reset the option would be
  // noticed.
  b.conferences.Find(5)->ArchiveOption = kArchiveKeep;
  auto later = ParseControlFile(Control("\r\n", "2", {"0", "Main", "5", "Chatter", "9", ""}));
  ASSERT_TRUE(later.ok());
  RefreshConferences(later.value(), b.conferences);
  EXPECT_EQ(b.conferences.Name(5), "Chatter");
  EXPECT_EQ(b.conferences.Find(5)->ArchiveOption, kArchiveKeep);  // other fields kept
  EXPECT_EQ(b.conferences.Find(9), nullptr);  // new number, empty name: not added
}

TEST(DoorId, Table) {
  BbsEntry b;
  ApplyDoorId(
      "CONTROLNAME = QMAIL\r\nCONTROLTYPE=ADD\nCONTROLTYPE = DROP\r\n"
      "controltype = RESET\r\nNoEquals\r\nCONTROLTYPE = REQUEST\r\n",
      b);
  EXPECT_EQ(b.ControlName.View(), "QMAIL");
  EXPECT_EQ(b.AddCommand.View(), "ADD");
  EXPECT_EQ(b.DropCommand.View(), "DROP");
  // Stays empty because the RESET line has its key in lower case.
  EXPECT_EQ(b.ResetCommand.View(), "");  // keys are compared exactly
  // A line is read to 32 characters.
  ApplyDoorId("CONTROLNAME = " + std::string(40, 'X') + "\r\n", b);
  // "CONTROLNAME = " uses 14 of the 32 characters, which leaves 18 for the value. The new name
  // also replaces the one from the first call.
  EXPECT_EQ(b.ControlName.View(), std::string(18, 'X'));
}

TEST(FindMember, IgnoresCaseAndLinks) {
  testing::TempDir dir;
  testing::WriteAll(dir / "control.dat", "x");
  testing::WriteAll(dir / "Messages.Dat", "y");
  testing::WriteAll(dir / "123.ndx", "");
  testing::WriteAll(dir / "PERSONAL.NDX", "");
  // The target is a regular file, so the link is refused only because its own type is checked
  // without following it.
  std::filesystem::create_symlink("/etc/passwd", dir / "DOOR.ID");
  EXPECT_EQ(FindMember(dir.path(), "CONTROL.DAT"), dir / "control.dat");
  EXPECT_EQ(FindMember(dir.path(), "MESSAGES.DAT"), dir / "Messages.Dat");
  EXPECT_EQ(FindMember(dir.path(), "DOOR.ID"), std::nullopt);
  // Directory order is unspecified; the fixed order expected here comes from the sort, in which
  // "1" precedes "P".
  EXPECT_EQ(FindMembersWithSuffix(dir.path(), ".NDX"),
            (std::vector<std::filesystem::path>{dir / "123.ndx", dir / "PERSONAL.NDX"}));
}

}  // namespace
}  // namespace qp
