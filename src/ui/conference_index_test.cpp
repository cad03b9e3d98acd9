/*
 * Tests the conference index: first the text of a single line, then the whole dialog, driven by
 * scripted keys and buttons. The fixture appends messages to a list, builds a view over them in
 * its record and runs the dialog with callbacks that note their calls. The usual order is to build
 * the view, queue one script per dialog in the order the dialogs open, and then call Run, which
 * plays them. Results are read from the exit code, the record, the noted calls and the entry
 * handles, which still work after the dialog has released the view.
 */
#include "ui/conference_index.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "reading/reader_logic.h"
#include "resources/aux_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::KeyPress;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::AddBbs;
using testing::ScopedClock;

constexpr DateTimeParts kNow{2026, 12, 16, 13, 30, 0};

// An index line as the list holds it: its columns, tab after tab.
std::string Line(std::string_view mark, std::string_view number, std::string_view date,
                 std::string_view from, std::string_view to, std::string_view subject) {
  // The mark goes in without a tab before it, so an unmarked line starts with a tab and still has
  // all six columns.
  std::string line(mark);
  for (std::string_view column : {number, date, from, to, subject}) {
    line += '\t';
    line += column;
  }
  return line;
}

// Builds an entry with the fixed date of 1 December 2026, which is why most expected lines read
// "Dec 1 2026"; the time of day never shows.
MessageEntry Message(std::string_view from, std::string_view to, std::string_view subject,
                     std::uint16_t option = kArchiveNone, std::int32_t bbs = 1) {
  MessageEntry e = MakeEntry(1, 0, bbs);
  e.FromName = from;
  e.ToName = to;
  e.Subject = subject;
  e.ArchiveOption = option;
  e.Date = PackDate({2026, 12, 1, 8, 5, 4});
  return e;
}

// Pins the text of one line without opening a dialog. The numbered case shows that months are not
// all cut to three letters ("July" beside "Dec"). The origin decides how name bytes are read: byte
// 0x81 of a QWK message becomes the UTF-8 bytes C3 BC, while a SOUP message already holds C3 BC
// and passes unchanged.
TEST(IndexLineTest, ColumnsOfTheLine) {
  const std::string long_name = std::string(64, 'x');
  MessageEntry numbered = Message("A", "B", "S", kArchiveKeep);
  numbered.MessageNumber = 1234567;
  numbered.Date = PackDate({1999, 7, 31, 23, 59, 58});
  struct Case {
    const char* name;
    MessageEntry entry;
    TextOrigin origin;
    std::string expected;
  } cases[] = {
      {"Keep, short names", Message("JOHN SMITH", "ALL", "Hello", kArchiveKeep), TextOrigin::kQwk,
       Line("K", "1", "Dec 1 2026", "JOHN SMITH", "ALL", "Hello")},
      {"Discard and Expire", Message("A", "B", "S", kArchiveDiscard), TextOrigin::kQwk,
       Line("D", "1", "Dec 1 2026", "A", "B", "S")},
      {"no option: an empty mark", Message("A", "B", "S"), TextOrigin::kQwk,
       Line("", "1", "Dec 1 2026", "A", "B", "S")},
      {"number and date", numbered, TextOrigin::kQwk,
       Line("K", "1234567", "July 31 1999", "A", "B", "S")},
      // The list cuts on the screen; the line keeps every character.
      {"long names stay whole", Message(long_name, long_name, long_name, kArchiveExpire),
       TextOrigin::kQwk, Line("E", "1", "Dec 1 2026", long_name, long_name, long_name)},
      {"empty names", Message("", "", ""), TextOrigin::kQwk,
       Line("", "1", "Dec 1 2026", "", "", "")},
      {"a tab in a name is a blank", Message("A\tB", "C", "D\tE"), TextOrigin::kSoup,
       Line("", "1", "Dec 1 2026", "A B", "C", "D E")},
      {"code page 437 names", Message("M\x81LLER", "J\x94RG", "\xAB"), TextOrigin::kQwk,
       Line("", "1", "Dec 1 2026", "M\xC3\xBCLLER", "J\xC3\xB6RG", "\xC2\xBD")},
      {"UTF-8 names of a SOUP message", Message("M\xC3\xBCller", "All", "Gr\xC3\xBC\xC3\x9F"),
       TextOrigin::kSoup,
       Line("", "1", "Dec 1 2026", "M\xC3\xBCller", "All", "Gr\xC3\xBC\xC3\x9F")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexLine(c.entry, c.origin), c.expected) << c.name;
  }
}

