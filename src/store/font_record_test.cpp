/*
 * Checks the stored layout of font attributes, slots and the whole record, and then the store's
 * loading, saving and notices. Expected bytes are built by hand with the offsets written out as
 * numbers, independent of the constants in the code under test. Several tests fill buffers or old
 * slots with nonzero bytes, so that anything left unwritten or wrongly kept shows in a
 * byte-for-byte comparison. The store tests also compare the files on disk before and after a
 * save.
 */
#include "store/font_record.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "util/bytes.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// One stored slot, built by hand; `attributes_fill` fills the 56 attribute bytes.
std::string SlotImage(std::string_view face, std::int32_t points, char attributes_fill) {
  // Bytes behind the face name stay zero, which matches what FontSlot::Encode writes for a slot
  // that has changed.
  std::string b(kFontSlotSize, '\0');
  b[0] = static_cast<char>(face.size());
  b.replace(1, face.size(), face);
  PutInt32(reinterpret_cast<Byte*>(b.data()) + 33, points);
  // The attributes run from offset 37 to the end of the slot, 56 bytes. A different fill for each
  // slot makes swapped slots visible.
  std::fill(b.begin() + 37, b.end(), attributes_fill);
  return b;
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

template <std::size_t N>
std::span<const std::uint8_t, N> Span(const std::string& s) {
  // Views the string's own memory without checking its length: the string must hold at least N
  // bytes and outlive the span.
  return std::span<const std::uint8_t, N>(reinterpret_cast<const std::uint8_t*>(s.data()), N);
}

TEST(FontAttributesTest, FieldsAtTheirOffsets) {
  FontAttributes a;
  a.SelectionFlags = 0x0102;
  a.MatchNumber = -3;
  a.FaceName = std::string(40, 'F');  // cut to 31 and zero-terminated
  a.RegistryId = 0x0304;
  a.CodePage = 850;
  a.MaxBaselineExtent = 0x05060708;
  a.AverageCharWidth = 9;
  a.TypeFlags = 0x0A0B;
  a.FontUseFlags = 0x0C0D;
  std::array<std::uint8_t, kFontAttributesSize> r;
  // A pattern that appears in no expected byte, so a gap left by Encode cannot pass unnoticed.
  r.fill(0xEE);
  a.Encode(r);

  std::string expected(kFontAttributesSize, '\0');
  auto* e = reinterpret_cast<Byte*>(expected.data());
  PutUint16(e + 0, 56);
  PutUint16(e + 2, 0x0102);
  PutInt32(e + 4, -3);
  // 31 letters fill offsets 8 to 38; offset 39 is the terminator that Encode always leaves.
  std::fill(expected.begin() + 8, expected.begin() + 39, 'F');  // byte 39 stays 0
  PutUint16(e + 40, 0x0304);
  PutUint16(e + 42, 850);
  PutInt32(e + 44, 0x05060708);
  PutInt32(e + 48, 9);
  PutUint16(e + 52, 0x0A0B);
  PutUint16(e + 54, 0x0C0D);
  EXPECT_EQ(std::vector<unsigned char>(r.begin(), r.end()), Bytes(expected));

  FontAttributes back = FontAttributes::Decode(Span<kFontAttributesSize>(expected));
  // The stored name was cut from 40 to 31 bytes, so the original must be cut likewise before the
  // two can be equal.
  a.FaceName.resize(31);
  EXPECT_EQ(back, a);
}

TEST(FontAttributesTest, FaceNameOfAllThirtyTwoBytesIsReadWhole) {
  std::string image(kFontAttributesSize, '\0');
  // Encode never produces such a field, but a file may hold one. Reading must stop at offset 40
  // and not run on into the next field.
  std::fill(image.begin() + 8, image.begin() + 40, 'G');  // no terminator
  EXPECT_EQ(FontAttributes::Decode(Span<kFontAttributesSize>(image)).FaceName,
            std::string(32, 'G'));
}

TEST(FontSlotTest, FieldsAtTheirOffsets) {
  FontSlot s;
  s.FaceName = "Courier";
  s.PointSize = 0x0102;
  s.Attributes.fill(0x5A);
  std::array<std::uint8_t, kFontSlotSize> r;
  r.fill(0xEE);
  s.Encode(r);
  EXPECT_EQ(std::vector<unsigned char>(r.begin(), r.end()),
            Bytes(SlotImage("Courier", 0x0102, 0x5A)));
  // The temporary image lives until the end of the full expression, long enough for Decode to copy
  // what it needs.
  EXPECT_EQ(FontSlot::Decode(Span<kFontSlotSize>(SlotImage("Courier", 0x0102, 0x5A))), s);
  EXPECT_EQ(s.FontText(), std::to_string(0x0102) + ".Courier");
}

TEST(FontSlotTest, SetFontReplacesTheSlotAndFillsTheAttributes) {
  struct Case {
    const char* name;
    std::string face;
    std::string slot_face;       // cut to 32 bytes
    std::string attribute_face;  // cut to 31 bytes, zero-terminated
  };
  const std::string e_acute = "\xC3\xA9";
  // In the last case the name is 30 + 2 = 32 bytes: it fits the slot whole but not the 31 bytes of
  // the attributes, so the two stored names differ. In the third, 31 + 2 = 33 bytes are too many
  // for either.
  const Case cases[] = {
      {"short", "Courier", "Courier", "Courier"},
      {"long", std::string(40, 'L'), std::string(32, 'L'), std::string(31, 'L')},
      // A two-byte character across the 32nd byte is left out whole, and so is
      // one across the 31st.
      {"cut between characters", std::string(31, 'a') + e_acute, std::string(31, 'a'),
       std::string(31, 'a')},
      {"cut between characters for the attributes", std::string(30, 'b') + e_acute,
       std::string(30, 'b') + e_acute, std::string(30, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a used slot with nonzero attributes, so that anything SetFont failed to replace
    // would show up.
    FontSlot slot = FontSlot::Decode(Span<kFontSlotSize>(SlotImage("Old", 9, 0x5A)));
    slot.SetFont(c.face, 12);
    std::array<std::uint8_t, kFontSlotSize> r;
    slot.Encode(r);
    std::string expected = SlotImage(c.slot_face, 12, 0);
    // RecordLength is the first field of the attributes, which start at offset 37. It is the only
    // nonzero value there besides the name, which follows 8 bytes later.
    PutUint16(reinterpret_cast<Byte*>(expected.data()) + 37, 56);
    expected.replace(37 + 8, c.attribute_face.size(), c.attribute_face);
    EXPECT_EQ(std::vector<unsigned char>(r.begin(), r.end()), Bytes(expected));
  }
}

TEST(FontRecordTest, SlotsAtTheirOffsets) {
  const std::string image = SlotImage("Read", 11, 1) + SlotImage("Reply", 12, 2) +
                            SlotImage("Other", 13, 3) + SlotImage("Print", 14, 4);
  const FontRecord r = FontRecord::Decode(Span<kFontRecordSize>(image));
  EXPECT_EQ(r.Reading.FontText(), "11.Read");
  EXPECT_EQ(r.Replying.FontText(), "12.Reply");
  EXPECT_EQ(r.Printing.FontText(), "14.Print");
  // Byte 279 + 37 of the image, the first attribute byte of the printing slot.
  EXPECT_EQ(r.Printing.Attributes[0], 4);
  std::array<std::uint8_t, kFontRecordSize> out;
  out.fill(0xEE);
  r.Encode(out);
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), Bytes(image));
}

TEST(FontRecordTest, SlotsKeepAnotherInstallationsBytesUntilChanged) {
  // Bytes after each face name's text were zeroed on the next save.
  std::string image(kFontRecordSize, '\0');
  // Gives neighbouring bytes different, mostly nonzero values, so that bytes zeroed or moved by a
  // save are noticed.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
  // The bytes at these offsets are length bytes and must be valid for a 32-byte name. Offset 186
  // is left alone, since the unused slot is never decoded.
  for (std::size_t slot : {0u, 93u, 279u}) image[slot] = 3;  // a face name of 3 bytes
  FontRecord r = FontRecord::Decode(Span<kFontRecordSize>(image));
  std::array<std::uint8_t, kFontRecordSize> out;
  r.Encode(out);
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), Bytes(image));

  // Touches only one slot; the other two and the unused one must still come out as the original
  // bytes.
  r.Replying.PointSize = 9;  // a changed slot is written as it now is
  r.Encode(out);
  std::array<std::uint8_t, kFontSlotSize> replying;
  r.Replying.Encode(replying);
  std::string expected = image;
  expected.replace(93, kFontSlotSize, std::string(replying.begin(), replying.end()));
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), Bytes(expected));
  // This was byte 97 of the image, which held 168 (97 * 7 + 1 = 680, less 512). Changing any field
  // of a slot thus gives up the old bytes behind its name.
  EXPECT_EQ(replying[4], 0);  // after the face name's 3 bytes
}

