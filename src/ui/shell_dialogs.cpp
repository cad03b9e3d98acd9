/*
 * Runs the shell's dialogs for picking a board, searching and opening a conference, and opens the
 * progress and statistics windows. Each dialog has a proc that fills the controls in Init and
 * answers commands; from Command, true keeps the dialog open and false lets it close. The modal
 * ones run with a proc on the stack and leave their result in the proc or in a record the caller
 * passed by reference. Progress and statistics are handed over with a proc of their own and are
 * then driven by commands with a payload. List dialogs rely on an item's index being the index of
 * its data, so items must be added in the order of that data.
 */
#include "ui/shell_dialogs.h"

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "reading/display_text.h"
#include "resources/dialog_templates.h"
#include "util/text.h"

namespace qp {
namespace {

// Looks up and formats inside Read, so the entry pointer never leaves the callback; only the
// finished string does. A number without an entry still gets a readable text, such as "BBS 12".
std::string BbsIdText(const Registry& registry, std::int32_t bbs_number) {
  return registry.Read([&](const BbsTable& boards) {
    const BbsEntry* bbs = boards.Find(bbs_number);
    if (bbs == nullptr) return "BBS " + IntToText(bbs_number);
    return DisplayText(bbs->BbsId.View(), OriginOf(bbs));
  });
}

// Gives an empty string for an unknown board, which ConferenceItems takes as having no name to
// print.
std::string ConferenceName(const Registry& registry, std::int32_t bbs_number,
                           std::int32_t conference) {
  return registry.Read([&](const BbsTable& boards) {
    const BbsEntry* bbs = boards.Find(bbs_number);
    if (bbs == nullptr) return std::string();
    return DisplayText(bbs->conferences.Name(conference), OriginOf(bbs));
  });
}

// The BBS numbers (not 0) of the messages in the list, ascending; with
// `conference` set, of the messages of that conference only.
std::vector<std::int32_t> BbsNumbersIn(const MessageList& list,
                                       std::optional<std::int32_t> conference) {
  // The set removes duplicates and yields the ascending order the result promises.
  std::set<std::int32_t> found;
  std::int32_t last = 0;
  list.ForEach([&](std::size_t, const MessageEntry& e) {
    // Messages of one board often stand together, so a repeat of the last number found skips the
    // set. Starting `last` at 0 hides nothing, as 0 is skipped anyway.
    if (e.BbsNumber == 0 || e.BbsNumber == last) return;
    if (conference && e.ConferenceNumber != *conference) return;
    last = e.BbsNumber;
    found.insert(e.BbsNumber);
  });
  return std::vector<std::int32_t>(found.begin(), found.end());
}

// The list items of Select Conference, one per conference of the context.
std::vector<std::string> ConferenceItems(const ViewContext& context,
                                         const SelectConferenceServices& s) {
  const ViewConferenceList& confs = context.conferences;
  // Items follow confs.numbers one for one, because OpenChosen uses the selected item's index as
  // an index into that list.
  std::vector<std::string> items;
  items.reserve(confs.numbers.size());
  if (confs.bbs_number != 0) {
    for (std::int32_t n : confs.numbers) {
      items.push_back(IntToText(n) + "  " + ConferenceName(s.registry, confs.bbs_number, n));
    }
    return items;
  }
  // A list over every BBS: name each conference in each BBS holding messages
  // of this kind in it.
  std::map<std::int32_t, std::vector<std::int32_t>> per_bbs;
  // Each board's conference list is built once here, ahead of the loop over conferences, since
  // building one takes the whole message list.
  for (std::int32_t bbs : BbsNumbersIn(s.messages, std::nullopt)) {
    per_bbs[bbs] = BuildConferenceList(context.kind, s.messages, s.registry, s.config, bbs).numbers;
  }
  for (std::int32_t n : confs.numbers) {
    std::string names;
    for (const auto& [bbs, numbers] : per_bbs) {
      // binary_search needs the numbers of each board in ascending order.
      if (!std::binary_search(numbers.begin(), numbers.end(), n)) continue;
      if (!names.empty()) names += ", ";
      const std::string name = ConferenceName(s.registry, bbs, n);
      // With conference 7 named "Chat" on NIGHTOWL and nameless on OTHER, the item reads "7  Chat
      // (NIGHTOWL), (OTHER)".
      names += name.empty() ? "(" + BbsIdText(s.registry, bbs) + ")"
                            : name + " (" + BbsIdText(s.registry, bbs) + ")";
    }
    items.push_back(IntToText(n) + "  " + names);
  }
  return items;
}

// ---- Select BBS ------------------------------------------------------------------

// "NIGHTOWL  The Night Owl BBS": the ID, two blanks and the board's title,
// or the ID alone for a board without a name of its own.
std::string BoardLine(const BbsEntry& bbs) {
  const TextOrigin origin = OriginOf(&bbs);
  const std::string id = DisplayText(bbs.BbsId.View(), origin);
  const std::string title = BoardTitle(bbs);
  // Compares the stored texts, before either is converted for display.
  if (title == bbs.BbsId.Str()) return id;
  return id + "  " + DisplayField(title, origin);
}

// Lets the user pick one board. The result is in `chosen` and counts only when the dialog ended
// with OK.
class SelectBbsProc : public fw::DialogProc {
 public:
  // The dialog lists a copy of the registry, taken when it opens: an import
  // may register a board while it is shown.
  explicit SelectBbsProc(const Registry& registry) : boards_(registry.Snapshot()) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    // The items stand in the order of boards_: an item's index is its board's.
    for (const auto& bbs : boards_.entries()) d.AddItem(res::kBbsList, BoardLine(*bbs));
    // Selecting the first item makes OK usable at once. With no boards nothing is selected and
    // TakeSelection finds nothing.
    if (d.ItemCount(res::kBbsList) > 0) d.SelectItem(res::kBbsList, 0);
    d.SetFocus(res::kBbsList);
  }

