// FONTS.QP as the program reads it at start-up, the font labels shown from
// it, and the save at shut-down (which keeps a damaged file as FONTS.BAD).
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "store/font_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / qp::kFontsFile, data, size);
  qp::FontStore fonts;
  (void)fonts.Load(dir);
  qp::FontRecord& r = fonts.record();
  for (const qp::FontSlot* slot : {&r.Reading, &r.Replying, &r.Printing}) {
    (void)slot->FontText();
    (void)qp::FontAttributes::Decode(slot->Attributes);
  }
  r.Replying.SetFont(r.Reading.FaceName.View(), r.Reading.PointSize);
  if (!fonts.Save(dir).ok()) std::abort();
  qp::FontStore again;
  (void)again.Load(dir);
  return 0;
}