// The column `n` (from 0) of an index line.
std::string Column(const std::string& line, std::size_t n) {
  // Each pass moves begin just past the next tab: in K, tab, 1, tab, Dec, column 2 starts at index
  // 4. The line must hold at least n tabs.
  std::size_t begin = 0;
  for (std::size_t i = 0; i < n; ++i) begin = line.find('\t', begin) + 1;
  // For the last column find returns npos; the length then reaches far past the end, and substr
  // stops at the end of the line.
  return line.substr(begin, line.find('\t', begin) - begin);
}

class ConferenceIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::testing::TestApplication();
    AddBbs(registry_, 1, "MYBBS", {{0, "Main"}});
  }

  // A record over messages numbered 1.. with the given subjects, in that
  // order (sort key Number).
  std::vector<EntryPtr> MakeView(const std::vector<MessageEntry>& messages,
                                 std::size_t position = 0) {
    // Each call replaces the record's view but leaves earlier messages in list_, so a test that
    // loops over cases sees just the new ones. The returned handles share the list's entries,
    // which lets a test read the marks and flags the dialog sets.
    std::vector<EntryPtr> entries;
    record_.view = std::make_unique<View>(list_, SortKey::kNumber);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      MessageEntry e = messages[i];
      // Numbers rise in the given order and replace the one set by Message, so sorting by number
      // keeps that order.
      e.MessageNumber = static_cast<std::int32_t>(i + 1);
      const std::size_t at = list_.Append(std::move(e));
      record_.view->Insert(at);
      entries.push_back(list_.At(at));
    }
    record_.position = position;
    return entries;
  }

  std::vector<MessageEntry> Plain(int count) {
    std::vector<MessageEntry> m;
    for (int i = 0; i < count; ++i) {
      m.push_back(Message("FROM " + std::to_string(i), "TO", "Subject " + std::to_string(i)));
    }
    return m;
  }

  // Plays the queued scripts against record_. The callbacks note values at the moment of the call.
  // A record without a view is noted as 99, so that it can't be mistaken for an empty view, which
  // gives 0.
  IndexExit Run() {
    ConferenceIndexServices services{
        list_, registry_, [&](ViewRecord& r) { read_at_.push_back(r.position); },
        [&](ViewRecord& r) { ended_.push_back(r.view ? r.view->size() : 99); }};
    return RunConferenceIndexDialog(record_, services, nullptr);
  }

  std::vector<std::string> Lines(const Dialog& d) {
    std::vector<std::string> lines;
    for (int i = 0; i < d.ItemCount(res::kIndexList); ++i)
      lines.push_back(d.ItemText(res::kIndexList, i));
    return lines;
  }

  ScopedClock clock_{kNow};
  // record_ holds a view built over list_, so list_ is declared first and is destroyed after it.
  MessageList list_;
  Registry registry_;
  ViewRecord record_;
  std::vector<std::size_t> read_at_;  // positions open_reader was called with
  std::vector<std::size_t> ended_;    // view sizes end_of_messages was called with
};

