#include "reading/reader_logic.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// A view over messages with the given subjects, in that order (sort key
// Number, messages numbered in order).
struct Subjects {
  explicit Subjects(std::vector<std::string> subjects) : view(list, SortKey::kNumber) {
    std::int32_t n = 0;
    for (const std::string& s : subjects) {
      MessageEntry e = MakeEntry(++n, 1, 1);
      e.Subject = s;
      view.Insert(list.Append(std::move(e)));
    }
  }
  MessageList list;
  View view;
};

TEST(ReaderLogicTest, SubjectKey) {
  EXPECT_EQ(SubjectKey("Re: Lunch "), "LUNCH");
  EXPECT_EQ(SubjectKey("  lunch"), "LUNCH");
  EXPECT_EQ(SubjectKey("Fwd: Re: Re:lunch"), "RE:LUNCH");  // up to the first "Re:"
  EXPECT_EQ(SubjectKey("RE: lunch"), "RE: LUNCH");         // "Re:" as written
}

TEST(ReaderLogicTest, NextThread) {
  // "Re:" and letter case do not split a thread for Next thread.
  Subjects s({"Lunch", "Re: lunch", "Re: LUNCH ", "Other", "Last"});
  struct Case {
    std::size_t from, to;
  } cases[] = {{0, 3}, {1, 3}, {3, 4}, {4, 4}};  // the last message stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(NextThread(s.view, c.from), c.to);
  }
  Subjects one_thread({"A", "Re: a"});
  EXPECT_EQ(NextThread(one_thread.view, 0), 1u);  // no other thread: the last message
}

TEST(ReaderLogicTest, PreviousThreadComparesSubjectsExactly) {
  Subjects s({"A", "A", "Re: A", "B", "B", "C"});
  struct Case {
    std::size_t from, to;
  } cases[] = {
      {5, 3},          // the run of B
      {4, 2},          // "Re: A" is a thread of its own here
      {3, 2}, {2, 0},  // the previous run starts at the view's first message
      {1, 0}, {0, 0},  // nothing moves at the first message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(PreviousThread(s.view, c.from), c.to);
  }
  Subjects starts_other({"X", "A", "A", "B"});
  EXPECT_EQ(PreviousThread(starts_other.view, 3), 1u);
  Subjects same({"A", "A", "A"});
  EXPECT_EQ(PreviousThread(same.view, 2), 0u);
}

