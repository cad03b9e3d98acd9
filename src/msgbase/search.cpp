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

// Tries the terms on upper-cased copies of the fields and texts. A QWK
// board's texts are code page 437 unless a text is UTF-8 (IsUtf8Text): each
// field and each message's text is searched with the terms in its own form.
class Matcher {
 public:
  // `utf8_terms`: the same terms as typed, for the UTF-8 texts of a code
  // page 437 source; empty for a source searched as stored.
  explicit Matcher(std::vector<std::string> terms, std::vector<std::string> utf8_terms = {})
      : terms_(std::move(terms)), utf8_terms_(std::move(utf8_terms)) {
    for (const auto* set : {&terms_, &utf8_terms_})
      for (const std::string& t : *set)
        if (t.find('\0') != std::string::npos) term_has_zero_ = true;
    // A query in ASCII reads the same in both forms: no text needs a look.
    per_text_ = !utf8_terms_.empty() && utf8_terms_ != terms_;
  }

  bool empty() const { return terms_.empty() && utf8_terms_.empty(); }

  bool InField(std::string_view field) { return InLine(field, TermsFor(field)); }

  // The text of a block whose first `line_count` lines are searched.
  bool InBlock(std::span<const std::uint8_t> text, std::int32_t line_count) {
    if (!term_has_zero_ && IsWellFormedText(text, line_count)) {
      // The lines are separated by 0 bytes, which no term holds: a term
      // found in the whole text lies within one line.
      const std::string_view whole(reinterpret_cast<const char*>(text.data()), text.size());
      const std::vector<std::string>& terms = TermsFor(whole);
      Upper(text.data(), text.size());
      return AnyTerm(std::string_view(scratch_.data(), text.size()), terms);
    }
    bool utf8 = false;
    if (per_text_) {
      // The text is UTF-8 when every line is valid and one holds more than ASCII.
      bool valid = true;
      ForEachLine(text, line_count, [&](std::string_view line) {
        valid = valid && IsValidUtf8(line);
        utf8 = utf8 || IsUtf8Text(line);
      });
      utf8 = utf8 && valid;
    }
    const std::vector<std::string>& terms = utf8 ? utf8_terms_ : terms_;
    bool hit = false;
    ForEachLine(text, line_count, [&](std::string_view line) {
      if (!hit) hit = InLine(line, terms);
    });
    return hit;
  }

 private:
  const std::vector<std::string>& TermsFor(std::string_view text) const {
    return per_text_ && IsUtf8Text(text) ? utf8_terms_ : terms_;
  }

  bool InLine(std::string_view line, const std::vector<std::string>& terms) {
    Upper(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    return AnyTerm(std::string_view(scratch_.data(), line.size()), terms);
  }

  void Upper(const std::uint8_t* bytes, std::size_t n) {
    if (scratch_.size() < n) scratch_.resize(n);
    UpperCaseInto(bytes, n, scratch_.data());
  }

  static bool AnyTerm(std::string_view upper, const std::vector<std::string>& terms) {
    for (const std::string& t : terms)
      if (Contains(upper, t)) return true;
    return false;
  }

  const std::vector<std::string> terms_;
  const std::vector<std::string> utf8_terms_;
  bool term_has_zero_ = false;
  bool per_text_ = false;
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
  Matcher matcher = soup ? Matcher(SearchTerms(request.query.View(), SearchTextForm::kAsStored))
                         : Matcher(SearchTerms(request.query.View(), SearchTextForm::kCp437),
                                   SearchTerms(request.query.View(), SearchTextForm::kAsStored));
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
