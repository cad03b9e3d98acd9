// make_qwk_packet: writes a QWK packet of made-up messages, zipped with the
// real zip, for demo data and manual tests.
//
//   make_qwk_packet --out in/DEMO.QWK --bbs DEMO --conferences 5 --messages 200
//                   [--lines 8] [--first 1] [--lower-case] [--unix] [--no-index]
//   make_qwk_packet --out in/DEMO.QWK --bbs DEMO --demo     (a board's mail, readable)
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/packet_maker.h"
#include "util/runner.h"

namespace {

int Usage() {
  std::cerr
      << "usage: make_qwk_packet --out FILE [--bbs ID] [--conferences N] [--messages N]\n"
         "                       [--lines N] [--first N] [--lower-case] [--unix] [--no-index]\n"
         "                       [--demo] [--name BOARD-NAME]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string bbs = "DEMO";
  int conferences = 3;
  int messages = 30;
  int lines = 6;
  int first = 1;  // the number of the first message
  bool lower = false;
  bool unix_ends = false;
  bool no_index = false;
  bool demo = false;
  std::string name;  // the board's name in CONTROL.DAT; empty: the plan's
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--out") {
      const char* v = value();
      if (v == nullptr) return Usage();
      out = v;
    } else if (a == "--bbs") {
      const char* v = value();
      if (v == nullptr) return Usage();
      bbs = v;
    } else if (a == "--conferences" || a == "--messages" || a == "--lines" || a == "--first") {
      const char* v = value();
      if (v == nullptr) return Usage();
      const int n = std::atoi(v);
      if (n < 1) return Usage();
      (a == "--conferences" ? conferences
       : a == "--messages"  ? messages
       : a == "--lines"     ? lines
                            : first) = n;
    } else if (a == "--lower-case") {
      lower = true;
    } else if (a == "--unix") {
      unix_ends = true;
    } else if (a == "--no-index") {
      no_index = true;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--name") {
      const char* v = value();
      if (v == nullptr) return Usage();
      name = v;
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();

  qp::PacketPlan plan =
      demo ? qp::DemoPacket(bbs) : qp::SyntheticPacket(bbs, conferences, messages, lines);
  for (qp::MadeMessage& m : plan.messages) m.number += first - 1;
  if (!name.empty()) plan.board_name = name;
  plan.lower_case_names = lower;
  plan.lf_only = unix_ends;
  if (no_index) plan.index = qp::IndexStyle::kNone;
  qp::PosixSessionRunner runner;
  const qp::Status st = qp::MakeQwkPacket(plan, out, runner);
  if (!st.ok()) {
    std::cerr << "make_qwk_packet: " << st.message() << "\n";
    return 1;
  }
  std::cout << out << ": " << plan.messages.size() << " messages in " << plan.conferences.size()
            << " conferences\n";
  return 0;
}