TEST_F(ConferenceIndexTest, ListsTheViewInAFixedPitchFontAndSelectsThePosition) {
  MakeView({Message("JOHN SMITH", "ALL", "Hello", kArchiveKeep), Message("ANN", "BOB", "Re: Hi"),
            Message("CAROL", "ALL", "Bye")},
           1);
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId)
                  .Inspect([&](Dialog& d) {
                    EXPECT_EQ(Lines(d),
                              (std::vector<std::string>{
                                  Line("K", "1", "Dec 1 2026", "JOHN SMITH", "ALL", "Hello"),
                                  Line("", "2", "Dec 1 2026", "ANN", "BOB", "Re: Hi"),
                                  Line("", "3", "Dec 1 2026", "CAROL", "ALL", "Bye")}));
                    EXPECT_EQ(d.SelectedItem(res::kIndexList), 1);
                    EXPECT_EQ(d.FocusId(), res::kIndexList);
                    auto* list = d.widget()->findChild<QTreeWidget*>();
                    // A failed ASSERT returns from this lambda only, which is enough to keep the
                    // null pointer from being used below.
                    ASSERT_NE(list, nullptr);
                    // QFontInfo describes the font that was actually matched; QFont would report
                    // only what was asked for.
                    EXPECT_TRUE(QFontInfo(list->font()).fixedPitch());
                    // Under the titles of its columns.
                    QStringList titles;
                    for (int i = 0; i < list->columnCount(); ++i)
                      titles.append(list->headerItem()->text(i));
                    EXPECT_EQ(titles.join(QLatin1Char(',')),
                              QStringLiteral("Mark,Number,Date,From,To,Subject"));
                  })
                  .Press(kIdCancel));
  EXPECT_EQ(Run(), IndexExit::kClosed);
  EXPECT_EQ(record_.view, nullptr);  // Cancel releases the view
  EXPECT_TRUE(read_at_.empty());
}

TEST_F(ConferenceIndexTest, OkEnterAndDoubleClickOpenTheReaderAtTheChosenLine) {
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> choose;
  } cases[] = {
      {"OK", [](DialogScript& s) { s.Select(res::kIndexList, 2).Press(kIdOk); }},
      {"Enter", [](DialogScript& s) { s.Select(res::kIndexList, 2).Key({fw::kKeyEnter}); }},
      {"double click", [](DialogScript& s) { s.Activate(res::kIndexList, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read_at_.clear();
    MakeView(Plain(4));
    ScriptedUser user;
    DialogScript script(res::kConferenceIndexDialogId);
    c.choose(script);
    user.Expect(script);
    EXPECT_EQ(Run(), IndexExit::kRead);
    EXPECT_EQ(read_at_, std::vector<std::size_t>{2});  // once
    EXPECT_EQ(record_.position, 2u);
    EXPECT_NE(record_.view, nullptr);  // handed on with the record
  }
}

TEST_F(ConferenceIndexTest, MarkingKeysSetTheOptionAndAltMovesDown) {
  const PackedDate week_ahead = DefaultExpiryDate(kNow);
  const PackedDate set_before = PackDate({2027, 3, 1, 9, 0, 0});
  struct Case {
    KeyPress key;
    int start_line;
    std::uint16_t option;
    char letter;
    int line_after;
  } cases[] = {
      {{'D', true, false}, 0, kArchiveDiscard, 'D', 0},
      {{'K', true, false}, 1, kArchiveKeep, 'K', 1},
      {{'E', true, false}, 2, kArchiveExpire, 'E', 2},
      {{'D', false, true}, 0, kArchiveDiscard, 'D', 1},
      {{'K', false, true}, 1, kArchiveKeep, 'K', 2},
      {{'E', false, true}, 1, kArchiveExpire, 'E', 2},
      // Alt+E on the last line marks it and stays there.
      {{'E', false, true}, 2, kArchiveExpire, 'E', 2},
      // Lower case arrives too (Caps Lock).
      {{'k', true, false}, 0, kArchiveKeep, 'K', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.key.key)) + (c.key.ctrl ? " ctrl " : " alt ") +
                 std::to_string(c.start_line));
    std::vector<MessageEntry> messages = Plain(3);
    messages[1].ExpiryDate = set_before;  // line 1 has a date already
    const std::vector<EntryPtr> entries = MakeView(messages);
    ScriptedUser user;
    user.Expect(DialogScript(res::kConferenceIndexDialogId)
                    .Select(res::kIndexList, c.start_line)
                    .Key(c.key)
                    .Inspect([&](Dialog& d) {
                      EXPECT_EQ(d.SelectedItem(res::kIndexList), c.line_after);
                      EXPECT_EQ(Column(d.ItemText(res::kIndexList, c.start_line), 0),
                                std::string(1, c.letter));
                    })
                    .Press(kIdCancel));
    Run();
    // The dialog was left by Cancel, yet the mark is expected to stay: the keys write to the entry
    // itself and Cancel does not undo them.
    const MessageEntry& marked = *entries[static_cast<std::size_t>(c.start_line)];
    EXPECT_EQ(marked.ArchiveOption, c.option);
    const PackedDate expected_expiry = c.start_line == 1            ? set_before
                                       : c.option == kArchiveExpire ? week_ahead
                                                                    : 0;
    EXPECT_EQ(marked.ExpiryDate, expected_expiry);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (static_cast<int>(i) != c.start_line) {
        EXPECT_EQ(entries[i]->ArchiveOption, kArchiveNone);
      }
    }
  }
}