  // Closes in every case. OK on an empty list therefore leaves `chosen` empty, which the caller
  // sees as no choice.
  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id == fw::kIdOk) TakeSelection(d);
    return false;
  }

  // A notice from the list does not close the dialog by itself, so this dismisses it as OK would,
  // but only once a board has been taken.
  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (id != res::kBbsList || what != fw::Notify::kEnter) return;
    if (TakeSelection(d)) d.Dismiss(fw::kIdOk);
  }

  std::optional<std::int32_t> chosen;

 private:
  bool TakeSelection(fw::Dialog& d) {
    const int at = d.SelectedItem(res::kBbsList);
    const auto& entries = boards_.entries();
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (at < 0 || static_cast<std::size_t>(at) >= entries.size()) return false;
    chosen = entries[static_cast<std::size_t>(at)]->BbsNumber;
    return true;
  }

  // Const, so the indexes of the list items stay valid while the dialog is open.
  const BbsTable boards_;
};

// ---- Search --------------------------------------------------------------------------

struct SearchBox {
  int id;
  std::uint8_t bit;
};
// Init and Command both walk this table, so a new search field needs one row here to be both shown
// and stored.
constexpr SearchBox kSearchBoxes[] = {
    {res::kSearchSender, kSearchFrom},
    {res::kSearchRecipient, kSearchTo},
    {res::kSearchSubjectBox, kSearchSubject},
    {res::kSearchTextBox, kSearchText},
};

// Edits the caller's request in place; it is written only on OK, so Cancel leaves it as it was.
class SearchProc : public fw::DialogProc {
 public:
  explicit SearchProc(SearchRequest& request) : request_(request) {}

  void Init(fw::Dialog& d) override {
    d.SetText(res::kSearchEntry, request_.query.View());
    for (const SearchBox& box : kSearchBoxes)
      d.SetChecked(box.id, (request_.fields & box.bit) != 0);
    d.SetFocus(res::kSearchEntry);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;
    // The entry may be longer than the query field, so it is cut to the field's capacity first.
    request_.query = CutUtf8(d.Text(res::kSearchEntry), decltype(request_.query)::kCapacity);
    // Built up from zero: unticked boxes clear their bits, and a bit without a box in the table is
    // lost.
    std::uint8_t fields = 0;
    for (const SearchBox& box : kSearchBoxes) {
      if (d.IsChecked(box.id)) fields = static_cast<std::uint8_t>(fields | box.bit);
    }
    request_.fields = fields;
    return false;
  }

 private:
  SearchRequest& request_;
};

// ---- Select Conference -------------------------------------------------------------

class SelectConferenceProc : public fw::DialogProc {
 public:
  // Both arguments are kept by reference and must outlive the dialog.
  SelectConferenceProc(ViewRecord& record, const SelectConferenceServices& services)
      : record_(record), services_(services) {}

  void Init(fw::Dialog& d) override {
    for (const std::string& item : ConferenceItems(record_.context, services_)) {
      d.AddItem(res::kConferenceList, item);
    }
    if (d.ItemCount(res::kConferenceList) > 0) d.SelectItem(res::kConferenceList, 0);
    d.SetFocus(res::kConferenceList);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;  // Cancel closes
    OpenChosen(d);
    return true;  // stays open for the next conference
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (id == res::kConferenceList && what == fw::Notify::kEnter) OpenChosen(d);
  }

