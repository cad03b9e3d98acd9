// How stored bytes are shown in dialogs, and how typed text is cut to a field.
//
// The message base and the registry keep texts exactly as they came: QWK
// texts in code page 437 (or UTF-8, as some boards write a text that code
// page 437 cannot hold), SOUP texts in UTF-8 (or Latin-1 when they are not
// valid UTF-8). Dialogs take UTF-8, so every stored text passes through here
// on its way to the screen.
//
//   d.AddItem(id, qp::DisplayText(conference.Name.View(), qp::OriginOf(bbs)));
//   d.SetText(id, qp::DisplayField(entry.FromName.View(), qp::OriginOf(bbs)));
//   config.EmailAddress = qp::CutUtf8(d.Text(5185), 30);   // never half a character
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/cp437.h"

namespace qp {

struct BbsEntry;

enum class TextOrigin {
  kQwk,   // code page 437
  kSoup,  // UTF-8 when valid, else Latin-1
  kUtf8,  // a QWK text written in UTF-8 (code page 437 should a line not be valid)
};

// The origin of the texts of a BBS: kSoup for the SOUP source, kQwk for every
// other BBS and for none (null).
TextOrigin OriginOf(const BbsEntry* bbs);

// The origin of one text of a board whose origin is `board`: a QWK text (a
// field, or a message's lines taken together) that is valid UTF-8 and holds
// more than ASCII (IsUtf8Text) is kUtf8; every other text keeps `board`.
//
//   const TextOrigin origin = qp::OriginOfText(qp::OriginOf(bbs), lines);
//   for (const auto& line : lines) shown += qp::DisplayText(line, origin);
TextOrigin OriginOfText(TextOrigin board, std::string_view bytes);
TextOrigin OriginOfText(TextOrigin board, const std::vector<std::string>& lines);

// A field (FromName, ToName, Subject) of a board whose origin is `board`, as
// shown: DisplayText with the field's own origin.
std::string DisplayField(std::string_view bytes, TextOrigin board);

// `bytes` as UTF-8 for display. Bytes below 0x80 stay as they are.
std::string DisplayText(std::string_view bytes, TextOrigin origin);

// A line of a text file that a program or the user wrote (an imported
// file, a quote header template, an external editor's reply), as the user
// sees it: valid UTF-8 as it stands, other bytes in the code page of
// `origin` (a template in code page 437 shows its box-drawing characters).
std::string FileLineToShown(std::string_view bytes, TextOrigin origin);

// A text as the user sees it (UTF-8), back in the bytes the message base
// keeps for a text of `origin`: code page 437 for a QWK text (kept as UTF-8
// when it holds a character code page 437 lacks, as the board may read it);
// UTF-8 as it is for every other origin. A selection taken from a shown
// message becomes a filter this way.
std::string StoredText(std::string_view shown, TextOrigin origin);

// A conference as the conference boxes show it: the number, two blanks and
// the name (as shown).
std::string ConferenceText(std::int32_t number, std::string_view shown_name);
// The same with the name the number has in `bbs` (empty without one, or
// without a board).
std::string ConferenceText(std::int32_t number, const BbsEntry* bbs);

// The conference a conference box's text names: the number in front of the
// first blank (the whole text without a blank); 0 when that is not a number
// (digits only, at most 9 of them).
std::int32_t ConferenceNumberOf(std::string_view box_text);

}  // namespace qp
