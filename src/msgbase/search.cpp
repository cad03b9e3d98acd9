#include "msgbase/search.h"

#include <string.h>  // memmem

#include <optional>

#include "msgbase/text_block_reader.h"
#include "util/cp437.h"
#include "util/packed_date.h"
#include "util/text.h"

namespace qp {

namespace {

// a-z upper-cased, every other byte kept; written so that the compiler can
// vectorise it.
void UpperCaseInto(const std::uint8_t* in, std::size_t n, char* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = in[i];
    out[i] = static_cast<char>(c - (static_cast<std::uint8_t>(c - 'a') < 26 ? 32 : 0));
  }
}

// memmem's pointers must not be null, and an empty field's may be (an empty
// scratch buffer); a field shorter than the term cannot hold it anyway.
bool Contains(std::string_view haystack, const std::string& needle) {
  if (haystack.size() < needle.size() || needle.empty()) return false;
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// Tries the terms on upper-cased copies of the fields and texts.
class Matcher {
 public:
  explicit Matcher(std::vector<std::string> terms) : terms_(std::move(terms)) {
    for (const std::string& t : terms_)
      if (t.find('\0') != std::string::npos) term_has_zero_ = true;
  }

  bool empty() const { return terms_.empty(); }

  bool InField(std::string_view field) {
    Upper(reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
    return AnyTerm(std::string_view(scratch_.data(), field.size()));
  }

  // The text of a block whose first `line_count` lines are searched.
  bool InBlock(std::span<const std::uint8_t> text, std::int32_t line_count) {
    if (!term_has_zero_ && IsWellFormedText(text, line_count)) {
      // The lines are separated by 0 bytes, which no term holds: a term
      // found in the whole text lies within one line.
      Upper(text.data(), text.size());
      return AnyTerm(std::string_view(scratch_.data(), text.size()));
    }
    bool hit = false;
    ForEachLine(text, line_count, [&](std::string_view line) {
      if (!hit) hit = InField(line);
    });
    return hit;
  }

 private:
  void Upper(const std::uint8_t* bytes, std::size_t n) {
    if (scratch_.size() < n) scratch_.resize(n);
    UpperCaseInto(bytes, n, scratch_.data());
  }

  bool AnyTerm(std::string_view upper) const {
    for (const std::string& t : terms_)
      if (Contains(upper, t)) return true;
    return false;
  }

  const std::vector<std::string> terms_;
  bool term_has_zero_ = false;
  std::vector<char> scratch_;
};

}  // namespace

std::vector<std::string> SearchTerms(std::string_view query, SearchTextForm form) {
  std::vector<std::string> terms;
  while (true) {
    const std::size_t semicolon = query.find(';');
    const std::string_view term = query.substr(0, semicolon);
    if (term.empty()) break;
    if (form == SearchTextForm::kAsStored) {
      terms.push_back(UpperCase(term));
    } else if (const std::optional<std::string> cp437 = Utf8ToCp437(term)) {
      terms.push_back(UpperCase(*cp437));
    }
    if (semicolon == std::string_view::npos) break;
    query.remove_prefix(semicolon + 1);
  }
  return terms;
}

View SearchMessages(MessageBase& base, MessageList& list, const Registry& registry,
                    const SearchRequest& request, std::int32_t current_bbs, Notifier& notifier) {
  View view(list, SortKey::kSubject);
  // Only messages of the current BBS are searched: one form for all.
  const bool soup = registry.Read([&](const BbsTable& t) {
    const BbsEntry* bbs = t.Find(current_bbs);
    return bbs != nullptr && bbs->IsSoup();
  });
  Matcher matcher(
      SearchTerms(request.query.View(), soup ? SearchTextForm::kAsStored : SearchTextForm::kCp437));
  const std::uint8_t fields = request.fields;
  const PackedDate now = PackedNow();
  const std::size_t count = list.Count();

  // Texts are read in batches within one turn; the turn is given back every
  // kSearchMessagesPerTurn texts so that an import is not held up for long.
  std::optional<MessageBase::Turn> turn;
  std::size_t texts_in_turn = 0;
  TextBlockReader reader;

  std::vector<std::size_t> found;
  PercentReporter percent(notifier);
  for (std::size_t i = 0; i < count; ++i) {
    percent.Report(static_cast<int>((i + 1) * 100 / count));
    const EntryPtr e = list.At(i);
    if (!e) continue;
    // The fields are read under the edit lock; the text is read after it,
    // from the location copied here. Pack and verify move texts only within
    // a turn, so the location is copied while this search holds one.
    const bool text_wanted = (fields & kSearchText) != 0;
    if (text_wanted && !turn) {
      turn.emplace(base.OpenTextFile());
      reader.Attach(turn->file());
    }
    TextLocation location;
    bool candidate = false;
    bool hit = list.Read(*e, [&](const MessageEntry& m) {
      if (m.IsArchived()) ExpireIfDue(*e, now);  // sets a flag only
      if (m.BbsNumber != current_bbs || m.IsDeleted() || matcher.empty()) return false;
      candidate = true;
      location = LocationOf(m);
      return ((fields & kSearchFrom) != 0 && matcher.InField(m.FromName.View())) ||
             ((fields & kSearchTo) != 0 && matcher.InField(m.ToName.View())) ||
             ((fields & kSearchSubject) != 0 && matcher.InField(m.Subject.View()));
    });
    if (!candidate) continue;
    if (!hit && text_wanted) {
      std::span<const std::uint8_t> text;
      if (reader.ReadBlock(location, text)) hit = matcher.InBlock(text, location.line_count);
      if (++texts_in_turn == kSearchMessagesPerTurn) {
        reader.Detach();
        turn.reset();
        texts_in_turn = 0;
      }
    }
    if (hit) found.push_back(i);
  }
  reader.Detach();
  turn.reset();

  view.InsertAll(found);
  return view;
}

void RunSearch(MessageBase& base, MessageList& list, const Registry& registry,
               const SearchRequest& request, std::int32_t current_bbs, Notifier& notifier) {
  View view = SearchMessages(base, list, registry, request, current_bbs, notifier);
  if (request.result != nullptr) request.result->view = std::make_unique<View>(std::move(view));
  notifier.ProgressClose();
}

}  // namespace qp