TEST(ReaderLogicTest, DiscardThreadMarksTheRunAndEndsBehindIt) {
  Subjects s({"A", "Lunch", "re: x", "Re: LUNCH", "Other", "Re: other"});
  EXPECT_EQ(DiscardThread(s.list, s.view, 1), 2u);
  EXPECT_EQ(s.view.MessageAt(1)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(s.view.MessageAt(2)->ArchiveOption, kArchiveNone);
  // A run to the end of the view ends past its last message.
  EXPECT_EQ(DiscardThread(s.list, s.view, 4), 6u);
  EXPECT_EQ(s.view.MessageAt(4)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(s.view.MessageAt(5)->ArchiveOption, kArchiveDiscard);
  EXPECT_EQ(s.view.MessageAt(3)->ArchiveOption, kArchiveNone);
}

TEST(ReaderLogicTest, DateText) {
  EXPECT_EQ(DateText(PackDate({2026, 1, 5, 9, 3, 8})), "Jan 5 2026  09:03:08");
  EXPECT_EQ(DateText(PackDate({1999, 7, 31, 23, 59, 58})), "July 31 1999  23:59:58");
  EXPECT_EQ(DateText(PackDate({2001, 6, 1, 0, 0, 0})), "June 1 2001  00:00:00");
  EXPECT_EQ(DayText(PackDate({2026, 1, 5, 9, 3, 8})), "Jan 5 2026");
  EXPECT_EQ(DayText(PackDate({1999, 7, 31, 23, 59, 58})), "July 31 1999");
}

TEST(ReaderLogicTest, TitleLine) {
  TitleParts p{
      .message_number = 1234, .bbs_id = "MYBBS", .conference_number = 3, .conference_name = "Chat"};
  const std::string plain = TitleLine(p);
  ASSERT_EQ(plain.size(), 120u);
  EXPECT_EQ(plain.substr(0, 28), "#1234     MYBBS    3:   Chat");
  EXPECT_EQ(plain.find_first_not_of(' ', 28), std::string::npos);

  p.folder_number = 2;
  p.folder_description = "Recipes";
  p.is_private = true;
  const std::string both = TitleLine(p);
  ASSERT_EQ(both.size(), 120u);
  EXPECT_EQ(both.substr(55, 18), "   FOLDER: Recipes");
  EXPECT_EQ(both.substr(100, 12), "   (PRIVATE)");

  // Long texts are cut where the next part starts.
  p.conference_name = std::string(60, 'n');
  p.folder_description = std::string(64, 'f');
  const std::string cut = TitleLine(p);
  EXPECT_EQ(cut.substr(52, 14), "nnn   FOLDER: ");
  EXPECT_EQ(cut.substr(95, 17), "fffff   (PRIVATE)");
  EXPECT_EQ(cut.size(), 120u);

  TitleParts q{.message_number = 7, .bbs_id = "B", .conference_number = 0, .conference_name = "M"};
  EXPECT_EQ(ReaderTitle(q, 2, 120), "#7        B        0:   M   3/120");
}

TEST(ReaderLogicTest, DefaultExpiryIsAWeekAhead) {
  struct Case {
    DateTimeParts now;
    DateTimeParts expiry;
  } cases[] = {
      {{2026, 3, 10, 14, 20, 6}, {2026, 3, 17, 14, 20, 6}},
      {{2026, 1, 28, 8, 0, 0}, {2026, 2, 4, 8, 0, 0}},
      {{2028, 2, 25, 8, 0, 0}, {2028, 3, 4, 8, 0, 0}},  // February counts 28 days
      {{2026, 12, 30, 23, 59, 58}, {2027, 1, 6, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.month);
    EXPECT_EQ(UnpackDate(DefaultExpiryDate(c.now)), c.expiry);
  }
}

TEST(ReaderLogicTest, ExpiryYearsReachThisDecadeAndTheMessagesOwnYear) {
  // The old spin button stopped at 2008: no date of this decade could be shown.
  EXPECT_EQ(ExpiryYears(2026, 2026),
            (std::vector<int>{2026, 2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034, 2035, 2036}));
  EXPECT_EQ(ExpiryYears(2026, 2024).front(), 2024);
  EXPECT_EQ(ExpiryYears(2026, 2024).back(), 2036);
  EXPECT_EQ(ExpiryYears(2026, 2040).back(), 2040);
}

TEST(ReaderLogicTest, ExpiryDayReplacesTheDateAndKeepsTheTime) {
  const PackedDate before = PackDate({2026, 5, 1, 13, 45, 30});
  // February 31 is stored as it stands.
  EXPECT_EQ(UnpackDate(WithExpiryDay(before, 31, 2, 2027)),
            (DateTimeParts{2027, 2, 31, 13, 45, 30}));
}

TEST(ReaderLogicTest, ArchiveOptionOnLeaving) {
  struct Case {
    std::uint16_t checked, current;
    std::uint8_t conference_default;
    std::uint16_t result;
  } cases[] = {
      {kArchiveKeep, kArchiveDiscard, 1, kArchiveKeep},  // the checked button wins
      {kArchiveNone, kArchiveKeep, 1, kArchiveKeep},     // filed: Keep stays
      {kArchiveNone, kArchiveNone, 1, kArchiveDiscard},  // the conference default
      {kArchiveNone, kArchiveNone, 0, kArchiveExpire},   // a default stored as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveOptionOnLeaving(c.checked, c.current, c.conference_default), c.result);
  }
}

}  // namespace
}  // namespace qp