  // Back from reading that End of messages carried on to later conferences:
  // the conference the reading ended in is selected.
  void Activated(fw::Dialog& d) override {
    // Before the first opening there is nothing to follow, and an unchanged index means the
    // reading stayed put; moving the selection then would undo the user's own. If conference 2 was
    // opened and reading ended in 4, item 4 is selected once and read_from_ becomes 4, so the next
    // activation does nothing.
    if (!read_from_ || record_.context.selected == *read_from_) return;
    read_from_ = record_.context.selected;
    const auto at = static_cast<int>(record_.context.selected);
    if (at < d.ItemCount(res::kConferenceList)) d.SelectItem(res::kConferenceList, at);
  }

 private:
  void OpenChosen(fw::Dialog& d) {
    const int at = d.SelectedItem(res::kConferenceList);
    if (at < 0 || static_cast<std::size_t>(at) >= record_.context.conferences.numbers.size()) {
      return;
    }
    // Works on a copy, so an empty conference leaves the record's selection and view untouched.
    ViewContext chosen = record_.context;
    chosen.selected = static_cast<std::size_t>(at);
    std::unique_ptr<View> view;
    {
      // The inner block ends the busy pointer before a notice or the reader appears.
      fw::WaitPointer busy;
      view = std::make_unique<View>(
          BuildContextView(chosen, services_.messages, services_.registry, services_.config));
    }
    if (view->empty()) {
      const ViewNotice notice = EmptyViewNotice(chosen.kind);
      fw::Notice(d.widget(), notice.text, notice.caption);
      return;
    }
    record_.context.selected = chosen.selected;
    record_.view = std::move(view);
    // Position and text belonged to the view just replaced, so reading starts at the front of the
    // new one.
    record_.position = 0;
    record_.text.clear();
    // Set before the reader opens, because the reader may move the record's selection and
    // Activated compares against this value.
    read_from_ = chosen.selected;
    if (services_.open_reader) services_.open_reader(record_);
  }

  ViewRecord& record_;
  const SelectConferenceServices& services_;
  std::optional<std::size_t> read_from_;  // the conference last opened from the list
};

// ---- Progress and Statistics -------------------------------------------------------

template <typename T>
const T* PayloadAs(const std::any& payload) {
  // The pointer form of any_cast gives null for another type instead of throwing. The match is
  // exact: a long does not pass as an int.
  return std::any_cast<T>(&payload);
}

// Has no input from the user. The code that opened it sends percent and caption, and closes it
// with kIdOk.
class ProgressProc : public fw::DialogProc {
 public:
  bool Command(fw::Dialog& d, int id, std::any& payload) override {
    switch (id) {
      case kSetPercentCommand:
        if (const int* p = PayloadAs<int>(payload)) {
          // Keeps bar and text in step: 130 is shown as a full bar and "100%".
          const int percent = std::clamp(*p, 0, 100);
          d.SetBarPercent(res::kProgressBar, percent);
          d.SetText(res::kProgressPercentText, IntToText(percent) + "%");
        }
        return true;
      case kSetProgressTextCommand:
        // Each string type is tried by itself because the payload's type must match exactly; a
        // string literal arrives as const char*.
        if (const auto* s = PayloadAs<std::string>(payload)) {
          d.SetText(res::kProgressCaption, *s);
        } else if (const auto* v = PayloadAs<std::string_view>(payload)) {
          d.SetText(res::kProgressCaption, *v);
        } else if (const auto* c = PayloadAs<const char*>(payload); c != nullptr && *c != nullptr) {
          d.SetText(res::kProgressCaption, *c);
        }
        // Also true for a payload of no known type, which is ignored while the dialog stays open.
        return true;
      case fw::kIdCancel:
        return true;  // not the user's to close
      default:
        return false;  // kIdOk closes
    }
  }
};

class StatisticsProc : public fw::DialogProc {
 public:
  explicit StatisticsProc(const Statistics& counters) : counters_(counters) {}

  void Init(fw::Dialog& d) override { Show(d, counters_); }

  bool Command(fw::Dialog& d, int id, std::any& payload) override {
    switch (id) {
      case kSetPercentCommand:
        // The command that carries an int percent to the progress dialog carries a whole
        // Statistics here; another payload changes nothing.
        if (const auto* s = PayloadAs<Statistics>(payload)) Show(d, *s);
        return true;
      case kDisableOkCommand:
        // Disabling OK also blocks Cancel below, so the window stays up until kEnableOkCommand.
        d.Enable(fw::kIdOk, false);
        return true;
      case kEnableOkCommand:
        d.Enable(fw::kIdOk, true);
        return true;
      case fw::kIdCancel:
        return !d.IsEnabled(fw::kIdOk);  // Escape closes only what OK could close
      default:
        return false;  // kIdOk closes
    }
  }

