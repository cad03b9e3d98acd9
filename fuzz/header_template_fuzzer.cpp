// A reply header template (*.HDR in the header directory) as the editor
// uses it: found among the templates, read, and each line's %-variables
// filled from a quoted message.
#include "fuzz/fuzz_support.h"
#include "reading/quoting_files.h"
#include "store/header_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = qp::fuzz::FreshDir();
  qp::fuzz::WriteFile(dir / "FUZZ.HDR", data, size);
  qp::HeaderTemplates templates;
  templates.Find(dir);
  const qp::QuoteFields fields{.from = "John Q Public",
                               .to = "Ann \xC3\xA9l\xC3\xA8ve",
                               .subject = "Re: 100% sure",
                               .conference = "Main Board"};
  const qp::DateTimeParts now{.year = 2024, .month = 2, .day = 29, .hour = 23, .minute = 59};
  for (std::size_t choice = 0; choice < templates.names().size(); ++choice) {
    (void)qp::MakeQuoteHeader(templates, choice, fields, now, qp::TextOrigin::kQwk);
  }
  // The default header when there is no template, and the bytes as one line.
  (void)qp::SubstitutePercent(qp::fuzz::AsText(data, size), fields, now);
  return 0;
}
