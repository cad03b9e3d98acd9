/*
 * Runs the reader under scripted keys and button presses and checks what it leaves in the message
 * entries, the quote buffer, the files and the requests to the main window. The fixture stores
 * messages in a temporary message base; Run hands the reader a copy of the fixture's view, and a
 * test then reads the outcome through the fixture's own view, which outlives the reader. Scripts
 * and service functions must be set before Run, because it returns only when the reader has ended.
 * The clock is fixed, so expiry dates can be compared exactly.
 */
#include "ui/reader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <algorithm>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "framework/wait.h"
#include "qwk/qwk_reader.h"
#include "reading/quoting_files.h"
#include "resources/reading_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"
#include "tools/packet_maker.h"
#include "ui/aux_dialogs.h"
#include "ui/browser_launcher.h"
#include "ui/reader_tagline.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::KeyPress;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// The ids of the buttons the scripts press; fields and archive marks go by their res:: names
// instead.
constexpr int kNext = 2001, kPrevious = 2002, kNextThreadButton = 2008, kQuitButton = 2004;
constexpr int kIndexButton = 4012, kConferenceListButton = 4021, kRespondButton = 2003;
constexpr int kNewMessageButton = 704, kFileButton = 4302, kBrowserButton = 4301;
// The expiry tests build on this moment: 7 days later is December 23, 2026 at 10:30:00, and the
// last expiry year on offer is 2036.
constexpr DateTimeParts kToday{2026, 12, 16, 10, 30, 0};

// The character goes through as written, so a test can send both 'p' and 'P' to show that a
// command takes either case.
KeyPress Plain(int key) { return KeyPress{.key = key}; }
KeyPress Ctrl(char key) { return KeyPress{.key = key, .ctrl = true}; }
KeyPress Alt(char key) { return KeyPress{.key = key, .alt = true}; }

// A function key's program runs on a thread of its own, under the wait
// pointer; the reader goes on once it has ended.
void AwaitFunctionKey(Dialog&) {
  // ASSERT_TRUE needs a function that returns void; when it fails it leaves this step only, and
  // the rest of the script still runs.
  ASSERT_TRUE(fw::testing::AwaitGui([] { return !fw::WaitPointer::Active(); }));
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    fw::testing::TestApplication();
    base_.Create();
    // Three conferences for three defaults: Chat keeps the one AddBbs gives it, which the tests
    // see as Expire, Sales is changed to Discard, and Old holds 0.
    testing::AddBbs(registry_, 1, "MYBBS", {{3, "Chat"}, {4, "Sales"}, {5, "Old"}});
    registry_.Write([](BbsTable& t) {
      BbsEntry* bbs = t.Find(1);
      bbs->conferences.Find(4)->ArchiveOption = kArchiveDiscard;
      bbs->conferences.Find(5)->ArchiveOption = 0;  // a default stored as 0
    });
    config_ = ConfigRecord::Defaults();
    services_.reply = [this](ReplyRequest r) { replies_.push_back(std::move(r)); };
    // The three kinds of request share one vector and are told apart by value: 5 is End of
    // messages at position 5, 1001 is Index from position 1, and 600 is the conference list. Their
    // order is checked along with them.
    services_.end_of_messages = [this](ViewRecord& r) { requests_.push_back(r.position); };
    services_.index = [this](ViewRecord& r) { requests_.push_back(1000 + r.position); };
    services_.conference_list = [this] { requests_.push_back(600); };
  }

  // Stores a message of BBS 1 with the given subject and lines and puts it at
  // the end of the view.
  EntryPtr Add(std::string_view subject, TextLines lines = {"Line one", "Line two"},
               std::int32_t conference = 3) {
    // Numbers rise from 1 and the view is sorted by number, so positions follow the order of the
    // Add calls: the third message added is number 3 at position 2.
    MessageEntry e = MakeEntry(++number_, conference, 1);
    e.Subject = subject;
    // The initials of this name make the prefix "JQP>" that the quoting tests expect.
    e.FromName = "John Q Public";
    e.ToName = "All";
    e.Date = PackDate({2026, 12, 1, 8, 5, 4});
    // `at` is an index into the list, not a position in the view; the view takes the list index
    // and finds the place itself.
    const std::size_t at = base_.StoreMessage(list_, std::move(e), lines);
    view_->Insert(at);
    return list_.At(at);
  }
  // Looks in the fixture's view, not in record_.view, which is gone after Quit. Positions
  // therefore stay usable once the reader has ended.
  EntryPtr At(std::size_t view_position) { return view_->MessageAt(view_position); }

  // Stores a message of BBS 1 as a QWK import would read it from a packet
  // that holds `m`, and puts it at the end of the view.
  EntryPtr AddFromPacket(const MadeMessage& m) {
    // The first block is the header and the rest is the text, so `blocks` must hold at least one
    // whole block for the fixed-size span below.
    const std::vector<std::uint8_t> blocks = MessageBlocks(m);
    const QwkHeader h =
        DecodeHeader(std::span<const std::uint8_t, kQwkBlockSize>(blocks.data(), kQwkBlockSize));
    MessageEntry e = MakeEntry(h.message_number, 3, 1);
    // The header fills the entry before SortTextLines works on it together with the text, since a
    // name too long for the header can come whole from the text's own lines. Both have to be done
    // before the entry is moved into the list.
    ApplyHeader(h, e);
    const TextLines lines =
        SortTextLines(SplitMessageText(std::span(blocks).subspan(kQwkBlockSize)), e);
    const std::size_t at = base_.StoreMessage(list_, std::move(e), lines);
    view_->Insert(at);
    return list_.At(at);
  }

  // Runs the reader from `position` with the script, and the dialogs it
  // opens with theirs; returns how it ended.
  ReaderExit Run(std::size_t position, DialogScript script, std::vector<DialogScript> nested = {}) {
    // The reader's script is queued first because its dialog opens first; the nested ones follow
    // in the order in which the reader opens their dialogs.
    user_.Expect(std::move(script));
    for (DialogScript& n : nested) user_.Expect(std::move(n));
    // Quit releases the view in the record, so the reader gets a copy and each run starts with a
    // new one. Both views lead to the same entries of the list, which is how At sees the reader's
    // changes.
    record_.view = std::make_unique<View>(*view_);
    record_.position = position;
    return RunReader(record_, services_, nullptr);
  }

  // Declared first, so the clock is set before the other members are built and is released after
  // they are gone.
  testing::ScopedClock clock_{kToday};
  TempDir dir_;
  // The base keeps its files in dir_, so dir_ has to be declared before it.
  MessageBase base_{dir_.path()};
  MessageList list_;
  Registry registry_;
  ConfigRecord config_;
  FilterLists filters_;
  FolderTable folders_;
  FontStore fonts_;
  QuoteBuffer quotes_;
  PosixSessionRunner runner_;
  // Most fields are references to the members above, so a test can change config_ or registry_
  // between two runs and the next reader sees it. The path is read from dir_ here, which must
  // therefore be built already.
  ReaderServices services_{list_,    base_,  registry_, config_, filters_,
                           folders_, fonts_, quotes_,   runner_, dir_.path()};
  // Held by pointer so that a test can start over with an empty view while the list keeps its
  // messages.
  std::unique_ptr<View> view_ = std::make_unique<View>(list_, SortKey::kNumber);
  ViewRecord record_;
  std::int32_t number_ = 0;
  ScriptedUser user_;
  std::vector<ReplyRequest> replies_;
  std::vector<std::size_t> requests_;  // view positions; 600 for the conference list
};