 private:
  // Writes every field on each call, so the sender passes full totals and not increments.
  static void Show(fw::Dialog& d, const Statistics& s) {
    d.SetText(res::kStatTotal, IntToText(s.total));
    d.SetText(res::kStatMissing, IntToText(s.missing));
    d.SetText(res::kStatRecovered, IntToText(s.recovered));
    d.SetText(res::kStatRecent, IntToText(s.recent));
    d.SetText(res::kStatArchived, IntToText(s.archived));
    d.SetText(res::kStatChronicle, IntToText(s.chronicle));
    d.SetText(res::kStatOutgoing, IntToText(s.outgoing));
  }

  // A copy, because OpenDialog takes over the proc, which may outlive the caller's counters.
  Statistics counters_;
};

}  // namespace

std::optional<std::int32_t> RunSelectBbsDialog(const Registry& registry, QWidget* owner) {
  SelectBbsProc proc(registry);
  // The proc can stay on the stack because its result is read after RunDialog has returned.
  if (fw::RunDialog(res::kSelectBbsDialog, proc, owner) != fw::kIdOk) return std::nullopt;
  return proc.chosen;
}

bool RunSearchDialog(SearchRequest& request, QWidget* owner) {
  SearchProc proc(request);
  // The order matters: the query is tested after the dialog has filled it in. OK with an empty
  // entry returns false, yet the request has been changed.
  return fw::RunDialog(res::kSearchDialog, proc, owner) == fw::kIdOk && !request.query.empty();
}

// Openings from the list go into `record` while the dialog runs; the returned id only tells how it
// was closed.
int RunSelectConferenceDialog(ViewRecord& record, const SelectConferenceServices& services,
                              QWidget* owner) {
  SelectConferenceProc proc(record, services);
  return fw::RunDialog(res::kSelectConferenceDialog, proc, owner);
}

View BuildContextView(const ViewContext& context, MessageList& list, const Registry& registry,
                      const ConfigRecord& config) {
  const ViewConferenceList& confs = context.conferences;
  // Covers an empty conference list too, where even index 0 is out of range; the result is a view
  // with nothing inserted.
  if (context.selected >= confs.numbers.size()) return View(list, SortKey::kSubject);
  const std::int32_t conference = confs.numbers[context.selected];
  if (confs.bbs_number != 0) {
    return BuildConferenceView(context.kind, list, registry, config, conference, confs.bbs_number);
  }
  // Every BBS: the views of each, merged in message-list order, which is the
  // order one builder walking all of them would have inserted them in.
  std::vector<std::size_t> positions;
  // Limited to boards with a message in this conference, so no view is built for the others.
  for (std::int32_t bbs : BbsNumbersIn(list, conference)) {
    const View part = BuildConferenceView(context.kind, list, registry, config, conference, bbs);
    positions.insert(positions.end(), part.positions().begin(), part.positions().end());
  }
  // Positions index the shared message list, so parts of {2, 9} and {4} merge to 2, 4, 9.
  std::sort(positions.begin(), positions.end());
  View view(list, SortKey::kSubject);
  view.InsertAll(positions);
  return view;
}

ViewNotice EmptyViewNotice(ViewKind kind) {
  switch (kind) {
    case ViewKind::kRecent:
      return {"Recent", "No recent messages."};
    case ViewKind::kPersonal:
      return {"Personal", "No personal messages."};
    case ViewKind::kOutgoing:
      return {"Outgoing", "No outgoing messages."};
    case ViewKind::kChronicle:
      return {"Chronicle", "No messages."};
    case ViewKind::kArchived:
      return {"Archived", "No archived messages."};
    case ViewKind::kFolder:
      return {"Folder", "No messages."};
  }
  // The switch has no default, so a compiler can warn about a kind added without texts; this
  // return serves values outside the cases.
  return {"", ""};
}

// Returns with the dialog still open. The caller drives it through the returned pointer, while the
// proc belongs to the dialog.
fw::Dialog* OpenProgressDialog(QWidget* owner) {
  return fw::OpenDialog(res::kProgressDialog, std::make_unique<ProgressProc>(), owner);
}

fw::Dialog* OpenStatisticsDialog(QWidget* owner, const Statistics& counters) {
  return fw::OpenDialog(res::kStatisticsDialog, std::make_unique<StatisticsProc>(counters), owner);
}

}  // namespace qp
