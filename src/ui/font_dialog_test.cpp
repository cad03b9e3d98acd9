/*
 * Drives the font selection dialog with a scripted user and checks the font record, the printing
 * font in effect and the saved file afterwards. Each test queues its script and font choices
 * first, because running the dialog returns only when it has closed. The fixture fills the record
 * with recognisable values, so a comparison of whole records also catches a change in a slot that
 * should have been left alone. The last test applies slots to a plain text area without the
 * selection dialog.
 */
#include "ui/font_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "resources/settings_templates.h"
#include "testing/test_support.h"
#include "util/bytes.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::FontChoice;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;

// The attributes a slot holds after the user chose `face`: record length 56
// and the face name, every other byte zero.
std::array<std::uint8_t, kFontAttributesSize> AttributesFor(const std::string& face) {
  // The length takes bytes 0 and 1 and the face name starts at byte 8, so bytes 2 to 7 stay zero.
  std::array<std::uint8_t, kFontAttributesSize> a{};
  PutUint16(a.data(), 56);
  std::copy(face.begin(), face.end(), a.begin() + 8);
  return a;
}

// A fill other than zero makes it visible whether the attributes were rewritten or left alone.
FontSlot Slot(const std::string& face, std::int32_t points, std::uint8_t attributes_fill) {
  FontSlot s;
  s.FaceName = face;
  s.PointSize = points;
  s.Attributes.fill(attributes_fill);
  return s;
}

class FontDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::testing::TestApplication();
    Fill();
  }

  // Apart from SetUp so that a test looping over cases can put the record back before each one.
  void Fill() {
    FontRecord& r = fonts_.record();
    r.Reading = Slot("Courier", 11, 1);
    r.Replying = Slot("", 0, 0);  // never chosen, and a point size of 0
    // A pattern in the bytes between the slots lets a comparison of records notice a stray write
    // there.
    r.Unused.fill(0x33);
    r.Printing = Slot("Times", 12, 4);
    // The record was written directly, so the printing font in effect has to be brought into line
    // by hand.
    fonts_.RefreshPrintingFont();
  }

  FontStore fonts_;
};

// Looking and pressing OK must write nothing, not even a default size into the replying slot,
// whose size is 0.
TEST_F(FontDialogTest, OpeningShowsEachFontInItself) {
  ScriptedUser user;
  user.Expect(DialogScript(res::kFontSelectionDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.Text(res::kReadingFontText), "11.Courier");
                    EXPECT_EQ(d.Font(res::kReadingFontText).family, "Courier");
                    EXPECT_EQ(d.Font(res::kReadingFontText).point_size, 11);
                    EXPECT_EQ(d.Text(res::kReplyingFontText), "(standard font)");
                    EXPECT_EQ(d.Text(res::kPrintingFontText), "12.Times");
                    EXPECT_EQ(d.Font(res::kPrintingFontText).point_size, 12);
                  })
                  .Press(kIdOk));
  const FontRecord before = fonts_.record();
  RunFontSelectionDialog(fonts_, nullptr);
  EXPECT_EQ(fonts_.record(), before);
}

TEST_F(FontDialogTest, EachSlotTakesTheChosenFaceAndSize) {
  struct Case {
    const char* name;
    int change;
    int text;
    FontSlot FontRecord::*slot;
    FontChoice offered;  // what the font dialog starts from
  } cases[] = {
      {"reading",
       res::kChangeReadingFont,
       res::kReadingFontText,
       &FontRecord::Reading,
       {"Courier", 11}},
      {"replying",
       res::kChangeReplyingFont,
       res::kReplyingFontText,
       &FontRecord::Replying,
       {"", 10}},  // a point size of 0 is offered as 10
      {"printing",
       res::kChangePrintingFont,
       res::kPrintingFontText,
       &FontRecord::Printing,
       {"Times", 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a case would start from the fonts the case before it had chosen, and the
    // offered fonts would not match.
    Fill();
    const FontRecord before = fonts_.record();
    const bool printing = c.slot == &FontRecord::Printing;
    ScriptedUser user;
    // The third value is true, yet the attributes expected below are only a length and a face
    // name: the slot takes nothing but family and size.
    user.ChooseFont(FontChoice{"DejaVu Sans Mono", 14, true, false});
    user.Expect(DialogScript(res::kFontSelectionDialogId)
                    .Press(c.change)
                    .Inspect([&](Dialog& d) {
                      EXPECT_EQ(d.Text(c.text), "14.DejaVu Sans Mono");
                      EXPECT_EQ(d.Font(c.text).family, "DejaVu Sans Mono");
                      EXPECT_EQ(d.Font(c.text).point_size, 14);
                      // The printing font in effect follows at once.
                      EXPECT_EQ(fonts_.PrintingFont().PointSize, printing ? 14 : 12);
                    })
                    .Press(kIdOk));
    RunFontSelectionDialog(fonts_, nullptr);

    ASSERT_EQ(user.font_requests().size(), 1u);
    EXPECT_EQ(user.font_requests()[0].initial, c.offered);
    // Starting from the old record and changing one slot makes the comparison cover the other
    // slots and the unused bytes too.
    FontRecord expected = before;
    FontSlot& changed = expected.*c.slot;
    changed.FaceName = "DejaVu Sans Mono";
    changed.PointSize = 14;
    changed.Attributes = AttributesFor("DejaVu Sans Mono");
    EXPECT_EQ(fonts_.record(), expected);
    EXPECT_EQ(fonts_.PrintingFont(), fonts_.record().Printing);
  }
}

TEST_F(FontDialogTest, CancelPutsEveryFontBackAlsoThePrintingFontInEffect) {
  const FontRecord before = fonts_.record();
  const FontSlot printing_before = fonts_.PrintingFont();
  // The second round relies on the first having restored everything, since the record is not
  // filled again between them.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape);
    ScriptedUser user;
    // The answers are used in the order of the Change presses below: Alpha for reading, none for
    // replying, Gamma for printing.
    user.ChooseFont(FontChoice{"Alpha", 9});
    user.ChooseFont(std::nullopt);  // a cancelled font dialog changes nothing
    user.ChooseFont(FontChoice{"Gamma", 20});
    DialogScript script(res::kFontSelectionDialogId);
    script.Press(res::kChangeReadingFont)
        .Press(res::kChangeReplyingFont)
        .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kReplyingFontText), "(standard font)"); })
        .Press(res::kChangePrintingFont)
        .Inspect([&](Dialog&) { EXPECT_EQ(fonts_.PrintingFont().FaceName.View(), "Gamma"); });
    if (by_escape) {
      script.Key({fw::kKeyEscape});
    } else {
      script.Press(kIdCancel);
    }
    user.Expect(script);
    RunFontSelectionDialog(fonts_, nullptr);
    EXPECT_EQ(fonts_.record(), before);
    EXPECT_EQ(fonts_.PrintingFont(), printing_before);
  }
}