// ---- showing ----------------------------------------------------------------------

TEST_F(ReaderTest, ShowsTheFieldsTitleTextAndFont) {
  Add("First");
  // In code page 437 the byte 82 is é, 81 is ü and E1 is ß. The literal is split after E1 because
  // the hex escape would otherwise take the following "e" as another digit.
  Add("Caf\x82 au lait",
      {"Gr\x81\xE1"
       "e",
       "second line"},
      4);
  Run(1, DialogScript(1000)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.Text(res::kReaderFrom), "John Q Public");
               EXPECT_EQ(d.Text(res::kReaderTo), "All");
               EXPECT_EQ(d.Text(res::kReaderSubject), "Café au lait");  // code page 437
               EXPECT_EQ(d.Text(res::kReaderDate), "Dec 1 2026  08:05:04");
               // The text area shows a line break after each stored line, the last one included;
               // offsets in SelectText count these breaks.
               EXPECT_EQ(d.FullText(res::kReaderText), "Grüße\nsecond line\n");
               EXPECT_EQ(d.FocusId(), res::kReaderText);
             })
             .Press(kQuitButton));
  // The first reader takes its text area's fixed-pitch font as the reading font.
  EXPECT_FALSE(fonts_.record().Reading.FaceName.empty());
}

// A line of the bulletin box as shown: the corners and 20 of `fill`.
std::string Boxed(const std::string& left, const std::string& fill, const std::string& right) {
  // `fill` is a string and not a char because a box-drawing character takes three bytes in UTF-8.
  std::string line = left;
  for (int i = 0; i < 20; ++i) line += fill;
  return line + right + "\n";
}

// The cases stand in the order of the plan's messages, because the script checks one case and
// presses Next for the following one. A message added to the plan needs its case here.
TEST_F(ReaderTest, QwkTextsAndNamesFromTodaysBoardsShowAsWritten) {
  const PacketPlan plan = TodaysBoardPacket("NORTH");
  for (const MadeMessage& m : plan.messages) AddFromPacket(m);
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string text_start;  // UTF-8, as shown
  };
  // The sender field of a QWK header holds 25 bytes. The 26 characters of "Christopher
  // Montgomery-Lee" do not fit, so the whole name has to come from the "To:" line of the text. In
  // the last case "ń" takes bytes 26 and 25 of the sender, and the field ends between them.
  const Case cases[] = {
      {"names of 25 and 26 characters", "Elizabeth Worthington-Fox", "Christopher Montgomery-Lee",
       "To: Christopher Montgomery-Lee\nFrom: Eliz"},
      {"64 characters and a UTF-8 text",
       "Maximilian Alexander von Hohenzollern-Sigmaringen of the Far Nor", "ALL",
       "To: ALL\nFrom: Maximilian Alexander von Hohenzollern-Sigmaringen of the Far Nor\n\n"
       "The club fee is 25 \u20AC this year.\nGreetings from our friends in \u65E5\u672C "
       "\U0001F600\n"},
      {"box drawing in code page 437", "SYSOP", "ALL",
       Boxed("\u2554", "\u2550", "\u2557") + "\u2551 Welcome, caf\u00E9 \u2551\n"},
      {"a quoted \"From:\" line leaves the sender", "Tom Baxter", "ALL",
       "From: Elizabeth Worthington-Fox\n"},
      {"a sender in UTF-8, whose header field ends inside a character",
       "Zo\u00EB \u00C5ngstr\u00F6m-\u0141ukasie\u0144ska", "ALL", "To: ALL\nFrom: Zo\u00EB"},
  };
  DialogScript script(1000);
  for (const Case& c : cases) {
    // Capturing by reference is enough: `cases` lives until Run has returned, and the script runs
    // inside Run.
    script.Inspect([&c](Dialog& d) {
      EXPECT_EQ(d.Text(res::kReaderFrom), c.from) << c.name;
      EXPECT_EQ(d.Text(res::kReaderTo), c.to) << c.name;
      // Only the start of the text is compared, as long as text_start; what follows it is left
      // open.
      EXPECT_EQ(d.FullText(res::kReaderText).substr(0, c.text_start.size()), c.text_start)
          << c.name;
    });
    script.Press(kNext);
  }
  // No Quit is needed: the fifth Next, pressed on position 4, runs past the last message and ends
  // the reader.
  Run(0, std::move(script));
  EXPECT_EQ(requests_, (std::vector<std::size_t>{4}));  // the end of the messages
}

