// Making QWK packets: the files a mail door would put in a packet, written
// from a description, and zipped with the real zip. Used by the tests, the
// benchmark, the demo data and tools/make_qwk_packet; this is the one place
// that writes packets.
//
//   qp::PacketPlan plan;
//   plan.bbs_id = "MYBBS";
//   plan.conferences = {{0, "Main"}, {1, "Chat"}};
//   plan.messages.push_back({.conference = 1, .number = 7, .lines = {"Hello"}});
//   qp::Status st = qp::MakeQwkPacket(plan, dir / "MYBBS.QWK", runner);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "util/runner.h"
#include "util/status.h"

namespace qp {

struct MadeMessage {
  std::int32_t conference = 0;
  std::int32_t number = 1;
  char status = ' ';
  std::string date = "01-15-24";
  std::string time = "10:30";
  std::string to = "ALL";
  std::string from = "SYSOP";
  std::string subject = "Hello";
  std::vector<std::string> lines;
  // The text begins with "To:" and "From:" lines naming `to` and `from` in
  // full and an empty line, as boards write names longer than the header's
  // 25 characters (the header keeps their first 25 bytes).
  bool name_lines = false;
  // Written in the header instead of the true block count when not 0 (for
  // damaged packets).
  std::int32_t block_count_override = 0;
};

enum class IndexStyle {
  kPerConference,  // NNN.NDX per conference with messages, and PERSONAL.NDX
  kPersonalOnly,   // only PERSONAL.NDX (listing every message)
  kNone,           // no index file at all
};

struct PacketPlan {
  std::string board_name = "QuillPost Test BBS";
  std::string sysop = "Sysop Name";
  std::string bbs_id = "MYBBS";
  std::string user_name = "JOHN DOE";
  std::vector<std::pair<std::int32_t, std::string>> conferences = {{0, "Main Board"}};
  std::vector<MadeMessage> messages;
  IndexStyle index = IndexStyle::kPerConference;
  bool lower_case_names = false;  // control.dat, messages.dat, 001.ndx
  bool lf_only = false;           // text files with LF line ends
  std::string door_id;            // DOOR.ID text; empty: no DOOR.ID
};

// The header block and text blocks of one message.
std::vector<std::uint8_t> MessageBlocks(const MadeMessage& message);

// The text of CONTROL.DAT.
std::string ControlText(const PacketPlan& plan);

// Writes the packet's files into `dir` (which exists); returns their paths.
std::vector<std::filesystem::path> WritePacketFiles(const PacketPlan& plan,
                                                    const std::filesystem::path& dir);

// Writes the files into a fresh directory next to `packet` and zips them
// into `packet` (replaced when it exists) with "zip -q -j -X".
Status MakeQwkPacket(const PacketPlan& plan, const std::filesystem::path& packet,
                     SessionRunner& runner);

// A packet of `messages` messages spread over `conferences` conferences,
// each of about `lines` lines, as the benchmark and the demo use.
PacketPlan SyntheticPacket(std::string bbs_id, int conferences, int messages, int lines);

// A small packet that reads like a board's mail: four conferences, threads
// with "Re:" subjects, a message to the user, a bulletin drawn with code
// page 437 box characters. For the demo data and the screenshots.
PacketPlan DemoPacket(std::string bbs_id);

// A packet as today's boards write one, in conference 0: names of 25, 26
// and 64 characters with "To:" and "From:" lines, a text in UTF-8 (euro
// sign, Japanese, emoji) and a sender in UTF-8 beside texts in code page 437,
// a bulletin in code page 437 box drawing, and a forwarded message whose text
// starts with a quoted "From:" line of another sender.
PacketPlan TodaysBoardPacket(std::string bbs_id);

}  // namespace qp
