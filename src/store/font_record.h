// The user's fonts for reading, replying and printing, kept in FONTS.QP.
//
// FontRecord, 372 bytes, the one record of FONTS.QP: four 93-byte slots.
//
//   offset  slot
//      0    Reading     the reader's text area
//     93    Replying    the built-in editor's text area
//    186    Unused      used by nothing; kept as raw bytes and written back
//                       exactly as read (so are the other slots while they
//                       are not changed, with any bytes after the face name)
//    279    Printing    message printing
//
// FontSlot, 93 bytes:
//
//   offset width    field
//      0   CS[32]   FaceName     empty: no font chosen yet
//     33   int32    PointSize    whole points
//     37   56       Attributes   font-attributes record, stored unchanged
//
// Font-attributes record, 56 bytes (FontAttributes):
//
//   offset width    field
//      0   uint16   RecordLength       56
//      2   uint16   SelectionFlags
//      4   int32    MatchNumber
//      8   32       FaceName           zero-terminated
//     40   uint16   RegistryId
//     42   uint16   CodePage
//     44   int32    MaxBaselineExtent
//     48   int32    AverageCharWidth
//     52   uint16   TypeFlags
//     54   uint16   FontUseFlags
//
// The layouts are stored: never move a field.
//
//   qp::FontStore fonts;
//   std::string notice = fonts.Load(dir);   // start-up; defaults when missing
//   qp::FontSlot& reading = fonts.record().Reading;
//   label = reading.FontText();             // "10.Courier"
//   reading.SetFont("DejaVu Sans Mono", 11); // the user chose another font
//   fonts.Save(dir);                        // shut-down, always
//
// Used by the main thread; the printing code copies PrintingFont() for its
// job.
//
// Choices made for this program: a FONTS.QP that cannot be read or is
// shorter than 372 bytes gives the defaults and a notice; a longer one gives
// its first 372 bytes and a notice. Either way the old file is renamed to
// FONTS.BAD the next time the fonts are written, never lost.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/counted_string.h"
#include "util/status.h"

namespace qp {

inline constexpr std::size_t kFontAttributesSize = 56;
inline constexpr std::size_t kFontSlotSize = 93;
inline constexpr std::size_t kFontRecordSize = 372;
inline constexpr std::int32_t kDefaultPointSize = 10;
inline constexpr char kFontsFile[] = "FONTS.QP";

// The fields of a slot's Attributes, for the code that turns them into a
// screen or printer font and back.
struct FontAttributes {
  std::uint16_t RecordLength = kFontAttributesSize;
  std::uint16_t SelectionFlags = 0;
  std::int32_t MatchNumber = 0;
  std::string FaceName;  // at most 31 bytes are stored
  std::uint16_t RegistryId = 0;
  std::uint16_t CodePage = 0;
  std::int32_t MaxBaselineExtent = 0;
  std::int32_t AverageCharWidth = 0;
  std::uint16_t TypeFlags = 0;
  std::uint16_t FontUseFlags = 0;

  static FontAttributes Decode(std::span<const std::uint8_t, kFontAttributesSize> bytes);
  // Writes every byte; FaceName is cut to 31 bytes and zero-filled.
  void Encode(std::span<std::uint8_t, kFontAttributesSize> bytes) const;
  friend bool operator==(const FontAttributes&, const FontAttributes&) = default;
};

struct FontSlot {
  CountedString<32> FaceName;
  std::int32_t PointSize = kDefaultPointSize;
  std::array<std::uint8_t, kFontAttributesSize> Attributes{};

  // The font as a presentation text: point size, ".", face name ("10.Courier").
  std::string FontText() const;

  // The slot becomes the font `face_name` (UTF-8) at `point_size`: the face
  // name cut to 32 bytes, the point size, and Attributes filled anew from
  // them (RecordLength 56, FaceName cut to 31 bytes, every other field 0).
  // Names are cut at a character's end. Whatever the slot held before, also
  // attribute bytes of another installation, is replaced.
  void SetFont(std::string_view face_name, std::int32_t point_size);

  static FontSlot Decode(std::span<const std::uint8_t, kFontSlotSize> bytes);
  void Encode(std::span<std::uint8_t, kFontSlotSize> bytes) const;
  friend bool operator==(const FontSlot&, const FontSlot&) = default;
};

// The bytes of a default slot: empty face name, 10 points, zero attributes.
std::array<std::uint8_t, kFontSlotSize> DefaultFontSlotBytes();

// A decoded record remembers its bytes: a slot that still holds what was
// decoded is encoded as exactly those bytes, so that what another
// installation left after a face name's text is written back unchanged.
struct FontRecord {
  FontSlot Reading;
  FontSlot Replying;
  std::array<std::uint8_t, kFontSlotSize> Unused = DefaultFontSlotBytes();
  FontSlot Printing;

  // Every face name empty, every point size 10, every attribute byte zero.
  static FontRecord Defaults() { return FontRecord(); }

  static FontRecord Decode(std::span<const std::uint8_t, kFontRecordSize> bytes);
  void Encode(std::span<std::uint8_t, kFontRecordSize> bytes) const;
  // The fonts alone, not the remembered bytes.
  friend bool operator==(const FontRecord& a, const FontRecord& b) {
    return a.Reading == b.Reading && a.Replying == b.Replying && a.Unused == b.Unused &&
           a.Printing == b.Printing;
  }

 private:
  std::array<std::uint8_t, kFontRecordSize> decoded_from_{};  // all zero: nothing decoded
};

// The font record of the run and the printing font in effect (a copy of the
// printing slot that the printing code reads).
class FontStore {
 public:
  FontStore() { RefreshPrintingFont(); }
  FontStore(const FontStore&) = delete;
  FontStore& operator=(const FontStore&) = delete;

  // Reads FONTS.QP of `dir`, or sets the defaults when it does not exist;
  // then refreshes the printing font. Returns a notice for the user, empty
  // when the file was missing or read whole.
  [[nodiscard]] std::string Load(const std::filesystem::path& dir);
  // Writes FONTS.QP anew with the record (at every shut-down).
  Status Save(const std::filesystem::path& dir);

  FontRecord& record() { return record_; }
  const FontRecord& record() const { return record_; }

  // Copies the printing slot into the printing font in effect: after a
  // change of the printing font and after the Font selection dialog puts
  // back its kept copy.
  void RefreshPrintingFont() { printing_font_ = record_.Printing; }
  const FontSlot& PrintingFont() const { return printing_font_; }

 private:
  FontRecord record_;
  FontSlot printing_font_;
  bool keep_old_copy_ = false;  // FONTS.QP was not read whole: keep it on next write
};

}  // namespace qp