// The two messages hold the same kind of text in two encodings, UTF-8 first and code page 437
// second, and both must reach the one quote buffer as UTF-8.
TEST_F(ReaderTest, QuotingAUtf8QwkTextKeepsItsCharacters) {
  MadeMessage m;
  m.from =
      "Ren\xC3\xA9"
      "e Dupont";
  m.lines = {"Price: 25 \xE2\x82\xAC"};
  AddFromPacket(m);
  MadeMessage box;
  box.number = 2;
  box.from =
      "Ren\x82"
      "e";
  // In code page 437 the bytes C9, CD and BB are the box characters ╔, ═ and ╗, and 82 is é.
  box.lines = {"\xC9\xCD\xBB caf\x82"};
  AddFromPacket(box);
  Run(0, DialogScript(1000).Key(Ctrl('Q')).Press(kNext).Key(Ctrl('Q')).Press(kQuitButton));
  // "Renée Dupont" gives the prefix "RD>" and "Renée" alone gives "R>". The quotes take in whole
  // messages, so the two lines are searched for instead of comparing the entire buffer.
  const std::vector<std::string>& quoted = quotes_.lines();
  for (const char* line : {"RD>Price: 25 \u20AC", "R>\u2554\u2550\u2557 caf\u00E9"})
    EXPECT_NE(std::find(quoted.begin(), quoted.end(), line), quoted.end()) << line;
}

// Subject and text are decoded each on its own. C3 A9 is valid UTF-8 for é, whereas EF followed by
// "v" is not valid UTF-8, so the text is read as Latin-1, where EF is ï.
TEST_F(ReaderTest, SoupTextIsShownAsUtf8OrLatin1) {
  registry_.Write([](BbsTable& t) {
    BbsEntry soup;
    soup.BbsNumber = 2;
    soup.Kind = kKindSoup;
    soup.BbsId = kSoupBbsId;
    soup.conferences.Add(1, "comp.lang", false, true, 4);
    t.Insert(std::move(soup));
  });
  // Built by hand because Add stores for BBS 1: this is message 1 of conference 1 on BBS 2, the
  // SOUP system inserted above.
  MessageEntry e = MakeEntry(1, 1, 2);
  e.Subject = "Caf\xC3\xA9";                                             // UTF-8
  view_->Insert(base_.StoreMessage(list_, std::move(e), {"na\xEFve"}));  // Latin-1
  Run(0, DialogScript(1000)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.Text(res::kReaderSubject), "Café");
               EXPECT_EQ(d.FullText(res::kReaderText), "naïve\n");
             })
             .Press(kQuitButton));
}

TEST_F(ReaderTest, TitleLineAndPositionInTheTitleBar) {
  Add("a");
  Add("b");
  Add("c");
  At(2)->SetPrivate(true);
  ASSERT_TRUE(folders_.Add(dir_.path(), "Recipes").ok());
  // The first folder added has number 1, so this files the message in "Recipes".
  list_.Edit(*At(2), [](MessageEntry& m) { m.FolderNumber = 1; });
  Run(2, DialogScript(1000)
             .Inspect([](Dialog& d) {
               const std::string title =
                   static_cast<QWidget*>(d.widget())->windowTitle().toStdString();
               // The title is laid out in columns. Number, BBS and conference fill the first 28
               // characters, the folder starts at 55, and the private mark with the position
               // starts at 100, so a changed width shows up in the later checks.
               EXPECT_EQ(title.substr(0, 28), "#3        MYBBS    3:   Chat");
               EXPECT_EQ(title.substr(55, 18), "   FOLDER: Recipes");
               EXPECT_EQ(title.substr(100), "   (PRIVATE)   3/3");
             })
             .Press(kQuitButton));
}

TEST_F(ReaderTest, ExpiryIsSetOnFirstShowingAndKept) {
  Add("a");
  Add("b");
  // Only the second message gets a date of its own; the first still has none, which is what makes
  // the reader set one.
  list_.Edit(*At(1), [](MessageEntry& m) { m.ExpiryDate = PackDate({2024, 2, 3, 4, 5, 6}); });
  Run(0, DialogScript(1000)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.Text(res::kReaderExpiryMonth), "December");
               EXPECT_EQ(d.Text(res::kReaderExpiryDay), "23");
               EXPECT_EQ(d.Text(res::kReaderExpiryYear), "2026");
             })
             .Press(kNext)
             .Inspect([](Dialog& d) {
               // An older expiry year is offered, and ten years ahead of today.
               EXPECT_EQ(d.Text(res::kReaderExpiryYear), "2024");
               // Spin positions count from 0. The list starts at the entry's own year 2024, so
               // position 12 is 2036; below, month position 1 is February and day position 30 is
               // the 31st.
               d.SetSpinIndex(res::kReaderExpiryYear, 12);
               EXPECT_EQ(d.Text(res::kReaderExpiryYear), "2036");
               d.SetSpinIndex(res::kReaderExpiryMonth, 1);
               d.SetSpinIndex(res::kReaderExpiryDay, 30);
             })
             .Press(kPrevious)
             .Press(kQuitButton));
  // The user did nothing on the first: today plus 7 days, at the time of day.
  EXPECT_EQ(UnpackDate(At(0)->ExpiryDate), (DateTimeParts{2026, 12, 23, 10, 30, 0}));
  // February 31 is stored as the spin buttons showed it; the time stays.
  EXPECT_EQ(UnpackDate(At(1)->ExpiryDate), (DateTimeParts{2036, 2, 31, 4, 5, 6}));
}

