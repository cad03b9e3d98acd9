/*
 * Turns the shared message list into sorted selections of positions, and finds the conferences
 * that have something to select. A builder copies the user names out of the registry, walks the
 * list once, filters entries by flags and addressee, and gathers small sort items that one sort
 * and one merge put into the view. A finished view keeps positions alone, so each later read goes
 * back to the list and may find the entry gone. Conference lists and conference views can mark
 * expired messages Deleted during that walk; folder and board views change nothing.
 */
#include "msgbase/view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "msgbase/flag_bits.h"
#include "util/packed_date.h"
#include "util/text.h"

namespace qp {

namespace {

// A message's sort key, taken once so that sorting does not go back to the
// shared list for every comparison.
struct SortItem {
  // Holds at most the first 64 bytes of the key. Texts that agree that far count as equal, and the
  // message number then decides. Bytes from length onwards carry no meaning.
  std::array<char, 64> text;
  std::uint8_t length = 0;
  std::int32_t number = 0;
  std::size_t position = 0;
};

void SetText(SortItem& item, std::string_view text) {
  // The cut to 64 comes before the cast, so one byte is enough: a 300-byte name gives 64, not 300
  // mod 256 = 44.
  item.length = static_cast<std::uint8_t>(std::min(text.size(), item.text.size()));
  std::memcpy(item.text.data(), text.data(), item.length);
}

// Matches this exact case alone, so "RE:" stays part of a key. Callers drop four characters on
// true, and the length test guarantees that they exist; a bare "Re:" has three and is kept whole.
bool HasReplyPrefix(std::string_view subject) {
  return subject.size() > 3 && subject.substr(0, 3) == "Re:";
}

// NormalisedSubject() written straight into the item.
void SetNormalisedSubject(SortItem& item, std::string_view subject) {
  // Stripped before the cut to 64 bytes, so a reply to a long subject gets the same key text as
  // the subject it answers.
  if (HasReplyPrefix(subject)) subject.remove_prefix(4);
  SetText(item, subject);
  for (std::uint8_t i = 0; i < item.length; ++i) item.text[i] = UpperChar(item.text[i]);
}

SortItem MakeItem(const MessageEntry* entry, SortKey key, std::size_t position) {
  SortItem item;
  // Set ahead of the null check, so that the item of a removed entry still leads back to its slot.
  item.position = position;
  if (entry == nullptr) return item;  // removed from memory: sorts as an empty entry
  item.number = entry->MessageNumber;
  switch (key) {
    case SortKey::kSubject:
    case SortKey::kSubjectRe:
      SetNormalisedSubject(item, entry->Subject.View());
      break;
    case SortKey::kNumber:
      break;
    case SortKey::kTo:
      SetText(item, entry->ToName.View());
      break;
    case SortKey::kFrom:
      SetText(item, entry->FromName.View());
      break;
    case SortKey::kDate: {
      // Big-endian, so that the bytes compare as the dates do.
      const PackedDate d = entry->Date;
      const char bytes[4] = {static_cast<char>(d >> 24), static_cast<char>(d >> 16),
                             static_cast<char>(d >> 8), static_cast<char>(d)};
      // The length is passed because a date byte may be zero. In this order 0x000000FF sorts
      // before 0x00000100; lowest byte first, FF 00 00 00 would come after 00 01 00 00.
      SetText(item, std::string_view(bytes, 4));
      break;
    }
  }
  return item;
}

// Byte-wise text (a prefix first), then the number as a signed integer.
bool Less(const SortItem& a, const SortItem& b) {
  // memcmp takes bytes as unsigned, so 0xE4 sorts after "z". For "al" and "alice" the two shared
  // bytes are equal and the lengths, 2 and 5, put "al" in front.
  const int c = std::memcmp(a.text.data(), b.text.data(), std::min(a.length, b.length));
  if (c != 0) return c < 0;
  if (a.length != b.length) return a.length < b.length;
  return a.number < b.number;
}

// Items in insertion order, sorted so that of equal items the later
// inserted one stands in front.
void SortLaterFirst(std::vector<SortItem>& items) {
  // With equal items A then B, the reversal gives B, A and the stable sort leaves them so. An
  // unstable sort would lose the order.
  std::reverse(items.begin(), items.end());
  std::stable_sort(items.begin(), items.end(), Less);
}

using namespace flag_bits;  // NOLINT: the masks read as the flags' names

// A view may be built on a worker thread (search): the key is read under the
// list's edit lock.
SortItem ItemAt(const MessageList& list, SortKey key, std::size_t position) {
  const EntryPtr e = list.At(position);
  if (!e) return MakeItem(nullptr, key, position);
  // The item owns a copy of the key bytes, so nothing points into the entry once the lock is
  // released.
  return list.Read(*e, [&](const MessageEntry& m) { return MakeItem(&m, key, position); });
}

bool MatchesBbs(const MessageEntry& e, std::int32_t bbs_number, bool zero_matches_all) {
  // Number 0 stands for all boards where the caller allows it, but messages that themselves carry
  // BBS number 0 are still left out.
  if (bbs_number == 0) return zero_matches_all && e.BbsNumber != 0;
  return e.BbsNumber == bbs_number;
}

// The UserName of every BBS, copied out of the registry under its lock
// before the list is walked, so that no registry lock is taken under the
// list's.
class UserNames {
 public:
  explicit UserNames(const Registry& registry) {
    registry.Read([&](const BbsTable& t) {
      // emplace keeps the first name if a number occurs twice.
      for (const auto& bbs : t.entries()) names_.emplace(bbs->BbsNumber, bbs->UserName.Str());
    });
  }
  // None when the BBS is not registered.
  std::optional<std::string_view> Find(std::int32_t bbs_number) const {
    // The result points into names_, so it must not outlive this object. An empty UserName is
    // still a found one, distinct from none.
    const auto at = names_.find(bbs_number);
    if (at == names_.end()) return std::nullopt;
    return std::string_view(at->second);
  }

