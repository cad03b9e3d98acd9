/*
 * Converts font slots to and from their stored bytes and loads and saves the single record that
 * holds them. Encoding a record compares each font slot with what its remembered bytes decode to,
 * and copies those bytes when nothing has changed. FontStore puts a decoded or default record in
 * place on Load, then copies its printing slot into the font in effect. Later changes to the
 * record reach that copy only through RefreshPrintingFont.
 */
#include "store/font_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "store/record_file.h"
#include "util/bytes.h"
#include "util/cp437.h"

namespace qp {
namespace {

// FontAttributes
constexpr std::size_t kRecordLength = 0;
constexpr std::size_t kSelectionFlags = 2;
constexpr std::size_t kMatchNumber = 4;
constexpr std::size_t kAttrFaceName = 8;
constexpr std::size_t kAttrFaceNameSize = 32;
constexpr std::size_t kRegistryId = 40;
constexpr std::size_t kCodePage = 42;
constexpr std::size_t kMaxBaselineExtent = 44;
constexpr std::size_t kAverageCharWidth = 48;
constexpr std::size_t kTypeFlags = 52;
constexpr std::size_t kFontUseFlags = 54;
// These checks tie the offsets to the stored sizes, so a moved or resized field stops the build
// instead of shifting data in users' files.
static_assert(kAttrFaceName + kAttrFaceNameSize == kRegistryId);
static_assert(kFontUseFlags + 2 == kFontAttributesSize);

// FontSlot
constexpr std::size_t kFaceName = 0;
constexpr std::size_t kPointSize = 33;
constexpr std::size_t kAttributes = 37;
static_assert(kFaceName + CountedString<32>::kStoredSize == kPointSize);
static_assert(kAttributes + kFontAttributesSize == kFontSlotSize);

// FontRecord
constexpr std::size_t kReadingSlot = 0;
constexpr std::size_t kReplyingSlot = 93;
constexpr std::size_t kUnusedSlot = 186;
constexpr std::size_t kPrintingSlot = 279;
static_assert(kReplyingSlot == kReadingSlot + kFontSlotSize);
static_assert(kUnusedSlot == kReplyingSlot + kFontSlotSize);
static_assert(kPrintingSlot == kUnusedSlot + kFontSlotSize);
static_assert(kPrintingSlot + kFontSlotSize == kFontRecordSize);

}  // namespace

FontAttributes FontAttributes::Decode(std::span<const std::uint8_t, kFontAttributesSize> b) {
  const std::uint8_t* p = b.data();
  FontAttributes a;
  a.RecordLength = GetUint16(p + kRecordLength);
  a.SelectionFlags = GetUint16(p + kSelectionFlags);
  a.MatchNumber = GetInt32(p + kMatchNumber);
  const char* face = reinterpret_cast<const char*>(p + kAttrFaceName);
  // strnlen stops at 32 bytes, so a stored name without a terminating zero is read whole and never
  // past its field.
  a.FaceName.assign(face, strnlen(face, kAttrFaceNameSize));
  a.RegistryId = GetUint16(p + kRegistryId);
  a.CodePage = GetUint16(p + kCodePage);
  a.MaxBaselineExtent = GetInt32(p + kMaxBaselineExtent);
  a.AverageCharWidth = GetInt32(p + kAverageCharWidth);
  a.TypeFlags = GetUint16(p + kTypeFlags);
  a.FontUseFlags = GetUint16(p + kFontUseFlags);
  return a;
}

void FontAttributes::Encode(std::span<std::uint8_t, kFontAttributesSize> b) const {
  std::uint8_t* p = b.data();
  PutUint16(p + kRecordLength, RecordLength);
  PutUint16(p + kSelectionFlags, SelectionFlags);
  PutInt32(p + kMatchNumber, MatchNumber);
  // Clearing the whole field first gives the zero fill and the terminator; the copy below writes
  // at most 31 of the 32 bytes.
  std::memset(p + kAttrFaceName, 0, kAttrFaceNameSize);
  std::memcpy(p + kAttrFaceName, FaceName.data(), std::min(FaceName.size(), kAttrFaceNameSize - 1));
  PutUint16(p + kRegistryId, RegistryId);
  PutUint16(p + kCodePage, CodePage);
  PutInt32(p + kMaxBaselineExtent, MaxBaselineExtent);
  PutInt32(p + kAverageCharWidth, AverageCharWidth);
  PutUint16(p + kTypeFlags, TypeFlags);
  PutUint16(p + kFontUseFlags, FontUseFlags);
}

std::string FontSlot::FontText() const { return std::to_string(PointSize) + "." + FaceName.Str(); }

void FontSlot::SetFont(std::string_view face_name, std::int32_t point_size) {
  // The slot's name has a length byte and may use all 32 bytes, while the attributes' copy further
  // down gives up one for its terminator. A 32-byte name is therefore whole here and shorter
  // there.
  FaceName = CutUtf8(face_name, CountedString<32>::kCapacity);
  PointSize = point_size;
  FontAttributes attributes;  // RecordLength 56, the rest 0
  attributes.FaceName = CutUtf8(face_name, kAttrFaceNameSize - 1);
  // Encode writes all 56 bytes, so nothing of the former attributes remains.
  attributes.Encode(Attributes);
}

FontSlot FontSlot::Decode(std::span<const std::uint8_t, kFontSlotSize> b) {
  FontSlot s;
  s.FaceName = CountedString<32>::Decode(b.data() + kFaceName);
  s.PointSize = GetInt32(b.data() + kPointSize);
  // The attributes stay raw bytes and are not taken apart, so values this code does not interpret
  // survive a load and save.
  std::memcpy(s.Attributes.data(), b.data() + kAttributes, kFontAttributesSize);
  return s;
}

void FontSlot::Encode(std::span<std::uint8_t, kFontSlotSize> b) const {
  FaceName.Encode(b.data() + kFaceName);
  PutInt32(b.data() + kPointSize, PointSize);
  std::memcpy(b.data() + kAttributes, Attributes.data(), kFontAttributesSize);
}

std::array<std::uint8_t, kFontSlotSize> DefaultFontSlotBytes() {
  std::array<std::uint8_t, kFontSlotSize> b{};
  FontSlot().Encode(b);
  return b;
}

FontRecord FontRecord::Decode(std::span<const std::uint8_t, kFontRecordSize> b) {
  FontRecord r;
  r.Reading = FontSlot::Decode(b.subspan<kReadingSlot, kFontSlotSize>());
  r.Replying = FontSlot::Decode(b.subspan<kReplyingSlot, kFontSlotSize>());
  // This slot is never decoded; copying it raw is what brings it back byte for byte.
  std::memcpy(r.Unused.data(), b.data() + kUnusedSlot, kFontSlotSize);
  r.Printing = FontSlot::Decode(b.subspan<kPrintingSlot, kFontSlotSize>());
  // Encode needs these bytes later, because the decoded fields do not carry what lay behind a face
  // name's text.
  std::memcpy(r.decoded_from_.data(), b.data(), kFontRecordSize);
  return r;
}

void FontRecord::Encode(std::span<std::uint8_t, kFontRecordSize> b) const {
  const std::span<const std::uint8_t, kFontRecordSize> old(decoded_from_);
  const auto encode_slot = [&](const FontSlot& slot, auto old_slot, auto out) {
    // The comparison is by value, so a slot changed and then set back also gets its old bytes. In
    // a record that was never decoded the old bytes are all zero and decode to 0 points; a default
    // slot has 10, so it differs and is encoded normally.
    if (FontSlot::Decode(old_slot) == slot) {
      std::memcpy(out.data(), old_slot.data(), kFontSlotSize);
    } else {
      slot.Encode(out);
    }
  };
  encode_slot(Reading, old.subspan<kReadingSlot, kFontSlotSize>(),
              b.subspan<kReadingSlot, kFontSlotSize>());
  encode_slot(Replying, old.subspan<kReplyingSlot, kFontSlotSize>(),
              b.subspan<kReplyingSlot, kFontSlotSize>());
  // Needs no comparison: Unused is itself the stored form.
  std::memcpy(b.data() + kUnusedSlot, Unused.data(), kFontSlotSize);
  encode_slot(Printing, old.subspan<kPrintingSlot, kFontSlotSize>(),
              b.subspan<kPrintingSlot, kFontSlotSize>());
}

std::string FontStore::Load(const std::filesystem::path& dir) {
  const RecordFileRead r = ReadRecordFile(dir / kFontsFile, kFontRecordSize);
  std::string notice = r.notice;
  // A file with a torn tail still counts its whole records: 374 bytes give one record, with a
  // notice from the reader. 200 bytes give none, and the defaults apply.
  if (r.record_count >= 1) {
    record_ = FontRecord::Decode(r.Record(0).first<kFontRecordSize>());
    if (r.record_count > 1) {
      if (!notice.empty()) notice += " ";
      notice += std::string(kFontsFile) + " is longer than its one " +
                std::to_string(kFontRecordSize) + "-byte record; only the first is read.";
    }
  } else {
    record_ = FontRecord::Defaults();
    // A missing file is the normal first start and stays silent. An empty file brings no notice
    // from the reader, so one is made here.
    if (r.found) {
      if (notice.empty()) notice = std::string(kFontsFile) + " is empty.";
      notice += " The default fonts are used.";
    }
  }
  // Set by any notice, including those added above, so a file that was not taken over whole is set
  // aside at the next save.
  keep_old_copy_ = !notice.empty();
  if (keep_old_copy_) {
    notice += " The file will be kept as " + KeptCopyPath(kFontsFile).string() +
              " when the fonts are next saved.";
  }
  // Needed on both paths; otherwise the printing code would go on using the font from before the
  // load.
  RefreshPrintingFont();
  return notice;
}

Status FontStore::Save(const std::filesystem::path& dir) {
  std::array<std::uint8_t, kFontRecordSize> bytes{};
  record_.Encode(bytes);
  Status saved = TryWriteRecordFile(dir / kFontsFile, bytes, keep_old_copy_);
  // Cleared only on success, so a failed save leaves the old file still due to be kept at the next
  // try.
  if (saved.ok()) keep_old_copy_ = false;
  return saved;
}

}  // namespace qp