// ---- moves ------------------------------------------------------------------------

TEST_F(ReaderTest, EveryMove) {
  // The two thread moves do not mirror each other: from 2 the next thread is at 4, but from 4 the
  // previous one is at 3, the nearest message before it. Next thread stays put on the last
  // message, while Next and Discard thread run past it and end the view.
  struct Case {
    const char* name;
    std::size_t from;
    std::vector<KeyPress> keys;
    std::size_t to;  // the position shown last
    bool ended;      // End of messages asked for
  } cases[] = {
      {"next", 0, {Plain('n')}, 1, false},
      {"previous", 2, {Plain('p')}, 1, false},
      {"previous at the first message", 0, {Plain('P')}, 0, false},
      {"next thread", 0, {Plain('.')}, 2, false},
      {"next thread, asterisk", 2, {Plain('*')}, 4, false},
      {"next thread on the last message stays", 5, {Plain('.')}, 5, false},
      {"previous thread: \"Re: Other\" is a run of its own", 4, {Plain(',')}, 3, false},
      {"previous thread, slash", 2, {Plain('/')}, 1, false},
      {"previous thread to a run at the first message", 1, {Plain(',')}, 0, false},
      {"previous thread at the first message", 0, {Plain(',')}, 0, false},
      {"discard thread", 2, {Plain(fw::kKeyDelete)}, 4, false},
      {"next on the last message ends the view", 5, {Plain('N')}, 5, true},
      {"discard thread to the end of the view", 4, {Plain(fw::kKeyDelete)}, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty view and numbers from 1. Messages of earlier cases stay in
    // the list but not in the view, which is why the title always counts to 6.
    view_ = std::make_unique<View>(list_, SortKey::kNumber);
    number_ = 0;
    // Going forward these are three runs, at 0-1, 2-3 and 4-5: neither "Re:" nor upper and lower
    // case separates two subjects.
    for (const char* s : {"Lunch", "Re: lunch", "Other", "Re: Other", "Last", "Re: LAST"}) Add(s);
    requests_.clear();
    DialogScript script(1000);
    for (const KeyPress& k : c.keys) script.Key(k);
    // A case that ends the view has closed the reader with its last key, so an inspection or a
    // Quit after it would have no dialog to act on.
    if (!c.ended) {
      script.Inspect([&c](Dialog& d) {
        const std::string title = d.widget()->windowTitle().toStdString();
        // Positions count from 0 and the title from 1, so position 4 is looked for as "5/6".
        EXPECT_NE(title.find(std::to_string(c.to + 1) + "/6"), std::string::npos) << title;
      });
      script.Press(kQuitButton);
    }
    const ReaderExit exit = Run(c.from, script);
    EXPECT_EQ(exit, c.ended ? ReaderExit::kEndOfMessages : ReaderExit::kQuit);
    if (c.ended) {
      // Set back to the last message, and End of messages asked for.
      EXPECT_EQ(requests_, (std::vector<std::size_t>{5}));
      EXPECT_EQ(record_.position, 5u);
      // Unlike Quit, the end of the messages leaves the view in the record, because the main
      // window is handed that record to go on with.
      EXPECT_NE(record_.view, nullptr);
    } else {
      EXPECT_EQ(record_.position, c.to);
      EXPECT_EQ(record_.view, nullptr);  // Quit released the view
    }
  }
}

// Started on "Lunch", the key marks 1 and 2 and moves to 3. That message stays unmarked, since
// Quit stores no default on a message that is merely shown.
TEST_F(ReaderTest, DiscardThreadMarksEveryMessageOfTheRun) {
  for (const char* s : {"Keep me", "Lunch", "Re: LUNCH", "Other"}) Add(s);
  Run(1, DialogScript(1000).Key(Plain(fw::kKeyDelete)).Press(kQuitButton));
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(At(2)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(At(3)->ArchiveOption, kArchiveNone);
}

TEST_F(ReaderTest, ArchiveOptionIsStoredBeforeEveryMove) {
  Add("checked", {"x"}, 3);
  Add("conference default Discard", {"x"}, 4);
  Add("conference default stored as 0", {"x"}, 5);
  Add("last", {"x"}, 3);
  // The way is 0, 1, 2, 3 and back to 0. Next, Next thread and the key each store the option of
  // the message they leave, and the first step back stores that of message 3.
  Run(0, DialogScript(1000)
             .Check(res::kReaderKeep)
             .Press(kNext)
             .Inspect([](Dialog& d) {
               // A conference's default is not shown as a checked button; it is stored only when
               // the message is left.
               EXPECT_EQ(d.CheckedOf({res::kReaderExpire, res::kReaderDiscard, res::kReaderKeep}),
                         fw::kNoId);
             })
             .Press(kNextThreadButton)
             .Key(Plain('n'))
             .Key(Plain(','))  // back to the first: its option shows
             .Key(Plain(','))
             .Key(Plain(','))
             .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderKeep)); })
             .Press(kQuitButton));
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveKeep);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveDiscard);
  // The conference holds 0, and the reader stores Expire in its place, so a message passed by
  // always ends up with a real option.
  EXPECT_EQ(At(2)->ArchiveOption, kArchiveExpire);
  EXPECT_EQ(At(3)->ArchiveOption, kArchiveExpire);  // Chat's default
}