TEST(FontStoreTest, DefaultsWithoutAFile) {
  TempDir dir;
  FontStore fonts;
  EXPECT_EQ(fonts.Load(dir.path()), "");
  EXPECT_EQ(fonts.record(), FontRecord::Defaults());
  // An empty face name still gives the point size and the dot.
  EXPECT_EQ(fonts.record().Reading.FontText(), "10.");
  EXPECT_EQ(fonts.PrintingFont(), fonts.record().Printing);
  EXPECT_TRUE(fonts.Save(dir.path()).ok());
  const std::string slot = SlotImage("", 10, 0);
  EXPECT_EQ(ReadAll(dir / kFontsFile), Bytes(slot + slot + slot + slot));
}

TEST(FontStoreTest, UnusedSlotSurvivesLoadAndSaveByteForByte) {
  TempDir dir;
  // Bytes after the face name's text are not zero: another installation's.
  std::string other = SlotImage("Other", 9, 7);
  // Offset 20 lies behind the 5 letters of the name, where encoding the slot from its fields would
  // write a zero.
  other[20] = 'j';
  const std::string image =
      SlotImage("Read", 11, 1) + SlotImage("Reply", 12, 2) + other + SlotImage("Print", 14, 4);
  WriteAll(dir / kFontsFile, image);
  FontStore fonts;
  EXPECT_EQ(fonts.Load(dir.path()), "");
  EXPECT_EQ(fonts.PrintingFont().FontText(), "14.Print");
  fonts.record().Printing.PointSize = 8;
  // PrintingFont returns the store's own copy, so an edit of the record does not reach the
  // printing code by itself.
  EXPECT_EQ(fonts.PrintingFont().PointSize, 14);  // until refreshed
  fonts.RefreshPrintingFont();
  EXPECT_EQ(fonts.PrintingFont().PointSize, 8);
  EXPECT_TRUE(fonts.Save(dir.path()).ok());
  // Only the point size of the printing slot differs from the loaded image, 8 in place of 14.
  EXPECT_EQ(ReadAll(dir / kFontsFile), Bytes(SlotImage("Read", 11, 1) + SlotImage("Reply", 12, 2) +
                                             other + SlotImage("Print", 8, 4)));
}