 private:
  std::map<std::int32_t, std::string> names_;
};

// The flag word is read once per message (each read is atomic).
bool QualifiesForList(ViewKind kind, const MessageEntry& e, const UserNames& users,
                      std::string_view email) {
  const std::uint16_t f = e.Flags();
  if (f & kDeleted) return false;
  switch (kind) {
    case ViewKind::kRecent:
      return (f & (kArchived | kChronicle | kOutgoing | kInFolder)) == 0;
    case ViewKind::kPersonal:
      // Wider than the Personal rule for views: Chronicle copies and filed messages count here. A
      // conference can therefore be listed although its Personal view comes out empty.
      return (f & kArchived) == 0 && IsAddressedToUser(e, users.Find(e.BbsNumber), email, false);
    case ViewKind::kOutgoing:
      return (f & kOutgoing) != 0;
    case ViewKind::kChronicle:
      return (f & kChronicle) != 0;
    case ViewKind::kArchived:
      // Also counts archived messages that are filed or Chronicle copies, which the Archived view
      // leaves out.
      return (f & kArchived) != 0;
    case ViewKind::kFolder:
      return false;
  }
  return false;
}

bool QualifiesForView(ViewKind kind, const MessageEntry& e,
                      std::optional<std::string_view> user_name, std::string_view email) {
  const std::uint16_t f = e.Flags();
  if (f & kDeleted) return false;
  switch (kind) {
    case ViewKind::kRecent:
      return (f & (kArchived | kOutgoing | kInFolder | kChronicle)) == 0;
    case ViewKind::kArchived:
      return (f & kArchived) != 0 && (f & (kInFolder | kChronicle)) == 0;
    case ViewKind::kOutgoing:
      return (f & kOutgoing) != 0;
    case ViewKind::kPersonal:
      // Outgoing is not among the excluded flags, so an unsent message addressed to the user
      // appears here as well as in the Outgoing view.
      return (f & (kArchived | kChronicle | kInFolder)) == 0 &&
             IsAddressedToUser(e, user_name, email, true);
    case ViewKind::kChronicle:
      return (f & kChronicle) != 0;
    case ViewKind::kFolder:
      return false;
  }
  return false;
}

// Which messages a conference view's expiry check looks at.
bool ExpiryCheckedInView(ViewKind kind, const MessageEntry& e) {
  switch (kind) {
    case ViewKind::kRecent:
      return e.IsArchived();
    case ViewKind::kArchived:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Inserts items already holding their keys, as if one by one in their order.
class ViewBuilder {
 public:
  // The view must already be in key order, since the merge depends on it; added may come in any
  // order and is used up.
  static void InsertItems(View& view, std::vector<SortItem>&& added);
};

std::string NormalisedSubject(std::string_view subject) {
  // Must strip exactly as the sort items do. Unlike them, the result is not cut to 64 bytes.
  if (HasReplyPrefix(subject)) subject.remove_prefix(4);
  return UpperCase(subject);
}

bool IsAddressedToUser(const MessageEntry& entry, std::optional<std::string_view> user_name,
                       std::string_view email_address, bool trim_for_address) {
  const std::string_view to = entry.ToName.View();
  const std::string_view trimmed = Trim(to);
  // Stands before the name comparison, so a blank ToName is not personal even if the UserName is
  // blank too.
  if (trimmed.empty()) return false;
  if (user_name && to == *user_name) return true;
  // Searching for an empty string succeeds at position 0, so without this test every named message
  // would count as personal.
  if (email_address.empty()) return false;
  const std::string_view haystack = trim_for_address ? trimmed : to;
  return haystack.find(email_address) != std::string_view::npos;
}

// ---- View ------------------------------------------------------------------

EntryPtr View::MessageAt(std::size_t at) const {
  if (at >= positions_.size()) return nullptr;
  return list_->At(positions_[at]);
}

void View::Insert(std::size_t list_position) {
  const SortItem item = ItemAt(*list_, key_, list_position);
  // In front of every equal item: the first place whose item is not less.
  auto it = std::partition_point(positions_.begin(), positions_.end(), [&](std::size_t p) {
    // Keys are not stored in the view, so each probe reads its entry from the list again. The
    // search needs positions_ to be in key order.
    return Less(ItemAt(*list_, key_, p), item);
  });
  positions_.insert(it, list_position);
}

void View::InsertAll(const std::vector<std::size_t>& list_positions) {
  std::vector<SortItem> added;
  added.reserve(list_positions.size());
  for (std::size_t p : list_positions) added.push_back(ItemAt(*list_, key_, p));
  ViewBuilder::InsertItems(*this, std::move(added));
}

void ViewBuilder::InsertItems(View& view, std::vector<SortItem>&& added) {
  SortLaterFirst(added);
  std::vector<SortItem> present;
  present.reserve(view.positions_.size());
  for (std::size_t p : view.positions_) present.push_back(ItemAt(*view.list_, view.key_, p));

  // Everything added was inserted after everything present: among equal
  // items the added ones come first, which std::merge gives to its first
  // range.
  std::vector<SortItem> merged(added.size() + present.size());
  // With 5 present and another 5 added, the new one lands in front, as Insert would place it.
  // Swapping the two ranges would reverse that.
  std::merge(added.begin(), added.end(), present.begin(), present.end(), merged.begin(), Less);
  view.positions_.clear();
  view.positions_.reserve(merged.size());
  for (const SortItem& item : merged) view.positions_.push_back(item.position);
}

void View::RemoveWhere(const std::function<bool(const EntryPtr&)>& leaves) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < positions_.size(); ++at) {
    // kept does not run ahead of at, so a slot is overwritten after its message has been tested,
    // and the survivors keep their order.
    if (!leaves(MessageAt(at))) positions_[kept++] = positions_[at];
  }
  positions_.resize(kept);
}

void View::Remove(std::size_t at) {
  if (at < positions_.size()) positions_.erase(positions_.begin() + static_cast<long>(at));
}

void View::Resort(SortKey key) {
  View resorted(*list_, key);
  std::vector<std::size_t> kept;
  kept.reserve(positions_.size());
  for (std::size_t p : positions_) {
    const EntryPtr e = list_->At(p);
    if (e && !e->IsDeleted()) kept.push_back(p);
  }
  // Positions go in by their current order, so messages that tie under the new key come out
  // reversed: A, B becomes B, A.
  resorted.InsertAll(kept);
  *this = std::move(resorted);
}

// ---- builders ----------------------------------------------------------------

ViewConferenceList OneConferenceList(std::int32_t bbs_number) {
  return ViewConferenceList{bbs_number, {0}};
}

ViewConferenceList BuildConferenceList(ViewKind kind, MessageList& list, const Registry& registry,
                                       const ConfigRecord& config, std::int32_t bbs_number) {
  if (kind == ViewKind::kFolder) return OneConferenceList(bbs_number);
  const PackedDate now = PackedNow();
  const std::string_view email = config.EmailAddress.View();
  // For Recent, BBS 0 matches nothing.
  const bool zero_matches_all = kind != ViewKind::kRecent;
  UserNames users(registry);

  std::vector<std::int32_t> numbers;
  list.ReadEach([&](std::size_t, MessageEntry& e) {
    if (!MatchesBbs(e, bbs_number, zero_matches_all)) return;
    // Runs before the kind is tested, so building a list of one kind can expire messages of
    // another kind on the matching BBS.
    if (ExpireIfDue(e, now)) return;
    if (!QualifiesForList(kind, e, users, email)) return;
    // Messages of one conference usually arrive together.
    if (numbers.empty() || numbers.back() != e.ConferenceNumber)
      numbers.push_back(e.ConferenceNumber);
  });
  std::sort(numbers.begin(), numbers.end());
  // unique removes neighbours alone, hence the sort first: 3, 5, 3 becomes 3, 3, 5 and then 3, 5.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return ViewConferenceList{bbs_number, std::move(numbers)};
}

View BuildConferenceView(ViewKind kind, MessageList& list, const Registry& registry,
                         const ConfigRecord& config, std::int32_t conference_number,
                         std::int32_t bbs_number) {
  View view(list, SortKey::kSubject);
  if (kind == ViewKind::kFolder) return view;
  const PackedDate now = PackedNow();
  const std::string_view email = config.EmailAddress.View();
  const UserNames users(registry);
  const std::optional<std::string_view> user = users.Find(bbs_number);

  std::vector<SortItem> taken;
  list.ReadEach([&](std::size_t position, MessageEntry& e) {
    // Precedes the conference and BBS filter on purpose of scope: the check covers the whole list,
    // so opening one conference can mark messages of other boards Deleted.
    if (ExpiryCheckedInView(kind, e) && ExpireIfDue(e, now)) return;
    if (e.ConferenceNumber != conference_number || e.BbsNumber != bbs_number) return;
    if (QualifiesForView(kind, e, user, email)) taken.push_back(MakeItem(&e, view.key(), position));
  });
  ViewBuilder::InsertItems(view, std::move(taken));
  return view;
}

View BuildFolderView(const MessageList& list, std::int32_t folder_number) {
  View view(list, SortKey::kSubject);
  std::vector<SortItem> taken;
  list.ReadEach([&](std::size_t position, const MessageEntry& e) {
    // The InFolder flag is required too, because a FolderNumber may be set on a message that is
    // not filed.
    if (e.IsInFolder() && e.FolderNumber == folder_number && !e.IsDeleted())
      taken.push_back(MakeItem(&e, view.key(), position));
  });
  ViewBuilder::InsertItems(view, std::move(taken));
  return view;
}

View BuildBoardView(ViewKind kind, const MessageList& list, const Registry& registry,
                    const ConfigRecord& config, std::int32_t bbs_number, SortKey key) {
  View view(list, key);
  if (kind == ViewKind::kFolder) return view;
  const std::string_view email = config.EmailAddress.View();
  const UserNames users(registry);
  std::vector<SortItem> taken;
  list.ReadEach([&](std::size_t position, const MessageEntry& e) {
    if (e.BbsNumber == 0 || (bbs_number != 0 && e.BbsNumber != bbs_number)) return;
    // The name is looked up per message, since with bbs_number 0 the walk crosses boards with
    // different users.
    if (QualifiesForView(kind, e, users.Find(e.BbsNumber), email))
      taken.push_back(MakeItem(&e, key, position));
  });
  ViewBuilder::InsertItems(view, std::move(taken));
  return view;
}

void ProcessView(View& view) {
  view.RemoveWhere([](const EntryPtr& e) {
    if (!e) return true;
    // Processing comes before the option is read, and it also runs on messages that then stay in
    // the view.
    ProcessMessage(*e);
    return e->ArchiveOption != kArchiveNone;
  });
}

}  // namespace qp
