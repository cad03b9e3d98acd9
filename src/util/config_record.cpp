/*
 * Converts the settings between a ConfigRecord in memory and the 1280-byte image on disk. The
 * offset table drives both directions: Decode and Encode take the same fields from the same
 * offsets, so a change to one has to be matched in the other. LoadConfig reads the file and falls
 * back to Defaults when it gets no usable record, with a notice unless the file is merely absent.
 * SaveConfig encodes into a zeroed buffer and writes that as the whole file.
 */
#include "util/config_record.h"

#include <cstring>

#include "util/bytes.h"
#include "util/file.h"

namespace qp {

namespace {

constexpr std::size_t kIncomingQwkPath = 0;
constexpr std::size_t kOutgoingRepPath = 65;
constexpr std::size_t kSoupPath = 130;
constexpr std::size_t kTaglineProgram = 195;
constexpr std::size_t kEditorProgram = 260;
constexpr std::size_t kFunctionKeys = 325;
constexpr std::size_t kHeaderPath = 975;
constexpr std::size_t kTaglineFile = 1008;
constexpr std::size_t kReplyFileName = 1040;
constexpr std::size_t kOriginalFileName = 1057;
constexpr std::size_t kEmailAddress = 1083;
constexpr std::size_t kAutoReplyConference = 1114;
constexpr std::size_t kAutoReplyBbs = 1118;
constexpr std::size_t kBrowserProgram = 1122;
constexpr std::size_t kSpellChecker = 1187;
constexpr std::size_t kTrailingReserved = 1252;

// Ten function keys of 65 bytes each (a length byte and 64 characters) run from 325 up to 975,
// where the header path starts.
static_assert(kFunctionKeys + 10 * 65 == kHeaderPath);
// The file name takes 17 bytes from 1057, then nine reserved bytes at 1074 to 1082 lead up to
// 1083.
static_assert(kOriginalFileName + 17 + 9 == kEmailAddress);
static_assert(kSpellChecker + 65 == kTrailingReserved);
static_assert(kTrailingReserved + 28 == kConfigRecordSize);

}  // namespace

// Fields not assigned here keep their initial state: empty strings, and 0 for both auto-reply
// numbers.
ConfigRecord ConfigRecord::Defaults() {
  ConfigRecord c;
  c.IncomingQwkPath = "in";
  c.OutgoingRepPath = "out";
  c.SoupPath = "soup";
  c.HeaderPath = ".";
  c.TaglineFile = "TAGLINES.QP";
  c.ReplyFileName = "REPLY.MSG";
  c.OriginalFileName = "ORIGINAL.MSG";
  return c;
}

ConfigRecord ConfigRecord::Decode(std::span<const std::uint8_t, kConfigRecordSize> b) {
  const std::uint8_t* p = b.data();
  ConfigRecord c;
  c.IncomingQwkPath = CountedString<64>::Decode(p + kIncomingQwkPath);
  c.OutgoingRepPath = CountedString<64>::Decode(p + kOutgoingRepPath);
  c.SoupPath = CountedString<64>::Decode(p + kSoupPath);
  c.TaglineProgram = CountedString<64>::Decode(p + kTaglineProgram);
  c.EditorProgram = CountedString<64>::Decode(p + kEditorProgram);
  // The step is the stored size of 65, not the capacity of 64; key 1 is therefore read at 325 + 65
  // = 390.
  for (std::size_t i = 0; i < c.FunctionKeys.size(); ++i)
    c.FunctionKeys[i] = CountedString<64>::Decode(p + kFunctionKeys + i * 65);
  c.HeaderPath = CountedString<32>::Decode(p + kHeaderPath);
  c.TaglineFile = CountedString<31>::Decode(p + kTaglineFile);
  c.ReplyFileName = CountedString<16>::Decode(p + kReplyFileName);
  c.OriginalFileName = CountedString<16>::Decode(p + kOriginalFileName);
  c.EmailAddress = CountedString<30>::Decode(p + kEmailAddress);
  c.AutoReplyConference = GetInt32(p + kAutoReplyConference);
  c.AutoReplyBbs = GetInt32(p + kAutoReplyBbs);
  c.BrowserProgram = CountedString<64>::Decode(p + kBrowserProgram);
  c.SpellChecker = CountedString<64>::Decode(p + kSpellChecker);
  return c;
}

void ConfigRecord::Encode(std::span<std::uint8_t, kConfigRecordSize> b) const {
  std::uint8_t* p = b.data();
  // The field writes below skip the reserved ranges, so this clearing is what makes those bytes
  // zero, whatever the caller's buffer held. It has to come before the fields.
  std::memset(p, 0, kConfigRecordSize);
  IncomingQwkPath.Encode(p + kIncomingQwkPath);
  OutgoingRepPath.Encode(p + kOutgoingRepPath);
  SoupPath.Encode(p + kSoupPath);
  TaglineProgram.Encode(p + kTaglineProgram);
  EditorProgram.Encode(p + kEditorProgram);
  for (std::size_t i = 0; i < FunctionKeys.size(); ++i)
    FunctionKeys[i].Encode(p + kFunctionKeys + i * 65);
  HeaderPath.Encode(p + kHeaderPath);
  TaglineFile.Encode(p + kTaglineFile);
  ReplyFileName.Encode(p + kReplyFileName);
  OriginalFileName.Encode(p + kOriginalFileName);
  EmailAddress.Encode(p + kEmailAddress);
  PutInt32(p + kAutoReplyConference, AutoReplyConference);
  PutInt32(p + kAutoReplyBbs, AutoReplyBbs);
  BrowserProgram.Encode(p + kBrowserProgram);
  SpellChecker.Encode(p + kSpellChecker);
}

ConfigLoad LoadConfig(const std::filesystem::path& dir) {
  const auto path = dir / kConfigFile;
  auto bytes = ReadFileBytes(path);
  if (!bytes.ok()) {
    // A missing file is the normal first start and gives no notice; other read errors pass their
    // message on to the user.
    if (bytes.status().code() == StatusCode::kNotFound) return {ConfigRecord::Defaults(), ""};
    return {ConfigRecord::Defaults(),
            bytes.status().message() + ". The default settings are used for this run."};
  }
  // This check must precede the fixed-size span below, which assumes that 1280 bytes are there. A
  // longer file is accepted and its bytes past the first record are ignored.
  if (bytes->size() < kConfigRecordSize) {
    return {ConfigRecord::Defaults(),
            "CONFIG.QP holds only " + std::to_string(bytes->size()) +
                " bytes instead of 1280 and cannot be read. The default settings are used, "
                "and CONFIG.QP will be rewritten with them when QuillPost ends."};
  }
  return {ConfigRecord::Decode(
              std::span<const std::uint8_t, kConfigRecordSize>(bytes->data(), kConfigRecordSize)),
          ""};
}

Status SaveConfig(const std::filesystem::path& dir, const ConfigRecord& config) {
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  config.Encode(bytes);
  return WriteFileBytes(dir / kConfigFile, bytes);
}

}  // namespace qp
