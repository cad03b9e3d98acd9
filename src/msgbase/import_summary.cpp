/*
 * Keeps the counts of a packet's import and words them as one line. CountStored and AddCounts find
 * a conference by binary search, so `conferences` must stay sorted by number with one element for
 * each. SummaryLine builds two halves, the counts and what became of the packet, and joins those
 * that are not empty behind the packet's name.
 */
#include "msgbase/import_summary.h"

#include <algorithm>

namespace qp {

namespace {

// "1 message", "2 messages".
std::string Count(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The reason on one line: line ends become blanks.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::string WithReason(std::string text, const std::string& why) {
  if (!why.empty()) text += ": " + OneLine(why);
  return text;
}

// The message counts: "12 messages stored (3 to you), 2 filtered out, ...".
std::string Counts(const ImportSummary& s) {
  // A stored count of 0 is still said, so that the parts after it have something to follow: "no
  // messages stored, 3 filtered out". The other counts appear only above 0.
  std::string text = s.stored == 0 ? std::string("no messages stored")
                                   : Count(s.stored, "message", "messages") + " stored";
  if (s.to_user > 0) text += " (" + std::to_string(s.to_user) + " to you)";
  if (s.filtered > 0) text += ", " + std::to_string(s.filtered) + " filtered out";
  if (s.duplicates > 0) text += ", " + Count(s.duplicates, "duplicate", "duplicates") + " skipped";
  if (s.already_stored > 0)
    text +=
        ", " + std::to_string(s.already_stored) + " stored before by an import that was cut short";
  return text;
}

}  // namespace

void ImportSummary::CountStored(std::int32_t conference, bool to_user_too) {
  auto at = std::lower_bound(
      conferences.begin(), conferences.end(), conference,
      [](const ConferenceArrival& c, std::int32_t number) { return c.number < number; });
  // With conferences 2 and 7 present, 5 stops at 7 and is inserted before it, which keeps the
  // order. The insert can move the elements, so `at` must take the iterator it returns.
  if (at == conferences.end() || at->number != conference)
    at = conferences.insert(at, ConferenceArrival{conference, {}, 0, 0});
  ++at->stored;
  ++stored;
  if (to_user_too) {
    ++at->to_user;
    ++to_user;
  }
}

// A conference already present keeps its own name, even an empty one; the other's name is used
// only for a new element. The packet, board and outcome fields are left alone.
void ImportSummary::AddCounts(const ImportSummary& other) {
  stored += other.stored;
  to_user += other.to_user;
  filtered += other.filtered;
  duplicates += other.duplicates;
  already_stored += other.already_stored;
  for (const ConferenceArrival& c : other.conferences) {
    auto at = std::lower_bound(
        conferences.begin(), conferences.end(), c.number,
        [](const ConferenceArrival& a, std::int32_t number) { return a.number < number; });
    if (at == conferences.end() || at->number != c.number)
      at = conferences.insert(at, ConferenceArrival{c.number, c.name, 0, 0});
    at->stored += c.stored;
    at->to_user += c.to_user;
  }
}

void ImportSummary::ClearCounts() {
  stored = to_user = filtered = duplicates = already_stored = 0;
  conferences.clear();
}

std::string SummaryLine(const ImportSummary& s) {
  const std::string head = s.packet + ": ";
  // to_user is left out because it is a part of stored.
  const bool any = s.stored + s.filtered + s.duplicates + s.already_stored > 0;
  const bool failed = s.kept_bad || s.left_in_place;
  std::string counts;
  if (!any) {
    if (!failed) counts = "no messages";
  } else if (s.stored == 0 && s.filtered == 0 && s.already_stored == 0 && !failed) {
    // Reached only when duplicates are all there is and the import did not fail. After a failure
    // the rest of the packet may be unread, so "all" would claim too much.
    counts = s.duplicates == 1
                 ? std::string("its one message was already in the base")
                 : "all " + std::to_string(s.duplicates) + " messages were already in the base";
  } else {
    counts = Counts(s);
  }
  std::string outcome;
  // The first flag that is set decides the wording, and later ones are not mentioned.
  if (s.kept_bad) {
    outcome = WithReason("kept as " + (s.kept_as.empty() ? std::string(".BAD") : s.kept_as), s.why);
  } else if (s.left_in_place) {
    outcome =
        any ? WithReason("the import stopped, and the packet stays for the next import", s.why)
            : WithReason("not imported", s.why);
  } else if (s.not_deleted) {
    outcome = WithReason("the packet could not be deleted", s.why);
  }
  // Both halves cannot be empty: counts stay empty only after a failure, and a failure always
  // gives an outcome.
  if (counts.empty()) return head + outcome;
  if (outcome.empty()) return head + counts;
  return head + counts + "; " + outcome;
}

}  // namespace qp
