// How stored bytes are shown in dialogs, and how typed text is cut to a field.
//
// The message base and the registry keep texts exactly as they came: QWK
// texts in code page 437, SOUP texts in UTF-8 (or Latin-1 when they are not
// valid UTF-8). Dialogs take UTF-8, so every stored text passes through here
// on its way to the screen.
//
//   d.AddItem(id, qp::DisplayText(conference.Name.View(), qp::OriginOf(bbs)));
//   config.EmailAddress = qp::CutUtf8(d.Text(5185), 30);   // never half a character
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/cp437.h"

namespace qp {

struct BbsEntry;

enum class TextOrigin {
  kQwk,   // code page 437
  kSoup,  // UTF-8 when valid, else Latin-1
};

// The origin of the texts of a BBS: kSoup for the SOUP source, kQwk for every
// other BBS and for none (null).
TextOrigin OriginOf(const BbsEntry* bbs);

// `bytes` as UTF-8 for display. Bytes below 0x80 stay as they are.
std::string DisplayText(std::string_view bytes, TextOrigin origin);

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