TEST_F(FontDialogTest, AnotherInstallationsBytesSurviveAChangeAndASave) {
  testing::TempDir dir;
  // Every byte of the record set, as another installation may have left it.
  std::string image(kFontRecordSize, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats: 1, 8, 15 and so
  // on, with byte 37 wrapping to 4. A byte that moved or was cleared therefore shows.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
  // Each name is a length byte followed by its characters. The slots start at 0, 93 and 279, which
  // is 0, 1 and 3 times 93, and the bytes behind each name keep the pattern.
  image[0] = 5;  // the reading face name, "Arial"
  image.replace(1, 5, "Arial");
  image[93] = 4;  // the replying one, "Mono"
  image.replace(94, 4, "Mono");
  image[279] = 5;  // the printing one, "Times"
  image.replace(280, 5, "Times");
  testing::WriteAll(dir / kFontsFile, image);
  FontStore fonts;
  ASSERT_EQ(fonts.Load(dir.path()), "");
  // A load and a save without a change come first, so that a difference found later can only stem
  // from the font change.
  EXPECT_TRUE(fonts.Save(dir.path()).ok());
  const std::vector<unsigned char> unchanged = testing::ReadAll(dir / kFontsFile);
  EXPECT_EQ(std::string(unchanged.begin(), unchanged.end()), image);  // byte for byte

  ScriptedUser user;
  user.ChooseFont(FontChoice{"Serif", 13});
  user.Expect(
      DialogScript(res::kFontSelectionDialogId).Press(res::kChangeReplyingFont).Press(kIdOk));
  RunFontSelectionDialog(fonts, nullptr);
  EXPECT_TRUE(fonts.Save(dir.path()).ok());

  std::string expected = image;
  std::array<std::uint8_t, kFontSlotSize> replying{};
  // Encoded from a fresh slot: the changed slot is expected to hold nothing of the old pattern,
  // while the bytes around it keep theirs.
  FontSlot chosen;
  chosen.SetFont("Serif", 13);
  chosen.Encode(replying);
  expected.replace(93, kFontSlotSize, std::string(replying.begin(), replying.end()));
  const std::vector<unsigned char> saved = testing::ReadAll(dir / kFontsFile);
  EXPECT_EQ(std::string(saved.begin(), saved.end()), expected);
}

TEST(ApplyFontSlotTest, AnEmptySlotTakesTheTextAreasFontThenItIsApplied) {
  fw::testing::TestApplication();
  static constexpr fw::Control kControls[] = {{.kind = fw::ControlKind::kMultiLine, .id = 10}};
  static constexpr fw::DialogTemplate kTemplate{.id = 9990, .title = "Text", .controls = kControls};
  Dialog* d = fw::OpenDialog(kTemplate, std::make_unique<fw::DialogProc>());
  const FontChoice standard = d->Font(10);
  // With an empty family the checks on the filled slot would prove nothing.
  ASSERT_FALSE(standard.family.empty());

  // The 0x77 fill must vanish here, because taking the text area's font rewrites the attributes.
  // In the second slot, which has a face name, the same fill must survive.
  FontSlot empty = Slot("", 10, 0x77);
  ApplyFontSlot(empty, *d, 10);
  EXPECT_EQ(empty.FaceName.View(), standard.family);
  EXPECT_EQ(empty.PointSize, standard.point_size);
  EXPECT_EQ(empty.Attributes, AttributesFor(standard.family));
  EXPECT_EQ(d->Font(10).family, standard.family);

  FontSlot chosen = Slot("Courier", 15, 0x77);
  const FontSlot kept = chosen;
  ApplyFontSlot(chosen, *d, 10);
  EXPECT_EQ(chosen, kept);
  EXPECT_EQ(d->Font(10), (FontChoice{"Courier", 15}));

  d->Dismiss(kIdOk);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace qp