TEST(FontStoreTest, DamagedFilesAreReportedAndKept) {
  const std::string record = SlotImage("Read", 11, 1) + SlotImage("Reply", 12, 2) +
                             SlotImage("Other", 13, 3) + SlotImage("Print", 14, 4);
  struct Case {
    const char* name;
    std::string image;
    const char* notice_part;
    bool defaults;
  };
  // The cases cover both sources of a notice: the reader reports sizes that are not whole records,
  // while the store itself reports the empty file and the second record. 372 + 2 bytes still give
  // a usable first record.
  const Case cases[] = {
      {"short", record.substr(0, 200), "200 bytes", true},
      {"empty", "", "is empty", true},
      {"longer by a torn part", record + "xx", "374 bytes", false},
      {"two records", record + record, "longer than", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteAll(dir / kFontsFile, c.image);
    FontStore fonts;
    const std::string notice = fonts.Load(dir.path());
    EXPECT_NE(notice.find(c.notice_part), std::string::npos) << notice;
    EXPECT_NE(notice.find("FONTS.BAD"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("default fonts") != std::string::npos, c.defaults) << notice;
    EXPECT_EQ(fonts.record().Reading.FontText(), c.defaults ? "10." : "11.Read");
    // Load refreshes the printing font also when it falls back to the defaults.
    EXPECT_EQ(fonts.PrintingFont(), fonts.record().Printing);
    EXPECT_EQ(ReadAll(dir / kFontsFile), Bytes(c.image));  // loading writes nothing
    EXPECT_TRUE(fonts.Save(dir.path()).ok());
    EXPECT_EQ(ReadAll(dir / "FONTS.BAD"), Bytes(c.image));
    // Whatever was loaded, the new file is exactly one record: the defaults, or the first record
    // of a file that was too long.
    EXPECT_EQ(ReadAll(dir / kFontsFile).size(), kFontRecordSize);
  }
}

}  // namespace
}  // namespace qp
