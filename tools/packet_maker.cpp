#include "tools/packet_maker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "qwk/qwk_format.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

void PutField(std::uint8_t* block, std::size_t at, std::size_t width, std::string_view text) {
  std::memcpy(block + at, text.data(), std::min(width, text.size()));
}

std::string Name(const PacketPlan& plan, std::string name) {
  if (plan.lower_case_names) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

void WriteText(const std::filesystem::path& p, const std::string& text) {
  WriteFileOrDie(p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string ThreeDigits(std::int32_t n) {
  std::string s = IntToText(n);
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

std::vector<std::uint8_t> MessageBlocks(const MadeMessage& m) {
  std::vector<std::uint8_t> text;
  for (const std::string& line : m.lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(kQwkLineEnd);
  }
  const std::size_t text_blocks = std::max<std::size_t>(1, (text.size() + kQwkBlockSize - 1) / kQwkBlockSize);
  std::vector<std::uint8_t> out((text_blocks + 1) * kQwkBlockSize, ' ');
  std::uint8_t* h = out.data();
  h[qwk_offset::kStatus] = static_cast<std::uint8_t>(m.status);
  PutField(h, qwk_offset::kNumber, 7, IntToText(m.number));
  PutField(h, qwk_offset::kDate, 8, m.date);
  PutField(h, qwk_offset::kTime, 5, m.time);
  PutField(h, qwk_offset::kTo, kQwkFieldWidth, m.to);
  PutField(h, qwk_offset::kFrom, kQwkFieldWidth, m.from);
  PutField(h, qwk_offset::kSubject, kQwkFieldWidth, m.subject);
  const std::int32_t count =
      m.block_count_override != 0 ? m.block_count_override : static_cast<std::int32_t>(text_blocks + 1);
  PutField(h, qwk_offset::kBlocks, 6, IntToText(count));
  h[qwk_offset::kActive] = kQwkActive;
  h[qwk_offset::kConference] = static_cast<std::uint8_t>(m.conference & 0xFF);
  h[qwk_offset::kConference + 1] = static_cast<std::uint8_t>((m.conference >> 8) & 0xFF);
  std::copy(text.begin(), text.end(), out.begin() + kQwkBlockSize);
  return out;
}

std::string ControlText(const PacketPlan& plan) {
  const std::string eol = plan.lf_only ? "\n" : "\r\n";
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line(plan.board_name);
  line("Anytown, ST");
  line("555-555-0100");
  line(plan.sysop + ", Sysop");
  line("0," + plan.bbs_id);
  line("01-15-2024,10:30:00");
  line(plan.user_name);
  line("");
  line("0");
  line(IntToText(static_cast<long long>(plan.messages.size())));
  line(IntToText(static_cast<long long>(plan.conferences.size()) - 1));
  for (const auto& [number, name] : plan.conferences) {
    line(IntToText(number));
    line(name);
  }
  line("WELCOME");
  line("NEWS");
  return t;
}

std::vector<std::filesystem::path> WritePacketFiles(const PacketPlan& plan,
                                                    const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  const auto control = dir / Name(plan, "CONTROL.DAT");
  WriteText(control, ControlText(plan));
  files.push_back(control);

  // MESSAGES.DAT: the packet's own header block, then every message.
  std::vector<std::uint8_t> messages(kQwkBlockSize, ' ');
  const std::string producer = "Produced by QuillPost's packet maker";
  std::copy(producer.begin(), producer.end(), messages.begin());
  std::map<std::int32_t, std::vector<std::uint8_t>> indexes;
  std::vector<std::uint8_t> personal;
  for (const MadeMessage& m : plan.messages) {
    const auto block = static_cast<std::uint32_t>(messages.size() / kQwkBlockSize + 1);
    std::uint8_t record[kIndexRecordSize] = {};
    IntegerToMbf(block, std::span<std::uint8_t, 4>(record, 4));
    record[4] = static_cast<std::uint8_t>(m.conference & 0xFF);
    auto& index = indexes[m.conference];
    index.insert(index.end(), record, record + kIndexRecordSize);
    if (plan.index == IndexStyle::kPersonalOnly || EqualsNoCase(m.to, plan.user_name)) {
      personal.insert(personal.end(), record, record + kIndexRecordSize);
    }
    const auto blocks = MessageBlocks(m);
    messages.insert(messages.end(), blocks.begin(), blocks.end());
  }
  const auto messages_path = dir / Name(plan, "MESSAGES.DAT");
  WriteFileOrDie(messages_path, messages);
  files.push_back(messages_path);

  if (plan.index == IndexStyle::kPerConference) {
    for (const auto& [conference, records] : indexes) {
      const auto p = dir / Name(plan, ThreeDigits(conference) + ".NDX");
      WriteFileOrDie(p, records);
      files.push_back(p);
    }
  }
  if (plan.index != IndexStyle::kNone && !personal.empty()) {
    const auto p = dir / Name(plan, "PERSONAL.NDX");
    WriteFileOrDie(p, personal);
    files.push_back(p);
  }
  if (!plan.door_id.empty()) {
    const auto p = dir / Name(plan, "DOOR.ID");
    WriteText(p, plan.door_id);
    files.push_back(p);
  }
  return files;
}

Status MakeQwkPacket(const PacketPlan& plan, const std::filesystem::path& packet_in,
                     SessionRunner& runner) {
  const std::filesystem::path packet = std::filesystem::absolute(packet_in);
  std::filesystem::path dir = packet;
  dir += ".parts." + IntToText(::getpid());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!std::filesystem::create_directory(dir, ec)) {
    return Status::Io("Cannot create " + dir.string() + ": " + ec.message());
  }
  std::filesystem::remove(packet, ec);
  CommandWords zip{"zip", {"-q", "-j", "-X", packet.string()}};
  for (const auto& f : WritePacketFiles(plan, dir)) zip.args.push_back(f.string());
  auto r = RunProgram(runner, "Compress", zip, dir, nullptr);
  std::filesystem::remove_all(dir, ec);
  if (!r.ok()) return r.status();
  if (r.value() != 0) return Status::Io("zip ended with code " + IntToText(r.value()));
  return Status::Ok();
}

PacketPlan SyntheticPacket(std::string bbs_id, int conferences, int messages, int lines) {
  PacketPlan plan;
  plan.bbs_id = std::move(bbs_id);
  plan.conferences.clear();
  for (int c = 0; c < conferences; ++c) {
    plan.conferences.emplace_back(c, "Conference number " + IntToText(c));
  }
  plan.messages.reserve(static_cast<std::size_t>(messages));
  for (int i = 0; i < messages; ++i) {
    MadeMessage m;
    m.conference = conferences > 0 ? i % conferences : 0;
    m.number = i + 1;
    m.to = i % 7 == 0 ? plan.user_name : "ALL";
    m.from = "Writer " + IntToText(i % 97);
    m.subject = "Topic " + IntToText(i % 251);
    const int n = lines + i % 5;
    for (int l = 0; l < n; ++l) {
      m.lines.push_back("Line " + IntToText(l) + " of message " + IntToText(i + 1) +
                        ": the quick brown fox jumps over the lazy dog.");
    }
    plan.messages.push_back(std::move(m));
  }
  return plan;
}

}  // namespace qp
