// The text files of a QWK packet: CONTROL.DAT and DOOR.ID.
//
// Lines end in CR LF, or in LF alone when the door ran on Unix, and the last
// line may lack its end; a line is read up to 255 characters.
//
// CONTROL.DAT
//   1     board name                           BoardName
//   2-3   city, telephone                      skipped
//   4     sysop, "," more text                 text before the comma: ControlInfo
//   5     registration number "," BBS ID       after the first comma, 8 characters
//   6     creation time                        skipped
//   7     user name                            UserName of a new board
//   8-10  menu, netmail conference, count      skipped
//   11    number of conferences minus one, N
//   12..  N + 1 pairs: conference number, conference name
//
// DOOR.ID: "KEY = value" lines, each read to 32 characters.
//
//   qp::Result<qp::ControlData> c = qp::ParseControlFile(text);
//   qp::BbsEntry board = qp::NewBoardFromControl(*c);
//   qp::ApplyDoorId(door_text, board);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/registry.h"
#include "util/status.h"

namespace qp {

inline constexpr char kControlFile[] = "CONTROL.DAT";
inline constexpr char kMessagesFile[] = "MESSAGES.DAT";
inline constexpr char kDoorIdFile[] = "DOOR.ID";

struct ControlData {
  std::string board_name;    // line 1
  std::string bbs_id;        // ":", "\" and "/" already made "_"
  std::string control_info;  // line 4 before its first comma
  std::string user_name;     // line 7
  std::vector<std::pair<std::int32_t, std::string>> conferences;
};

// Splits a packet's text file into lines (CR LF or LF), each cut to `limit`.
std::vector<std::string> SplitPacketLines(std::string_view text, std::size_t limit = 255);

// The BBS ID of line 5: the text after its first comma cut to 8 characters
// (not trimmed), or its first 8 characters; made FileSafeBbsId because the
// ID names files.
std::string BbsIdFromLine(std::string_view line5);

// Reads CONTROL.DAT. A file without the lines it must hold (11 lines, then
// N + 1 pairs) or without a BBS ID is kCorrupt, naming what is missing.
Result<ControlData> ParseControlFile(std::string_view text);

// A new QWK board from CONTROL.DAT: Kind "QWK", BoardName, ControlInfo,
// BbsId, UserName and the conferences (archive option Expire), with
// auto-quote on; the number is the caller's.
BbsEntry NewBoardFromControl(const ControlData& control);

// Applies CONTROL.DAT's conference list to a known board: a conference whose
// name differs is renamed, or added when its number is new (a new number
// with an empty name is not added).
void RefreshConferences(const ControlData& control, ConferenceList& conferences);

// Applies DOOR.ID: CONTROLNAME sets ControlName; CONTROLTYPE ADD, DROP and
// RESET set the three commands. Nothing is ever cleared.
void ApplyDoorId(std::string_view text, BbsEntry& board);

}  // namespace qp