// The plain letters only change the mark of the first message, so three can follow one another
// there and leave Expire checked. Ctrl+D then replaces it with Discard and moves on, and Ctrl+K
// and Ctrl+E do the same for the next two messages.
TEST_F(ReaderTest, LetterKeysCheckAndCtrlKeysCheckAndMoveOn) {
  for (int i = 0; i < 4; ++i) Add("s" + std::to_string(i));
  Run(0, DialogScript(1000)
             .Key(Plain('d'))
             .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderDiscard)); })
             .Key(Plain('K'))
             .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderKeep)); })
             .Key(Plain('e'))
             .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderExpire)); })
             .Key(Ctrl('D'))
             .Key(Ctrl('K'))
             .Key(Ctrl('E'))
             .Inspect([](Dialog& d) {
               EXPECT_NE(d.widget()->windowTitle().toStdString().find("4/4"), std::string::npos);
             })
             .Press(kQuitButton));
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveKeep);
  EXPECT_EQ(At(2)->ArchiveOption, kArchiveExpire);
}

TEST_F(ReaderTest, IndexAndConferenceListLeaveTheReader) {
  Add("a", {"x"}, 4);
  Add("b");
  // Leaving by Index stores the default of the message shown, as a move does. Chat's default is
  // Expire, although nothing was checked here.
  EXPECT_EQ(Run(1, DialogScript(1000).Key(Plain('i'))), ReaderExit::kIndex);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveExpire);  // stored before Index
  EXPECT_EQ(Run(0, DialogScript(1000).Press(kIndexButton)), ReaderExit::kIndex);
  EXPECT_EQ(Run(0, DialogScript(1000).Press(kConferenceListButton)), ReaderExit::kConferenceList);
  EXPECT_EQ(requests_, (std::vector<std::size_t>{1001, 1000, 600}));
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveDiscard);
}

// ---- quoting and replies ---------------------------------------------------------

TEST_F(ReaderTest, QuotingASelectionAndTheWholeMessage) {
  // As shown, "Hello there," and its break take offsets 0 to 12 and "how are you?" with its break
  // 13 to 25. A selection from 6 to 26 thus ends just behind the second break.
  Add("a", {"Hello there,", "how are you?", "Bye"});
  // Each quote says in the reader's note what it collected (a note that goes
  // by itself: Dialog::SetTextFor); the note is empty before.
  Run(0, DialogScript(1000)
             .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kReaderNote), ""); })
             .SelectText(res::kReaderText, 6, 26)  // "there,\nhow are you?\n"
             .Key(Alt('Q'))
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.Text(res::kReaderNote), "Quoted 3 lines for your reply");
             })
             .Key(Ctrl('Q'))
             .Inspect([](Dialog& d) {
               // Both quotes go into the same buffer: 3 lines from the selection and 3 from the
               // whole message.
               EXPECT_EQ(d.Text(res::kReaderNote), "Quoted 3 lines for your reply (6 in all)");
               EXPECT_TRUE(d.IsShown(res::kReaderNote));
             })
             .Press(kQuitButton));
  // The break at the end of the selection yields the lone "JQP>", an empty third line. Quoting the
  // whole message adds no such line after "Bye".
  EXPECT_EQ(quotes_.lines(),
            (std::vector<std::string>{"JQP>there,", "JQP>how are you?", "JQP>", "JQP>Hello there,",
                                      "JQP>how are you?", "JQP>Bye"}));
}

TEST_F(ReaderTest, RespondAutoQuotesIntoAnEmptyBufferAndNewMessageMarksTheCopy) {
  registry_.Write([](BbsTable& t) { t.Find(1)->AutoQuote = true; });
  // With its prefix of 4 characters a quoted line takes 72 more, so the 200 become 72 + 72 + 56.
  // The selection covers 150 of them, from offset 6 behind "first" and its break, and the reply
  // carries the first 128.
  Add("Lunch", {"first", std::string(200, 'w')});
  Run(0, DialogScript(1000)
             .SelectText(res::kReaderText, 6, 6 + 150)
             .Key(Plain('r'))
             .Press(kRespondButton)  // the buffer is no longer empty: no second quote
             .Press(kNewMessageButton)
             .Press(kQuitButton));
  ASSERT_EQ(replies_.size(), 3u);
  EXPECT_EQ(replies_[0].selected, std::string(128, 'w'));
  // The request carries the very entry of the list besides a copy of it.
  EXPECT_EQ(replies_[0].message, At(0));
  EXPECT_FALSE(replies_[0].entry.IsNewMessage());
  EXPECT_TRUE(replies_[2].entry.IsNewMessage());
  // The mark for a new message goes on the copy only; set on the list's entry it would turn the
  // received message into a new one.
  EXPECT_FALSE(At(0)->IsNewMessage());
  // The long line goes on in quoted lines of its own, each with the prefix.
  EXPECT_EQ(quotes_.lines(), (std::vector<std::string>{"JQP>first", "JQP>" + std::string(72, 'w'),
                                                       "JQP>" + std::string(72, 'w'),
                                                       "JQP>" + std::string(56, 'w')}));
}

// ---- filters, taglines, folders, Chronicle ----------------------------------------

