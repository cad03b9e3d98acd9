#include "print/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

using Kind = DrawOp::Kind;

// W 800, H 1000, ch 20: page 1 holds (1000 - 160 - 30) div 20 - 1 = 39 lines,
// a later page (1000 - 80 - 30) div 20 - 1 = 43.
constexpr PageMetrics kPage{.width = 800, .height = 1000, .char_width = 10, .char_height = 20};

TEST(PageLayoutTest, CapacitiesFollowThePageAndFontSize) {
  EXPECT_EQ(FirstPageCapacity(kPage), 39);
  EXPECT_EQ(LaterPageCapacity(kPage), 43);
  // A font taller than the page still puts one line on each page.
  const PageMetrics huge{.width = 800, .height = 1000, .char_width = 100, .char_height = 400};
  EXPECT_EQ(FirstPageCapacity(huge), 1);
  EXPECT_EQ(LaterPageCapacity(huge), 1);
}

TEST(PageLayoutTest, PaginatesAfterTheFirstPageByTheLaterCapacity) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::vector<PageLines> pages;
  };
  const Case cases[] = {
      {"empty text: one empty page", 0, {{0, 0}}},
      {"one line", 1, {{0, 1}}},
      {"page 1 full", 39, {{0, 39}}},
      {"one line more", 40, {{0, 39}, {39, 40}}},
      {"three pages", 39 + 43 + 1, {{0, 39}, {39, 82}, {82, 83}}},
      {"page 2 full", 39 + 43, {{0, 39}, {39, 82}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Paginate(c.lines, kPage), c.pages) << c.name;
}

TEST(PageLayoutTest, LongTextsGetAllTheirPages) {
  // 64 pages used to be the most; a longer text lost its end.
  const std::vector<PageLines> pages = Paginate(39 + 43 * 69, kPage);
  ASSERT_EQ(pages.size(), 70u);
  EXPECT_EQ(pages.back(), (PageLines{39 + 43 * 68, 39 + 43 * 69}));
}

TEST(PageLayoutTest, PageRangeKeepsPagesThatExist) {
  struct Case {
    std::int64_t first, last;
    PageRange range;
  };
  const Case cases[] = {
      {1, 99, {1, 3}}, {0, 2, {1, 2}}, {-5, 1, {1, 1}}, {3, 3, {3, 3}},
      {4, 99, {1, 0}}, {2, 1, {1, 0}}, {0, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    const PageRange r = PagesToPrint(c.first, c.last, 3);
    EXPECT_EQ(r, c.range) << c.first << ".." << c.last;
    EXPECT_EQ(r.empty(), c.range.first > c.range.last);
  }
}

TEST(PageLayoutTest, HeaderLinesPadByCharacters) {
  PrintHeader h{.message_number = 42,
                .bbs_id = "MYBBS",
                .conference_number = 3,
                .conference_name = "Chat",
                .date = "Dec 1 2026  08:05:04",
                .to = "All",
                .from = "John Q Public",
                .subject = "Hello"};
  EXPECT_EQ(HeaderLines(h), (std::vector<std::string>{
                                "     #42       MYBBS    3:   Chat",
                                "     Date: Dec 1 2026  08:05:04",
                                "       To: All",
                                "     From: John Q Public",
                                "     Subj: Hello",
                            }));
  // A two-byte character counts as one column.
  h.bbs_id = "\xC3\x89TOILE";
  EXPECT_EQ(HeaderLines(h)[0], "     #42       \xC3\x89TOILE   3:   Chat");
  // A number too long for its column is not cut.
  h.message_number = 1234567890;
  h.bbs_id = "B";
  EXPECT_EQ(HeaderLines(h)[0], "     #1234567890B       3:   Chat");
}

TEST(PageLayoutTest, FirstPageHasTheFramedHeaderTheTextAndTheFooter) {
  const PrintHeader h{.message_number = 7,
                      .bbs_id = "B",
                      .conference_number = 1,
                      .conference_name = "C",
                      .date = "D",
                      .to = "T",
                      .from = "F",
                      .subject = "S"};
  const std::vector<std::string> lines{"first", "", "third"};
  const std::vector<DrawOp> ops = LayOutPage(h, lines, 1, 2, kPage);
  // Positions with y down: y = 1000 - y up.
  const std::vector<DrawOp> expected{
      {Kind::kRoundedBox, 0, 1000 - 998, 799, 1000 - 870},  // (0, H-5ch-30) to (W-1, H-2)
      {Kind::kRoundedBox, 2, 1000 - 996, 797, 1000 - 872},  // (2, H-5ch-28) to (W-3, H-4)
      {Kind::kText, 0, 1000 - 965, 0, 0, "     #7        B        1:   C"},  // H-ch-15
      {Kind::kText, 0, 1000 - 945, 0, 0, "     Date: D"},
      {Kind::kText, 0, 1000 - 925, 0, 0, "       To: T"},
      {Kind::kText, 0, 1000 - 905, 0, 0, "     From: F"},
      {Kind::kText, 0, 1000 - 885, 0, 0, "     Subj: S"},
      {Kind::kText, 0, 1000 - 830, 0, 0, "first"},  // H-7ch-30
      // The empty line draws nothing and takes its place.
      {Kind::kText, 0, 1000 - 790, 0, 0, "third"},
      {Kind::kText, 0, 1000 - 20, 0, 0, "Page 1 of 2"},  // (0, ch)
      {Kind::kFilledBox, 0, 1000 - 50, 799, 1000 - 45},  // (0, 2ch+5) to (W-1, 2ch+10)
  };
  EXPECT_EQ(ops, expected);
}

TEST(PageLayoutTest, LaterPagesShowTheSubjectInASmallerFrame) {
  const PrintHeader h{.subject = "Re: Plans"};
  const std::string long_line(500, 'x');  // 5000 pixels on an 800-pixel page
  const std::vector<std::string> lines{long_line, "next"};
  const std::vector<DrawOp> ops = LayOutPage(h, lines, 3, 3, kPage);
  const std::vector<DrawOp> expected{
      {Kind::kRoundedBox, 0, 1000 - 996, 799, 1000 - 950},    // (0, H-ch-30) to (W-1, H-4)
      {Kind::kRoundedBox, 2, 1000 - 996, 797, 1000 - 952},    // (2, H-ch-28) to (W-3, H-4)
      {Kind::kText, 15, 1000 - 965, 0, 0, "     Re: Plans"},  // (15, H-ch-15)
      // Not wrapped: the page edge cuts it.
      {Kind::kText, 0, 1000 - 910, 0, 0, long_line},  // H-3ch-30
      {Kind::kText, 0, 1000 - 890, 0, 0, "next"},
      {Kind::kText, 0, 1000 - 20, 0, 0, "Page 3 of 3"},
      {Kind::kFilledBox, 0, 1000 - 50, 799, 1000 - 45},
  };
  EXPECT_EQ(ops, expected);
}

TEST(PageLayoutTest, LinesBelowTheBottomStayOnTheLastLine) {
  // More lines than the page holds: once the next line would leave the page
  // the position stays, as the single-line printer does.
  const PageMetrics small{.width = 100, .height = 200, .char_width = 10, .char_height = 20};
  const std::vector<std::string> lines(12, "L");
  std::vector<int> ys;
  for (const DrawOp& op : LayOutPage(PrintHeader{}, lines, 2, 2, small))
    if (op.kind == Kind::kText && op.text == "L") ys.push_back(op.y1);
  // From y up 200-60-30 = 110 down by 20 to 10, then 10 again.
  EXPECT_EQ(ys, (std::vector<int>{90, 110, 130, 150, 170, 190, 190, 190, 190, 190, 190, 190}));
}

}  // namespace
}  // namespace qp
