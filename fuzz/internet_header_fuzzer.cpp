// The Internet header parser and the Date reader on their own: the input is
// one message's data as a line source serves it (lines cut at 255, CR LF
// ends removed), parsed as the SOUP import parses a header; then every
// header value also goes through the date reader and the address and
// newsgroup splitters, and the date found is written and packed as the
// import does.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "internet/internet_date.h"
#include "internet/internet_message.h"

namespace {

// Serves the input's lines as SoupReader does for a message's window.
class InputLines final : public qp::LineSource {
 public:
  explicit InputLines(std::string_view text) : text_(text) {}
  std::string_view ReadLine() override {
    if (pos_ >= text_.size()) {
      cut_ = false;
      return {};
    }
    const std::string_view rest = text_.substr(pos_);
    const std::size_t lf = rest.find('\n');
    std::size_t take = std::min({lf, rest.size(), qp::kMaxInternetLine});
    cut_ = take != lf;
    pos_ += take + (take == lf ? 1 : 0);
    std::string_view line = rest.substr(0, take);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
  }
  bool LastLineCut() const override { return cut_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool cut_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qp::fuzz::AsText(data, size);
  InputLines source(text);
  qp::InternetMessage m;
  qp::ParseHeader(source, m);
  (void)qp::FormatDate(m.Date, 5);
  (void)qp::ToPackedDate(m.Date, qp::PackedDate{});
  (void)qp::SecondsSince1970(m.Date);

  for (const std::string& line : m.HeaderLines) {
    const std::string_view value = qp::HeaderValue(line);
    for (std::int32_t zone : {0, 5, 23}) {
      const qp::DateTime d = qp::ParseDateValue(value, zone);
      (void)qp::FormatDate(d, zone);
      (void)qp::ToPackedDate(d, qp::PackedDate{});
    }
    (void)qp::DigitsValue(value);
    qp::InternetMessage parts;
    qp::ParseFromValue(value, parts);
    qp::SplitNewsgroups(value, parts, nullptr);
    qp::SplitAddressList(value, parts, nullptr);
  }
  // The whole input as one Date value, too.
  const qp::DateTime d = qp::ParseDateValue(text.substr(0, 1024), 0);
  (void)qp::Weekday(d);
  return 0;
}