TEST_F(ReaderTest, CtrlFAddsFiltersAndEscapeClosesTheReader) {
  // Escape used to open Add filter with "sender" chosen, one Enter away from
  // filtering out a sender for good.
  Add("Make money fast", {"Buy n\x81w", "cheap"});
  Add("Second");
  // One answer is taken per call: sender, subject, selected text, nothing. An empty vector at the
  // end shows that Ctrl+F reached the service four times.
  std::vector<int> answers = {1, 2, 3, 0};
  services_.add_filter = [&](QWidget*) {
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  Run(0, DialogScript(1000)
             .Key(Ctrl('F'))
             .Key(Ctrl('F'))
             .SelectText(res::kReaderText, 4, 7)
             .Key(Ctrl('F'))
             .Key(Ctrl('F'))  // nothing chosen
             .Press(kQuitButton));
  EXPECT_TRUE(answers.empty());
  // Offsets 4 to 7 are the three characters "nüw" as shown. The filter keeps them in the message's
  // own encoding, with ü as the byte 81, so that they match the stored text.
  EXPECT_EQ(filters_.SaveText(),
            "from John Q Public\r\nsubject Make money fast\r\ntext n\x81w\r\n");

  // Escape quits as Quit does, and keeps the mark checked on the message.
  answers = {1};
  EXPECT_EQ(Run(1, DialogScript(1000).Key(Plain('k')).Key(Plain(fw::kKeyEscape))),
            ReaderExit::kQuit);
  // The one answer is still there, so Escape did not call the Add filter service.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(record_.view, nullptr);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveKeep);
}

TEST_F(ReaderTest, AddTaglineAppendsARecordOrSaysWhyNot) {
  Add("a", {"Carpe diem, my friend"});
  // The first dialog is confirmed and the second cancelled, so exactly one record must be in the
  // file.
  Run(0,
      DialogScript(1000)
          .SelectText(res::kReaderText, 0, 10)
          .Key(Plain('t'))
          .Key(Plain('T'))
          .Press(kQuitButton),
      {DialogScript(res::kAddTaglineDialogId)
           .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kAddTaglineEntry), "Carpe diem"); })
           .Press(fw::kIdOk),
       DialogScript(res::kAddTaglineDialogId).Press(fw::kIdCancel)});
  // A record is one length byte and 64 bytes of text filled up with zeros: 10, "Carpe diem", then
  // 54 zeros.
  std::string expected(65, '\0');
  expected[0] = 10;
  expected.replace(1, 10, "Carpe diem");
  EXPECT_EQ(testing::ReadText(dir_ / "TAGLINES.QP"), expected);

  // The tagline file cannot be written: an error box naming it; the reader goes on.
  config_.TaglineFile = "NODIR/TAG.QP";
  Run(0,
      DialogScript(1000)
          .SelectText(res::kReaderText, 0, 5)
          .Key(Plain('t'))
          .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
          .Press(kQuitButton),
      {DialogScript(res::kAddTaglineDialogId).Press(fw::kIdOk)});
  // One box after both runs also shows that neither the tagline added nor the one cancelled before
  // raised any.
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kError);
  EXPECT_NE(user_.boxes()[0].text.find("NODIR/TAG.QP"), std::string::npos);
}

TEST_F(ReaderTest, FileInFolder) {
  Add("a");
  Add("b");
  std::int32_t chosen = 0;
  // `chosen` is read at the time of the call, so the same function answers 0 in the first run and
  // 7 in the second.
  services_.select_folder = [&](QWidget*) { return chosen; };
  Run(0, DialogScript(1000).Key(Plain('f')).Press(kQuitButton));
  EXPECT_FALSE(At(0)->IsInFolder());  // no folder chosen: nothing changes
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveNone);
  // The message was filed with Keep, but the buttons kept showing Discard,
  // and the next move wrote Discard back: processing deleted the filed message.
  chosen = 7;
  Run(0, DialogScript(1000)
             .Key(Plain('d'))
             .Press(kFileButton)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.CheckedOf({res::kReaderExpire, res::kReaderDiscard, res::kReaderKeep}),
                         res::kReaderKeep);
             })
             .Key(Plain('n'))
             .Press(kQuitButton));
  EXPECT_TRUE(At(0)->IsInFolder());
  EXPECT_EQ(At(0)->FolderNumber, 7);
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveKeep);
}

TEST_F(ReaderTest, AReplyNotYetSentKeepsItsMarkAndDate) {
  // Passing an outgoing message gave it its conference's default (here
  // Discard) and an expiry a week ahead: processing or the expiry check then
  // deleted a reply that was never sent.
  const EntryPtr reply = Add("My answer", {"Text"}, 4);
  // Set before the reader first shows the message, because that showing would give a received
  // message its expiry date.
  reply->SetOutgoing(true);
  Add("after");
  // The reply is passed twice, by the first and the last 'n'. The 'p' between them leaves the
  // received message and so stores its default.
  Run(0, DialogScript(1000)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.CheckedOf({res::kReaderExpire, res::kReaderDiscard, res::kReaderKeep}),
                         fw::kNoId);
               EXPECT_FALSE(d.IsEnabled(res::kReaderExpiryDay));  // nothing to expire
             })
             .Key(Plain('n'))
             .Key(Plain('p'))
             .Key(Plain('n'))
             .Press(kQuitButton));
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveNone);
  EXPECT_EQ(At(0)->ExpiryDate, 0u);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveExpire);  // a received message gets its default

  // A mark the user checks is the user's.
  Run(0, DialogScript(1000).Key(Ctrl('D')).Press(kQuitButton));
  // Ctrl+D stores the mark although the message is outgoing, but even then no expiry date is set.
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(At(0)->ExpiryDate, 0u);
}