TEST_F(ConferenceIndexTest, OtherKeysMarkNothing) {
  const std::vector<EntryPtr> entries = MakeView(Plain(2));
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId)
                  .Key({'X', true, false})
                  .Key({'d'})
                  .Key({'D', false, false, true})  // Shift+D: a character, not a mark
                  .Press(kIdCancel));
  Run();
  for (const EntryPtr& e : entries) EXPECT_EQ(e->ArchiveOption, kArchiveNone);
}

TEST_F(ConferenceIndexTest, SortReordersTheLinesAndSelectsTheFirst) {
  std::vector<MessageEntry> messages = {Message("Bob", "Zed", "Re: beta"),
                                        Message("Al", "Yan", "Gamma"),
                                        Message("Cy", "Xia", "alpha")};
  struct Case {
    int button;  // 0: none checked; -1: Cancel
    // By subject the order is alpha, Re: beta, Gamma, since a leading "Re: " is skipped and case
    // is ignored. A plain byte comparison would give Gamma, Re: beta, alpha, and so Al, Bob, Cy.
    std::vector<std::string> senders;
  } cases[] = {
      {res::kSortSender, {"Al", "Bob", "Cy"}},
      {res::kSortRecipient, {"Cy", "Al", "Bob"}},
      {res::kSortSubject, {"Cy", "Bob", "Al"}},
      {res::kSortNumber, {"Bob", "Al", "Cy"}},
      {0, {"Bob", "Al", "Cy"}},
      {-1, {"Bob", "Al", "Cy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    MakeView(messages, 2);
    ScriptedUser user;
    // Pressing Sort opens the second dialog from within the first, so the sort script runs between
    // that Press and the Inspect after it.
    user.Expect(DialogScript(res::kConferenceIndexDialogId)
                    .Press(res::kIndexSort)
                    .Inspect([&](Dialog& d) {
                      std::vector<std::string> senders;
                      for (const std::string& line : Lines(d)) senders.push_back(Column(line, 3));
                      EXPECT_EQ(senders, c.senders);
                      EXPECT_EQ(d.SelectedItem(res::kIndexList), 0);
                    })
                    .Press(kIdOk));
    DialogScript sort(res::kSortOptionsDialogId);
    sort.Inspect([](Dialog& d) {
      for (int id : {res::kSortSender, res::kSortRecipient, res::kSortSubject, res::kSortNumber})
        EXPECT_FALSE(d.IsChecked(id)) << id;
    });
    if (c.button > 0) sort.Check(c.button);
    user.Expect(sort.Press(c.button < 0 ? kIdCancel : kIdOk));
    EXPECT_EQ(Run(), IndexExit::kRead);
    EXPECT_EQ(record_.position, 0u);
  }
}

// The deleted flags are set after the view was built, so the index still opens with two lines and
// sorting drops them. It then closes on its own, with kClosed rather than the kEndOfMessages that
// processing reports.
TEST_F(ConferenceIndexTest, SortThatLeavesNoMessageClosesTheIndex) {
  const std::vector<EntryPtr> entries = MakeView(Plain(2));
  for (const EntryPtr& e : entries) e->SetDeleted(true);
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId).Press(res::kIndexSort));
  user.Expect(DialogScript(res::kSortOptionsDialogId).Check(res::kSortSender).Press(kIdOk));
  EXPECT_EQ(Run(), IndexExit::kClosed);
  EXPECT_EQ(record_.view, nullptr);
}

