// FilterLists: the user's filters (FILTERS.QP), which delete unwanted
// messages as a QWK packet is imported.
//
// Four sorted lists of texts, one per kind: sender (FromName), recipient
// (ToName), subject (Subject) and text (each line). A filter matches when
// its text, a-z upper-cased, occurs in the upper-cased field or line; an
// empty filter never matches.
//
// FILTERS.QP, one filter per line, CR LF (LF alone is read too):
//   <key word> <blank> <text>     key word FROM, TO, SUBJECT or TEXT, any
//                                 case; both parts trimmed of blanks
// Written back as "from ", "to ", "subject ", "text " lines, kind by kind,
// each kind in sorted order.
//
//   qp::FilterLists filters;
//   filters.Load(data_dir);                        // at start
//   filters.Add(qp::FilterKind::kSubject, "make money");
//   if (filters.Matches(entry, lines)) entry.SetDeleted(true);
//   filters.Save(data_dir);                        // at exit
//
// The lists are read by the import thread while the reader window adds to
// them, so every access takes the lists' lock.
#pragma once

#include <array>
#include <filesystem>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "msgbase/message_filter.h"
#include "util/status.h"

namespace qp {

inline constexpr char kFiltersFile[] = "FILTERS.QP";

// Index into the lists and the order they are written in.
enum class FilterKind : int { kSender = 0, kRecipient = 1, kSubject = 2, kText = 3 };

class FilterLists final : public MessageFilter {
 public:
  FilterLists() = default;
  FilterLists(const FilterLists&) = delete;
  FilterLists& operator=(const FilterLists&) = delete;

  // Replaces the lists with FILTERS.QP of `dir`; a missing file leaves them
  // empty. A file that exists but cannot be read ends the program.
  void Load(const std::filesystem::path& dir);
  // Parses FILTERS.QP text into the lists (added to what they hold).
  void LoadText(std::string_view text);
  // Rewrites FILTERS.QP (an empty file when every list is empty).
  Status Save(const std::filesystem::path& dir) const;
  std::string SaveText() const;

  // Adds the text (cut to 255) to the kind's list; false when the list
  // already holds exactly that text.
  bool Add(FilterKind kind, std::string_view text);

  bool HeaderFilterMatch(const MessageEntry& entry) const;
  bool TextFilterMatch(const TextLines& lines) const;
  bool Matches(const MessageEntry& entry, const TextLines& lines) const override;

  std::size_t Count(FilterKind kind) const;

 private:
  using List = std::set<std::string>;  // byte order, no duplicates

  mutable std::shared_mutex mutex_;
  std::array<List, 4> lists_;  // guarded by mutex_
};

}  // namespace qp