TEST_F(ReaderTest, TheMarkCheckedIsStoredBeforeBulkMarkQuitAndConferenceList) {
  // Bulk mark's "unmarked" choices overrode the mark just checked, and Quit
  // and Conference list dropped it.
  Add("a");
  Add("b");
  // Gives Expire to messages that have no option yet. The first message escapes it only because
  // its Discard is in the entry before the service is called.
  services_.bulk_mark = [this](ViewRecord& r, QWidget*) {
    ApplyBulkMark(*r.view, list_, BulkMark::kUnmarkedExpire, kToday);
  };
  Run(0, DialogScript(1000).Key(Plain('d')).Key(Plain('b')).Press(kQuitButton));
  EXPECT_EQ(At(0)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveExpire);

  Run(1, DialogScript(1000).Key(Plain('k')).Press(kQuitButton));
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveKeep);
  // Checks the other way out on a message that already holds Keep: the newly checked Discard must
  // replace it.
  EXPECT_EQ(Run(1, DialogScript(1000).Key(Plain('d')).Press(kConferenceListButton)),
            ReaderExit::kConferenceList);
  EXPECT_EQ(At(1)->ArchiveOption, kArchiveDiscard);
  // Nothing checked: Quit gives no default (the message was not passed).
  Add("c");
  Run(2, DialogScript(1000).Press(kQuitButton));
  EXPECT_EQ(At(2)->ArchiveOption, kArchiveNone);
}

TEST_F(ReaderTest, ChronicleBackToOutgoing) {
  Add("mine");
  Add("received");
  At(0)->SetChronicle(true);
  // The answers are used in turn: No leaves the message in the Chronicle, and Yes to the second
  // question moves it to the outgoing ones.
  user_.AnswerNo().AnswerYes();
  Run(0, DialogScript(1000)
             .Key(Plain('x'))
             .Inspect([this](Dialog&) { EXPECT_TRUE(At(0)->IsChronicle()); })
             .Key(Plain('X'))
             .Key(Plain('n'))
             .Key(Plain('x'))  // not a Chronicle message: no question
             .Press(kQuitButton));
  EXPECT_FALSE(At(0)->IsChronicle());
  EXPECT_TRUE(At(0)->IsOutgoing());
  EXPECT_FALSE(At(1)->IsOutgoing());
  // Two questions for three presses of the key: the received message raised none.
  ASSERT_EQ(user_.boxes().size(), 2u);
  EXPECT_EQ(user_.boxes()[0].caption, "Chronicle");
  EXPECT_EQ(user_.boxes()[0].text, "Move message to outgoing file?");
}

TEST_F(ReaderTest, PrintAndBulkMarkGoToTheirServices) {
  Add("a");
  int printed = 0;
  // Adds position + 1, so a call on the first message counts 1 and a call on a wrong message would
  // spoil the total of 3.
  services_.print = [&](ViewRecord& r, QWidget*) { printed += static_cast<int>(r.position) + 1; };
  services_.bulk_mark = [this](ViewRecord&, QWidget*) {
    // Changes the entry while the reader is open. The buttons must be loaded from it again once
    // the service returns, or they would still show the state from before.
    list_.Edit(*At(0), [](MessageEntry& m) { m.ArchiveOption = kArchiveKeep; });
  };
  Run(0, DialogScript(1000)
             .Key(Ctrl('P'))
             .Press(2010)
             .Key(Plain(fw::kKeyF12))
             .Inspect([](Dialog&) {
               // The menu is a pop-up window of its own, so it is found through the application
               // and not through the reader's dialog.
               auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
               ASSERT_NE(menu, nullptr);
               for (QAction* a : menu->actions()) {
                 // The text includes the mark of the shortcut letter, so moving the "&" in the
                 // menu breaks the match.
                 if (a->text() == QStringLiteral("Print m&essage")) a->trigger();
               }
               // Triggering an item from code does not close the menu, and the script's next step
               // is meant for the reader.
               menu->close();
             })
             .Key(Plain('b'))
             .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderKeep)); })
             .Press(kQuitButton));
  // Ctrl+P, the button and the pop-up menu item.
  EXPECT_EQ(printed, 3);
}

TEST_F(ReaderTest, F12ShowsThePopupMenuWhoseItemsAreTheReadersCommands) {
  Add("a");
  Add("b");
  Run(0, DialogScript(1000)
             .Key(Plain(fw::kKeyF12))
             .Inspect([](Dialog&) {
               auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
               ASSERT_NE(menu, nullptr);
               for (QAction* a : menu->actions()) {
                 if (a->text() == QStringLiteral("&Next message")) a->trigger();
               }
               menu->close();
             })
             .Inspect([](Dialog& d) {
               // The second of two messages is shown, so the menu item did what the Next button
               // does.
               EXPECT_NE(d.widget()->windowTitle().toStdString().find("2/2"), std::string::npos);
             })
             .Press(kQuitButton));
}

// ---- external programs ------------------------------------------------------------

