/*
 * Pins down the exact wording of SummaryLine and the sums behind it. The first test is a table in
 * which each case fills a fresh summary through its function and gives the line expected. The
 * second builds two summaries with CountStored, merges them and clears the result, checking totals
 * and conference order on the way.
 */
#include "msgbase/import_summary.h"

#include <gtest/gtest.h>

#include <functional>

namespace qp {
namespace {

TEST(ImportSummary, OneLineForEveryOutcomeTable) {
  struct Case {
    const char* name;
    std::function<void(ImportSummary&)> fill;
    const char* line;
  };
  const Case cases[] = {
      {"an empty packet", [](ImportSummary&) {}, "NIGHTOWL.QWK: no messages"},
      {"one message", [](ImportSummary& s) { s.CountStored(1, false); },
       "NIGHTOWL.QWK: 1 message stored"},
      {"everything at once",
       [](ImportSummary& s) {
         // Spreads 12 messages over conferences 0, 1 and 2, four in each. The first three, one in
         // each conference, are addressed to the user, hence "(3 to you)".
         for (int i = 0; i < 12; ++i) s.CountStored(i % 3, i < 3);
         s.filtered = 2;
         s.duplicates = 40;
       },
       "NIGHTOWL.QWK: 12 messages stored (3 to you), 2 filtered out, 40 duplicates skipped"},
      {"all were there", [](ImportSummary& s) { s.duplicates = 52; },
       "NIGHTOWL.QWK: all 52 messages were already in the base"},
      {"the one was there", [](ImportSummary& s) { s.duplicates = 1; },
       "NIGHTOWL.QWK: its one message was already in the base"},
      {"only filtered", [](ImportSummary& s) { s.filtered = 3; },
       "NIGHTOWL.QWK: no messages stored, 3 filtered out"},
      {"resumed",
       [](ImportSummary& s) {
         s.CountStored(0, false);
         s.already_stored = 30;
       },
       "NIGHTOWL.QWK: 1 message stored, 30 stored before by an import that was cut short"},
      {"kept as .BAD after some",
       [](ImportSummary& s) {
         s.CountStored(0, false);
         s.CountStored(0, false);
         s.kept_bad = true;
         s.kept_as = "NIGHTOWL.QWK.BAD";
         s.why = "it holds no MESSAGES.DAT";
       },
       "NIGHTOWL.QWK: 2 messages stored; kept as NIGHTOWL.QWK.BAD: it holds no MESSAGES.DAT"},
      {"kept as .BAD at once, a reason of two lines",
       [](ImportSummary& s) {
         s.kept_bad = true;
         s.kept_as = "NIGHTOWL.QWK.BAD2";
         // The line end inside the reason must come out as a blank, since the summary has to stay
         // on one line.
         s.why = "the archiver ended with code 9\n(not a zip file)";
       },
       "NIGHTOWL.QWK: kept as NIGHTOWL.QWK.BAD2: the archiver ended with code 9 (not a zip file)"},
      {"stopped by a full disk",
       [](ImportSummary& s) {
         // Duplicates alone would read "all 4 messages were already in the base"; the failure flag
         // must prevent that. As something was counted, the outcome says that the import stopped,
         // not "not imported".
         s.duplicates = 4;
         s.left_in_place = true;
         s.why = "MSGTXT.DAT: No space left on device";
       },
       "NIGHTOWL.QWK: no messages stored, 4 duplicates skipped; the import stopped, and the "
       "packet stays for the next import: MSGTXT.DAT: No space left on device"},
      {"not imported",
       [](ImportSummary& s) {
         // Without any counts the line holds the outcome alone, with no "no messages" and no
         // semicolon.
         s.left_in_place = true;
         s.why = "it does not exist";
       },
       "NIGHTOWL.QWK: not imported: it does not exist"},
      {"not deleted",
       [](ImportSummary& s) {
         s.CountStored(0, true);
         s.not_deleted = true;
         s.why = "in: Permission denied";
       },
       "NIGHTOWL.QWK: 1 message stored (1 to you); the packet could not be deleted: in: "
       "Permission denied"},
  };
  for (const Case& c : cases) {
    ImportSummary s;
    s.packet = "NIGHTOWL.QWK";
    c.fill(s);
    EXPECT_EQ(SummaryLine(s), c.line) << c.name;
  }
}

TEST(ImportSummary, CountsByConferenceAndAddsUp) {
  ImportSummary a;
  // The numbers arrive out of order as 7, 2, 7, yet the list must come out ascending, with 7 held
  // once and counted twice.
  a.CountStored(7, true);
  a.CountStored(2, false);
  a.CountStored(7, false);
  a.filtered = 1;
  EXPECT_EQ(a.conferences, (std::vector<ConferenceArrival>{{2, "", 1, 0}, {7, "", 2, 1}}));
  ImportSummary b;
  b.CountStored(5, true);
  b.CountStored(7, true);
  b.duplicates = 3;
  b.already_stored = 4;
  // Conference 5 goes in between 2 and 7, and 7 grows to 2 + 1 = 3 stored and 1 + 1 = 2 to the
  // user. In total, 3 + 2 = 5 are stored and 1 + 2 = 3 are to the user.
  a.AddCounts(b);
  EXPECT_EQ(a.stored, 5);
  EXPECT_EQ(a.to_user, 3);
  EXPECT_EQ(a.filtered, 1);
  EXPECT_EQ(a.duplicates, 3);
  EXPECT_EQ(a.already_stored, 4);
  EXPECT_EQ(a.conferences,
            (std::vector<ConferenceArrival>{{2, "", 1, 0}, {5, "", 1, 1}, {7, "", 3, 2}}));
  a.ClearCounts();
  // Comparing with a new summary works because `a` was never given a packet name or an outcome;
  // ClearCounts would not reset those.
  EXPECT_EQ(a, ImportSummary{});
}

}  // namespace
}  // namespace qp
