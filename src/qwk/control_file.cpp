/*
 * Reads the text of a packet's CONTROL.DAT into a ControlData and carries it, together with the
 * door's key=value lines, into a board's settings. ParseControlFile either returns complete data
 * or a Corrupt status, so NewBoardFromControl and RefreshConferences can copy without checking
 * again. The first builds a new entry, the second only updates names in an existing list.
 * ApplyDoorId works separately on its own text and changes the board in place.
 */
#include "qwk/control_file.h"

#include "msgbase/message_entry.h"
#include "util/text.h"

namespace qp {
namespace {

// The limit covers the whole line: key, equals sign and value together.
constexpr std::size_t kDoorIdLine = 32;
constexpr std::size_t kFirstConferenceLine = 11;  // 0-based index of line 12

}  // namespace

std::vector<std::string> SplitPacketLines(std::string_view text, std::size_t limit) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitTextLines(text)) {
    // A line is read up to its CR.
    const std::size_t cr = line.find('\r');
    if (cr != std::string_view::npos) line = line.substr(0, cr);
    lines.emplace_back(line.substr(0, limit));
  }
  return lines;
}

std::string BbsIdFromLine(std::string_view line5) {
  // "1234,LONGBOARD" gives the 8 characters "LONGBOAR" to FileSafeBbsId; without a comma the
  // line's own first 8 are used. The result can be empty, which ParseControlFile refuses.
  const std::size_t comma = line5.find(',');
  return FileSafeBbsId(comma == std::string_view::npos ? Left(line5, 8)
                                                       : Left(line5.substr(comma + 1), 8));
}

Result<ControlData> ParseControlFile(std::string_view text) {
  const std::vector<std::string> lines = SplitPacketLines(text);
  // Guards the fixed indexes 0 to 10 used below.
  if (lines.size() < kFirstConferenceLine) {
    return Status::Corrupt("CONTROL.DAT holds " + IntToText(static_cast<long long>(lines.size())) +
                           " lines, fewer than the 11 it must hold.");
  }
  ControlData c;
  c.board_name = std::string(Trim(lines[0]));
  c.bbs_id = BbsIdFromLine(lines[4]);
  if (c.bbs_id.empty()) return Status::Corrupt("CONTROL.DAT names no BBS ID in its line 5.");
  const std::size_t comma = lines[3].find(',');
  if (comma != std::string::npos) c.control_info = lines[3].substr(0, comma);
  c.user_name = lines[6];
  const long long last = TextToInt(lines[10]);
  if (last < 0 || last > 65535) {
    return Status::Corrupt("CONTROL.DAT line 11 gives " + lines[10] +
                           " as the number of conferences minus one.");
  }
  // The file gives the count minus one, so 0 means one conference and 65535 means 65536.
  const std::size_t pairs = static_cast<std::size_t>(last) + 1;
  // Each conference takes two lines, number then name. A value of 2 means 3 conferences and 11 + 6
  // = 17 lines; with only 14, the message reports (14 - 11) / 2 = 1 listed. Further lines are
  // ignored.
  if (lines.size() < kFirstConferenceLine + 2 * pairs) {
    return Status::Corrupt(
        "CONTROL.DAT announces " + IntToText(static_cast<long long>(pairs)) +
        " conferences but lists only " +
        IntToText(static_cast<long long>((lines.size() - kFirstConferenceLine) / 2)) + ".");
  }
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::string& number = lines[kFirstConferenceLine + 2 * i];
    const std::string& name = lines[kFirstConferenceLine + 2 * i + 1];
    c.conferences.emplace_back(static_cast<std::int32_t>(TextToInt(number)), name);
  }
  return c;
}

BbsEntry NewBoardFromControl(const ControlData& control) {
  BbsEntry b;
  b.Kind = kKindQwk;
  b.BbsId = control.bbs_id;
  b.ControlInfo = control.control_info;
  b.UserName = control.user_name;
  b.BoardName = control.board_name;
  // A reply starts with the message quoted; BBS Configuration turns it off.
  b.AutoQuote = true;
  for (const auto& [number, name] : control.conferences) {
    b.conferences.Add(number, name, false, false, kArchiveExpire);
  }
  return b;
}

void RefreshConferences(const ControlData& control, ConferenceList& conferences) {
  // Only conferences named in the packet are visited; others in the list are left alone.
  for (const auto& [number, name] : control.conferences) {
    // Compared as stored, so a name longer than 64 is not renamed each time.
    const CountedString<64> stored_name(name);
    if (conferences.Name(number) != stored_name.View()) {
      conferences.SetName(number, name);
    }
  }
}

void ApplyDoorId(std::string_view text, BbsEntry& board) {
  for (const std::string& line : SplitPacketLines(text, kDoorIdLine)) {
    // The first equals sign divides the line, so a value may contain more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // empty key: nothing to apply
    // Both views point into this line and are valid for this pass of the loop only.
    const std::string_view key = Trim(std::string_view(line).substr(0, eq));
    const std::string_view value = Trim(std::string_view(line).substr(eq + 1));
    if (key == "CONTROLNAME") {
      board.ControlName = value;
    } else if (key == "CONTROLTYPE") {
      // Each line can turn on one command, so several CONTROLTYPE lines add up. A command that is
      // not named keeps the board's earlier setting, and other values or lower case change
      // nothing.
      if (value == "ADD") board.AddCommand = "ADD";
      if (value == "DROP") board.DropCommand = "DROP";
      if (value == "RESET") board.ResetCommand = "RESET";
    }
  }
}

}  // namespace qp