TEST_F(ReaderTest, FunctionKeyProgramRewritesTheMessage) {
  Add("Lunch", {"Original text"});
  const std::int32_t old_offset = At(0)->TextOffset;
  // The script adds its line only if %A was replaced by the name of the exchange file. It changes
  // to its own directory first, where that file lies.
  testing::WriteScript(dir_ / "fn.sh",
                       "cd \"$(dirname \"$0\")\" || exit 1\n"
                       "test \"$1\" = ORIGINAL.MSG || exit 1\n"
                       "printf 'Added by the script\\r\\n' >> \"$1\"\n");
  // The commands count from 0, so entry 1 belongs to F2, sent below as F1 + 1.
  config_.FunctionKeys[1] = "fn.sh %A";  // F2
  Run(0, DialogScript(1000)
             .Key(Plain(fw::kKeyF1 + 1))
             .Inspect(AwaitFunctionKey)
             .Inspect([](Dialog& d) {
               EXPECT_EQ(d.FullText(res::kReaderText), "Original text\nAdded by the script\n");
             })
             .Key(Plain(fw::kKeyF1 + 2))  // F3 has no command: nothing happens
             .Press(kQuitButton));
  EXPECT_TRUE(user_.boxes().empty());
  // The header file holds addressee, sender and subject in this order, one per line.
  EXPECT_EQ(testing::ReadText(dir_ / kOriginalHeaderFile), "All\r\nJohn Q Public\r\nLunch\r\n");
  // A new text block at the end of the text file; the old one stays until a pack.
  EXPECT_GT(At(0)->TextOffset, old_offset);
  TextLines now, before;
  ASSERT_TRUE(base_.ReadMessageText(*At(0), now).whole());
  EXPECT_EQ(now, (TextLines{"Original text", "Added by the script"}));
  // A copy set back to the old place and its single line reads the earlier block without touching
  // the entry in the list.
  MessageEntry old = list_.Copy(*At(0));
  old.TextOffset = old_offset;
  old.LineCount = 1;
  ASSERT_TRUE(base_.ReadMessageText(old, before).whole());
  EXPECT_EQ(before, (TextLines{"Original text"}));
}

TEST_F(ReaderTest, FunctionKeyProgramThatDeletesTheFileLeavesTheMessage) {
  // A program that removed the file used to read as a change, and reading
  // the missing file then failed.
  Add("Lunch", {"Original text"});
  const std::int32_t offset = At(0)->TextOffset;
  // The command has no %A; the exchange file is written all the same, and the script finds it in
  // its own directory.
  testing::WriteScript(dir_ / "rm.sh", "rm \"$(dirname \"$0\")/ORIGINAL.MSG\"\n");
  config_.FunctionKeys[8] = "rm.sh";  // F9
  Run(0, DialogScript(1000)
             .Key(Plain(fw::kKeyF1 + 8))
             .Inspect(AwaitFunctionKey)
             .Inspect([](Dialog& d) { EXPECT_EQ(d.FullText(res::kReaderText), "Original text\n"); })
             .Press(kQuitButton));
  // An unchanged offset shows that no new text block was stored.
  EXPECT_EQ(At(0)->TextOffset, offset);
  EXPECT_TRUE(user_.boxes().empty());
}

TEST_F(ReaderTest, ExchangeFilesThatCannotBeWrittenAreAnErrorBox) {
  // This used to end the program, losing every change not yet saved.
  Add("Lunch");
  // A directory with the file's name makes opening it for writing fail.
  std::filesystem::create_directory(dir_ / "ORIGINAL.MSG");
  testing::WriteScript(dir_ / "never.sh", "touch \"$(dirname \"$0\")/ran\"\n");
  config_.FunctionKeys[1] = "never.sh";
  // There is nothing to wait for after the key, since no program is started when the exchange
  // files fail.
  Run(0, DialogScript(1000).Key(Plain(fw::kKeyF1 + 1)).Press(kQuitButton));
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kError);
  EXPECT_NE(user_.boxes()[0].text.find("ORIGINAL.MSG"), std::string::npos);
  // The script would have left this file, so its absence shows that the program did not run on
  // incomplete exchange files.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
}

TEST_F(ReaderTest, BrowserGetsTheSelectedTextAsItsOnlyArgument) {
  Add("Links", {"see https://example.org/a b here", "-rf"});
  // Puts each argument in brackets of its own, so an address split at its space would show as two
  // pairs.
  testing::WriteScript(
      dir_ / "browser.sh",
      "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
  testing::Signal finished;
  // `finished` is declared before the launcher and so outlives it, because the launcher's callback
  // raises it.
  BrowserLauncher browsers(runner_, dir_.path(), nullptr, [&] { finished.Raise(); });
  services_.launch_browser = [&](std::string_view program, std::string_view argument) {
    browsers.Launch(program, argument);
  };
  config_.BrowserProgram = "browser.sh";
  // Offsets 4 to 27 are the 23 characters of the address with its space. The first line takes 32
  // and its break one more, so "-rf" starts at 33.
  Run(0, DialogScript(1000)
             .SelectText(res::kReaderText, 4, 27)
             .Press(kBrowserButton)
             .SelectText(res::kReaderText, 33, 36)  // "-rf" would be an option
             .Press(kBrowserButton)
             .Press(kQuitButton));
  // The launch returns at once and the reader can end before the script does, so the file may be
  // read only after this.
  finished.Wait();
  // One run for two presses: the text starting with "-" raised the error box and started nothing.
  EXPECT_EQ(browsers.JoinFinished(), 1u);
  EXPECT_EQ(testing::ReadText(dir_ / "args"), "[https://example.org/a b]");
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_NE(user_.boxes()[0].text.find("\"-\""), std::string::npos);

  // No browser set: a notice that says where to set one.
  config_.BrowserProgram = "";
  Run(0, DialogScript(1000).Press(kBrowserButton).Press(kQuitButton));
  ASSERT_EQ(user_.boxes().size(), 2u);
  EXPECT_NE(user_.boxes()[1].text.find("Configure > Externals > Utilities"), std::string::npos);
}

}  // namespace
}  // namespace qp