TEST_F(ConferenceIndexTest, ProcessRemovesMarkedMessagesAndSelectsTheFirstLine) {
  const std::vector<EntryPtr> entries =
      MakeView({Message("A", "X", "1", kArchiveDiscard), Message("B", "X", "2"),
                Message("C", "X", "3", kArchiveKeep), Message("D", "X", "4")},
               3);
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId)
                  .Press(res::kIndexProcess)
                  .Inspect([&](Dialog& d) {
                    ASSERT_EQ(d.ItemCount(res::kIndexList), 2);
                    EXPECT_EQ(Column(d.ItemText(res::kIndexList, 0), 3), "B");
                    EXPECT_EQ(Column(d.ItemText(res::kIndexList, 1), 3), "D");
                    EXPECT_EQ(d.SelectedItem(res::kIndexList), 0);
                  })
                  .Press(kIdOk));
  EXPECT_EQ(Run(), IndexExit::kRead);
  EXPECT_EQ(record_.position, 0u);
  EXPECT_TRUE(entries[0]->IsDeleted());
  EXPECT_TRUE(entries[2]->IsArchived());
  EXPECT_FALSE(entries[1]->IsDeleted() || entries[1]->IsArchived());
  EXPECT_TRUE(ended_.empty());
}

// An Expire mark takes a message out of the view as well, so nothing is left. The index closes by
// itself, hence no closing step in the script.
TEST_F(ConferenceIndexTest, ProcessThatEmptiesTheViewAsksForEndOfMessages) {
  MakeView({Message("A", "X", "1", kArchiveDiscard), Message("B", "X", "2", kArchiveExpire)});
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId).Press(res::kIndexProcess));
  EXPECT_EQ(Run(), IndexExit::kEndOfMessages);
  EXPECT_EQ(ended_, std::vector<std::size_t>{0});  // once, with the record and its empty view
  EXPECT_TRUE(read_at_.empty());
}

TEST_F(ConferenceIndexTest, BulkMarksEveryLineAndKeepsTheSelection) {
  const std::vector<EntryPtr> entries = MakeView(Plain(3), 1);
  ScriptedUser user;
  user.Expect(DialogScript(res::kConferenceIndexDialogId)
                  .Select(res::kIndexList, 2)
                  .Press(res::kIndexBulk)
                  .Inspect([&](Dialog& d) {
                    for (const std::string& line : Lines(d)) EXPECT_EQ(Column(line, 0), "E");
                    EXPECT_EQ(d.SelectedItem(res::kIndexList), 2);
                  })
                  .Press(kIdCancel));
  user.Expect(DialogScript(res::kBulkMarkDialogId).Check(res::kBulkAllExpire).Press(kIdOk));
  Run();
  for (const EntryPtr& e : entries) EXPECT_EQ(e->ArchiveOption, kArchiveExpire);
}

// No dialog script is queued: a null view and a view without messages must both end in the message
// box alone, and the record has no view afterwards.
TEST_F(ConferenceIndexTest, AnEmptyViewGetsANoticeInsteadOfTheIndex) {
  for (bool with_view : {false, true}) {
    SCOPED_TRACE(with_view);
    record_.view = with_view ? std::make_unique<View>(list_, SortKey::kSubject) : nullptr;
    ScriptedUser user;
    EXPECT_EQ(Run(), IndexExit::kClosed);
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].caption, "Conference Index");
    EXPECT_EQ(user.boxes()[0].text, "No messages.");
    EXPECT_TRUE(user.dialogs_run().empty());
    EXPECT_EQ(record_.view, nullptr);
  }
}

}  // namespace
}  // namespace qp
