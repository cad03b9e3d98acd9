#include "print/page_layout.h"

#include <algorithm>

namespace qp {
namespace {

// Characters of a UTF-8 text: every byte that does not continue a character.
std::size_t CharacterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void PadTo(std::string& text, std::size_t characters) {
  const std::size_t have = CharacterCount(text);
  if (have < characters) text.append(characters - have, ' ');
}

// The drawing position and what has been drawn, in the page's own
// coordinates (origin bottom left, y up); ops come out with y down.
class PageCursor {
 public:
  explicit PageCursor(const PageMetrics& m) : m_(m) {}

  void MoveTo(int x, int y) { x_ = x, y_ = y; }

  // An outline box from the position to (x, y).
  void BoxTo(int x, int y) { Box(DrawOp::Kind::kRoundedBox, x, y); }
  void FilledBoxTo(int x, int y) { Box(DrawOp::Kind::kFilledBox, x, y); }

  // Draws `text` at the position (nothing for an empty text), then goes to
  // the start of the next line down, unless that would leave the page, in
  // which case the position stays. True when the next line is off the page.
  bool PrintLine(const std::string& text) {
    if (!text.empty()) {
      ops_.push_back({.kind = DrawOp::Kind::kText, .x1 = x_, .y1 = Down(y_), .text = text});
    }
    const int next = y_ - m_.char_height;
    if (next > 0) MoveTo(0, next);
    return next <= 0;
  }

  std::vector<DrawOp> Take() { return std::move(ops_); }

 private:
  int Down(int y) const { return m_.height - y; }

  void Box(DrawOp::Kind kind, int x, int y) {
    const int top = std::max(y, y_), bottom = std::min(y, y_);
    ops_.push_back({.kind = kind,
                    .x1 = std::min(x, x_),
                    .y1 = Down(top),
                    .x2 = std::max(x, x_),
                    .y2 = Down(bottom)});
    MoveTo(x, y);
  }

  const PageMetrics& m_;
  int x_ = 0;
  int y_ = 0;
  std::vector<DrawOp> ops_;
};

}  // namespace

int FirstPageCapacity(const PageMetrics& m) {
  const int ch = std::max(m.char_height, 1);
  return std::max((m.height - 8 * ch - 30) / ch - 1, 1);
}

int LaterPageCapacity(const PageMetrics& m) {
  const int ch = std::max(m.char_height, 1);
  return std::max((m.height - 4 * ch - 30) / ch - 1, 1);
}

std::vector<PageLines> Paginate(std::size_t line_count, const PageMetrics& m) {
  const auto first = static_cast<std::size_t>(FirstPageCapacity(m));
  const auto later = static_cast<std::size_t>(LaterPageCapacity(m));
  std::vector<PageLines> pages{{0, std::min(line_count, first)}};
  while (pages.back().end < line_count) {
    const std::size_t start = pages.back().end;
    pages.push_back({start, std::min(line_count, start + later)});
  }
  return pages;
}

PageRange PagesToPrint(std::int64_t first, std::int64_t last, std::size_t page_count) {
  const std::int64_t count = static_cast<std::int64_t>(page_count);
  const std::int64_t from = std::max<std::int64_t>(first, 1);
  const std::int64_t to = std::min(last, count);
  if (from > to) return PageRange{1, 0};
  return PageRange{static_cast<int>(from), static_cast<int>(to)};
}

std::vector<std::string> HeaderLines(const PrintHeader& h) {
  std::string first = "     #" + std::to_string(h.message_number);
  PadTo(first, 15);
  first += h.bbs_id;
  PadTo(first, 24);
  first += std::to_string(h.conference_number) + ":   " + h.conference_name;
  return {first, "     Date: " + h.date, "       To: " + h.to, "     From: " + h.from,
          "     Subj: " + h.subject};
}

std::string FooterText(int page, int page_count) {
  return "Page " + std::to_string(page) + " of " + std::to_string(page_count);
}

std::vector<DrawOp> LayOutPage(const PrintHeader& header, std::span<const std::string> lines,
                               int page, int page_count, const PageMetrics& m) {
  const int w = m.width, h = m.height, ch = m.char_height;
  PageCursor c(m);
  if (page == 1) {
    // A double frame around the header block.
    c.MoveTo(0, h - 5 * ch - 30);
    c.BoxTo(w - 1, h - 2);
    c.MoveTo(2, h - 5 * ch - 28);
    c.BoxTo(w - 3, h - 4);
    c.MoveTo(0, h - ch - 15);
    for (const std::string& line : HeaderLines(header)) c.PrintLine(line);
    c.MoveTo(0, h - 7 * ch - 30);
  } else {
    c.MoveTo(0, h - ch - 30);
    c.BoxTo(w - 1, h - 4);
    c.MoveTo(2, h - ch - 28);
    c.BoxTo(w - 3, h - 4);
    c.MoveTo(15, h - ch - 15);
    c.PrintLine("     " + header.subject);
    c.MoveTo(0, h - 3 * ch - 30);
  }
  for (const std::string& line : lines) c.PrintLine(line);
  c.MoveTo(0, ch);
  c.PrintLine(FooterText(page, page_count));
  // A solid bar across the page above the footer.
  c.MoveTo(0, 2 * ch + 5);
  c.FilledBoxTo(w - 1, 2 * ch + 10);
  return c.Take();
}

}  // namespace qp
