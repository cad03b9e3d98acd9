/*
 * Text helpers that mostly cut views out of the caller's text instead of copying it. Trim, Before,
 * After, Left, Right and SplitTextLines return views into their argument, so that buffer must
 * outlive the result. UpperCase and the two comparisons share UpperChar, which keeps one case rule
 * for all of them.
 */
#include "util/text.h"

#include <algorithm>
#include <system_error>

namespace qp {

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symbolic link still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string_view Before(std::string_view text, std::string_view separator) {
  const auto at = text.find(separator);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

std::string_view After(std::string_view text, std::string_view separator) {
  const auto at = text.find(separator);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
}

std::string_view Left(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view Right(std::string_view text, std::size_t n) {
  // The size test comes first because substr throws when its start lies past the end.
  return n >= text.size() ? std::string_view() : text.substr(n);
}

std::string IntToText(long long value) { return std::to_string(value); }

long long TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // Once the value has 16 digits further ones are read but dropped, so it stays below 10^16 and
    // cannot overflow: "12345678901234567890" gives 1234567890123456.
    if (value < 1'000'000'000'000'000LL) value = value * 10 + (text[i] - '0');
  }
  if (!any) return 0;
  return negative ? -value : value;
}

std::string TwoDigits(int value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  // std::search would answer begin() here, which equals end() for an empty haystack and would read
  // as not found.
  if (needle.empty()) return true;
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return UpperChar(a) == UpperChar(b); }) != haystack.end();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperChar(x) == UpperChar(y);
         });
}

}  // namespace qp

namespace qp {

std::vector<std::string_view> SplitTextLines(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // In "a\r\nb" the first line ends at 2 and the next starts at 3; "b" has no LF, so end and
    // next both become 4 and the loop stops.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line.substr(0, limit));
    at = next;
  }
  return lines;
}

}  // namespace qp
