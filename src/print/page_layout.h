// How a printed message is laid out: which text lines go on which page, and
// what each page shows where. Pure functions, no printer needed; the print
// thread (print_job.h) paints what they give.
//
//   const qp::PageMetrics m{.width = 2480, .height = 3508, .char_width = 25, .char_height = 50};
//   std::vector<qp::PageLines> pages = qp::Paginate(lines.size(), m);
//   qp::PageRange range = qp::PagesToPrint(first, last, pages.size());
//   for (int p = range.first; p <= range.last; ++p)
//     for (const qp::DrawOp& op : qp::LayOutPage(header, PageText(p), p, pages.size(), m)) ...
//
// Units are device pixels of the page. The layout is worked out with the
// origin at the bottom left and y running up, as the page was designed, and
// every DrawOp is handed out with y running down from the top (y = H - y'),
// as a painter takes it. A text op's y is its baseline. Lines are never
// wrapped: a line wider than the page is drawn whole and the page edge cuts it.
//
// Texts are UTF-8, already converted for display (display_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qp {

struct PageMetrics {
  int width = 0;        // W
  int height = 0;       // H
  int char_width = 0;   // cw, the font's average character width
  int char_height = 0;  // ch, the font's character box height
};

// The text lines [first, end) of one page.
struct PageLines {
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const PageLines&, const PageLines&) = default;
};

// Lines that page 1 holds under its header, and every later page under its
// subject line; never below 1, so that a page too small for its font still
// advances.
int FirstPageCapacity(const PageMetrics& m);
int LaterPageCapacity(const PageMetrics& m);

// The pages of a text of `line_count` lines; at least one (an empty text
// prints one page). There is no limit on the number of pages.
std::vector<PageLines> Paginate(std::size_t line_count, const PageMetrics& m);

// The pages from `first` to `last` that exist, 1-based: pages below 1 are
// left out, `last` is cut to `page_count`. Empty (first > last) when none is
// left; the job is then started and ended without a page.
struct PageRange {
  int first = 1;
  int last = 0;
  bool empty() const { return first > last; }
  friend bool operator==(const PageRange&, const PageRange&) = default;
};
PageRange PagesToPrint(std::int64_t first, std::int64_t last, std::size_t page_count);

// The message's facts printed in the header, as shown.
struct PrintHeader {
  std::int32_t message_number = 0;
  std::string bbs_id{};
  std::int32_t conference_number = 0;
  std::string conference_name{};
  std::string date{};  // the reader's date text
  std::string to{};
  std::string from{};
  std::string subject{};
};

// The five header lines of page 1: number, BBS and conference; date; to;
// from; subject. Padding counts characters, not bytes.
std::vector<std::string> HeaderLines(const PrintHeader& header);

// "Page 2 of 5".
std::string FooterText(int page, int page_count);

struct DrawOp {
  enum class Kind {
    kRoundedBox,  // outline, corners rounded by an ellipse of 10 x 10 pixels
    kFilledBox,   // solid, square corners
    kText,        // `text` with its baseline at (x1, y1)
  };
  Kind kind = Kind::kText;
  // Boxes: left, top, right, bottom, all inclusive. Text: x1, y1.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text{};
  friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

// Everything drawn on page `page` of `page_count`, whose text lines are
// `lines`, in drawing order.
std::vector<DrawOp> LayOutPage(const PrintHeader& header, std::span<const std::string> lines,
                               int page, int page_count, const PageMetrics& m);

}  // namespace qp
