// The reply editor's text rules that need no window: the lines of the text
// area as it shows them turned into the lines a reply stores, typed text
// turned into a board's bytes and back, and the conference box's texts.
//
//   std::vector<std::string> lines = qp::TextToLines(dialog.DisplayedLines(text_area));
//   qp::BoardText stored = qp::ToBoardText(lines[0], qp::TextOrigin::kQwk);
//   if (stored.lacking) TellOnce("a character became ?");
//
// Texts as the user sees them are UTF-8 and lengths count characters; board
// texts are the bytes the message base keeps (display_text.h). Any thread;
// nothing here is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialog.h"  // DisplayLine: no Qt inside
#include "reading/display_text.h"

namespace qp {

// Every stored line of a typed reply has at most this many characters ...
inline constexpr std::size_t kReplyLineLength = 76;
// ... and a longer one is broken at the last blank among this many.
inline constexpr std::size_t kReplyBreakWithin = 75;

// The lines of a reply from the lines its text area shows, in order.
//
// A line the area broke is joined with what follows it; a line the user ended
// stays a line. A line longer than kReplyLineLength characters is broken at
// the last blank among its first kReplyBreakWithin characters; the text
// behind that blank is carried to the front of the next shown line (one
// blank between, that line's own blanks at both ends removed) when the area
// broke the line, and becomes a line of its own when the user ended it (or
// when the next shown line is blank). Blanks at the end of a line the area
// broke stay in the stored line.
//
// A line that has no blank among its first kReplyBreakWithin characters is
// cut after kReplyLineLength characters and the rest carried the same way,
// so a word longer than a line is split, never lost; a carried text that
// becomes a line of its own is broken by the same rule, so every line keeps
// to kReplyLineLength. Where the area broke a line inside a word (a line it
// broke that does not end in a blank), the two shown lines are one text.
//
// An empty text gives one line holding a blank, and a text ending in a line
// end gets a last line holding a blank.
std::vector<std::string> TextToLines(const std::vector<fw::DisplayLine>& shown);

// The lines of a reply written in a text file (the external editor's), each
// a line the user ended: a line longer than kReplyLineLength characters is
// broken as TextToLines breaks a line the user ended, into lines of their
// own. Nothing is lost and no character is split.
std::vector<std::string> BreakLongLines(const std::vector<std::string>& shown);

// A text as a board keeps it.
struct BoardText {
  std::string bytes;
  bool lacking = false;  // a character the board's code page lacks became "?"
};

// Typed UTF-8 as the board's bytes: code page 437 for a QWK board (a
// character it lacks becomes "?"), UTF-8 as it stands for the SOUP source.
BoardText ToBoardText(std::string_view shown, TextOrigin origin);

// A line of a text file that a program or the user wrote, as the board's
// bytes: valid UTF-8 is converted as typed text is; other bytes are taken
// to be the board's own already and are kept.
BoardText FileLineToBoardText(std::string_view bytes, TextOrigin origin);

// A line of such a file as the user sees it: FileLineToShown (display_text.h).

}  // namespace qp
