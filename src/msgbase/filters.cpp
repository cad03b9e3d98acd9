/*
 * Keeps the user's filter texts in four sets and tests messages against them. Load empties the
 * sets and passes the file's text to LoadText, which adds each filter through Add; SaveText writes
 * the sets back in the same form. The matching calls share the lock with one another, while
 * changes take it alone. The public methods that lock do so for themselves, so none may be called
 * with the lock already held.
 */
#include "msgbase/filters.h"

#include <mutex>

#include "util/fatal.h"
#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

constexpr std::size_t kMaxFilterLine = 255;

// The key words as read (any case) and written, in kind order.
constexpr std::array<std::string_view, 4> kKeyWords = {"FROM", "TO", "SUBJECT", "TEXT"};
// Indexed by FilterKind like kKeyWords; the closing blank is the separator LoadText looks for.
constexpr std::array<std::string_view, 4> kWrittenKeyWords = {"from ", "to ", "subject ", "text "};

// An empty filter never matches (ContainsNoCase finds an empty needle
// everywhere).
bool FilterHits(std::string_view field, std::string_view filter) {
  return !filter.empty() && ContainsNoCase(field, filter);
}

}  // namespace

void FilterLists::Load(const std::filesystem::path& dir) {
  {
    // Released before LoadText runs, because Add takes the same lock and a std::shared_mutex
    // cannot be locked twice by one thread. A reader may therefore find the lists empty or partly
    // filled during a load.
    std::unique_lock lock(mutex_);
    for (List& l : lists_) l.clear();
  }
  auto bytes = ReadFileBytes(dir / kFiltersFile);
  if (!bytes.ok()) {
    if (bytes.status().code() == StatusCode::kNotFound) return;
    Fatal(bytes.status().message());
  }
  LoadText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void FilterLists::LoadText(std::string_view text) {
  for (const std::string_view line : SplitTextLines(text, kMaxFilterLine)) {
    const std::size_t blank = line.find(' ');
    // A line without a blank is skipped. One that starts with a blank yields an empty key word,
    // which equals none of the four, so it is dropped too.
    if (blank == std::string_view::npos) continue;
    const std::string key = UpperCase(Trim(line.substr(0, blank)));
    // "Subject  make money " gives the key SUBJECT and the text "make money": only the first blank
    // separates, and blanks inside the text stay.
    const std::string_view value = Trim(line.substr(blank + 1));
    for (std::size_t k = 0; k < kKeyWords.size(); ++k) {
      if (key == kKeyWords[k]) {
        Add(static_cast<FilterKind>(k), value);
        break;
      }
    }
  }
}

std::string FilterLists::SaveText() const {
  std::shared_lock lock(mutex_);
  std::string out;
  for (std::size_t k = 0; k < lists_.size(); ++k) {
    for (const std::string& text : lists_[k]) {
      out += kWrittenKeyWords[k];
      out += text;
      out += "\r\n";
    }
  }
  return out;
}

Status FilterLists::Save(const std::filesystem::path& dir) const {
  const std::string text = SaveText();
  return WriteFileBytes(dir / kFiltersFile,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool FilterLists::Add(FilterKind kind, std::string_view text) {
  std::unique_lock lock(mutex_);
  // Texts that agree in their first 255 bytes count as the same filter. Case is kept, so "Spam"
  // and "spam" are two entries although they match alike.
  return lists_[static_cast<int>(kind)].insert(std::string(text.substr(0, kMaxFilterLine))).second;
}

bool FilterLists::HeaderFilterMatch(const MessageEntry& entry) const {
  std::shared_lock lock(mutex_);
  // The order must follow FilterKind, since k picks both the field and its list.
  const std::array<std::string_view, 3> fields = {entry.FromName.View(), entry.ToName.View(),
                                                  entry.Subject.View()};
  for (std::size_t k = 0; k < fields.size(); ++k) {
    for (const std::string& filter : lists_[k]) {
      if (FilterHits(fields[k], filter)) return true;
    }
  }
  return false;
}

bool FilterLists::TextFilterMatch(const TextLines& lines) const {
  std::shared_lock lock(mutex_);
  const List& text_filters = lists_[static_cast<int>(FilterKind::kText)];
  if (text_filters.empty()) return false;
  for (const std::string& line : lines) {
    // Lines are searched one at a time, so a filter never matches words split over two lines.
    for (const std::string& filter : text_filters) {
      if (FilterHits(line, filter)) return true;
    }
  }
  return false;
}

bool FilterLists::Matches(const MessageEntry& entry, const TextLines& lines) const {
  // The text is searched only when no header filter hits. Each half takes the lock separately, so
  // a filter added in between may count for the text alone.
  return HeaderFilterMatch(entry) || TextFilterMatch(lines);
}

std::size_t FilterLists::Count(FilterKind kind) const {
  std::shared_lock lock(mutex_);
  return lists_[static_cast<int>(kind)].size();
}

}  // namespace qp
