// The files of quoting: the quote header templates (*.HDR) and the exchange
// files through which a message and a reply are handed to external programs.
//
//   qp::HeaderTemplates templates;
//   templates.Find(config.HeaderPath.Str());          // once, at start-up
//   qp::Result<qp::QuoteHeader> header = qp::MakeQuoteHeader(
//       templates, qp::RandomTemplateIndex(templates.names().size()), fields, now,
//       qp::TextOrigin::kQwk);
//   if (!header.ok()) qp::fw::ErrorBox(header.status().message());
//
//   qp::Status s = qp::WriteExchangeFiles(dir / qp::kOriginalHeaderFile, {to, from, subject},
//                                         dir / "ORIGINAL.MSG", lines);
//   qp::Result<qp::TextLines> back = qp::ReadTextFileLines(dir / "ORIGINAL.MSG");
//
// Exchange files are text with CR LF line ends and hold the message's bytes
// as stored. A failure to write, read or open one of these files comes back
// as a status whose message names the file and the system's reason: the
// user can mend such a file and nothing in memory is lost for it.
//
// Any thread; nothing here is shared.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "reading/display_text.h"
#include "reading/quoting.h"
#include "store/header_templates.h"
#include "util/packed_date.h"
#include "util/status.h"

namespace qp {

inline constexpr char kOriginalHeaderFile[] = "ORIGHDR.QP";
inline constexpr char kReplyHeaderFile[] = "REPHDR.QP";
// The header when no template exists.
inline constexpr char kDefaultQuoteHeader[] = "Quoting %FROM% to %TO%....";

// A template index chosen uniformly from 0 to count - 1 by a generator seeded
// anew from the clock; 0 when count is 0.
std::size_t RandomTemplateIndex(std::size_t count);

struct QuoteHeader {
  std::vector<std::string> lines;  // substituted
  bool from_template = false;      // false: the default header, one line
};

// The quote header for the message of `fields`: the default header when
// there is no template, else every line of template `choice` (which must be
// below the count), each read as the user sees it (FileLineToShown with the
// reply's `origin`: a template in an old code page shows its characters)
// and substituted. A template that cannot be read is an error naming it.
Result<QuoteHeader> MakeQuoteHeader(const HeaderTemplates& templates, std::size_t choice,
                                    const QuoteFields& fields, const DateTimeParts& now,
                                    TextOrigin origin);

// The three lines of a header exchange file.
struct ExchangeHeader {
  std::string to;
  std::string from;
  std::string subject;
};

// Creates `header_file` anew with the header's three lines (skipped when
// `header_file` is empty), then `text_file` with the lines.
Status WriteExchangeFiles(const std::filesystem::path& header_file, const ExchangeHeader& header,
                          const std::filesystem::path& text_file, const TextLines& lines);

// The lines of a text file (LF or CR LF ends), each cut to `limit` bytes
// (255 unless said otherwise; a text that is to be kept whole, a reply
// written in an external editor, passes kWholeLines). kNotFound when it does
// not exist.
inline constexpr std::size_t kWholeLines = std::string_view::npos;
Result<TextLines> ReadTextFileLines(const std::filesystem::path& path,
                                    std::size_t limit = kMaxLineLength);

}  // namespace qp
