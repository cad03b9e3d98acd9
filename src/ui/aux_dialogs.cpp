/*
 * Runs three small dialogs of choices and carries out what was chosen. Each proc checks a default
 * button in Init() and, on OK, turns the checked button into a public member, which the Run
 * function reads once the dialog has closed. The end-of-messages answer may process the record's
 * view and then replace it with the next conference's; the bulk mark edits the view's entries
 * through the message list; the filter choice is returned as a number that AddFilterFromMessage()
 * takes.
 */
#include "ui/aux_dialogs.h"

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "reading/reader_logic.h"
#include "resources/aux_templates.h"
#include "ui/shell_dialogs.h"
#include "util/cp437.h"

namespace qp {
namespace {

// ---- End of messages ------------------------------------------------------------

class EndOfMessagesProc : public fw::DialogProc {
 public:
  explicit EndOfMessagesProc(const ViewContext& context) : context_(context) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    // With three conferences, selected 2 is the last, as 2 + 1 >= 3. An empty list counts as last
    // too, which a comparison with size() - 1 would get wrong by wrapping round.
    const bool last = context_.selected + 1 >= context_.conferences.numbers.size();
    const bool can_continue = context_.kind != ViewKind::kFolder && !last;
    d.Enable(res::kProcessAndContinue, can_continue);
    d.Enable(res::kSkipAndContinue, can_continue);
    // The default has to be a button that is enabled, so it falls back to quitting when there is
    // nowhere to go on to.
    const int checked = can_continue ? res::kProcessAndContinue : res::kProcessAndQuit;
    d.SetChecked(checked);
    d.SetFocus(checked);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id == fw::kIdOk) {
      const int c = d.CheckedOf({res::kProcessAndContinue, res::kProcessAndQuit,
                                 res::kSkipAndContinue, res::kSkipAndQuit});
      // The four buttons are two yes-or-no answers combined. Both stay false unless OK was
      // pressed.
      process = c == res::kProcessAndContinue || c == res::kProcessAndQuit;
      go_on = c == res::kProcessAndContinue || c == res::kSkipAndContinue;
    }
    return false;  // OK, Escape and the close button close
  }

  bool process = false;
  bool go_on = false;

 private:
  // The caller's context, not a copy: it has to outlive the dialog.
  const ViewContext& context_;
};

// Moves the record on to the next conference of its list whose view holds a
// message. False, with the record's selection unchanged, when none does.
bool MoveToNextConference(ViewRecord& record, const EndOfMessagesServices& s) {
  // The search advances a copy, so the record is untouched until a view with messages has been
  // built.
  ViewContext next = record.context;
  fw::WaitPointer busy;
  // Advances before the test, so the current conference is not tried again: from selected 1 of 4
  // it tries 2, then 3, and does not wrap to the start.
  while (++next.selected < next.conferences.numbers.size()) {
    auto view = std::make_unique<View>(BuildContextView(next, s.messages, s.registry, s.config));
    if (view->empty()) continue;
    record.context.selected = next.selected;
    record.view = std::move(view);
    // The position and text belong to the view just replaced and must be reset with it.
    record.position = 0;
    record.text.clear();
    return true;
  }
  return false;
}

// ---- Bulk mark messages -------------------------------------------------------------

struct BulkButton {
  int id;
  BulkMark mark;
};
constexpr BulkButton kBulkButtons[] = {
    {res::kBulkAllDiscard, BulkMark::kAllDiscard},
    {res::kBulkAllExpire, BulkMark::kAllExpire},
    {res::kBulkUnmarkedDiscard, BulkMark::kUnmarkedDiscard},
    {res::kBulkUnmarkedExpire, BulkMark::kUnmarkedExpire},
};

class BulkMarkProc : public fw::DialogProc {
 public:
  void Init(fw::Dialog& d) override {
    d.SetChecked(res::kBulkAllDiscard);
    d.SetFocus(res::kBulkAllDiscard);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;
    for (const BulkButton& b : kBulkButtons) {
      if (d.IsChecked(b.id)) chosen = b.mark;
    }
    return false;
  }

  // Empty until OK finds a checked button; RunBulkMarkDialog() treats empty like Cancel.
  std::optional<BulkMark> chosen;
};

// ---- Add filter ----------------------------------------------------------------------

struct FilterButton {
  int id;
  int choice;
};
constexpr FilterButton kFilterButtons[] = {
    {res::kFilterSender, kAddSenderFilter},
    {res::kFilterSubject, kAddSubjectFilter},
    {res::kFilterText, kAddTextFilter},
};

class AddFilterProc : public fw::DialogProc {
 public:
  void Init(fw::Dialog& d) override {
    d.SetChecked(res::kFilterSender);
    d.SetFocus(res::kFilterSender);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;
    for (const FilterButton& b : kFilterButtons) {
      if (d.IsChecked(b.id)) choice = b.choice;
    }
    return false;
  }

  int choice = kAddNoFilter;
};

}  // namespace

EndOfMessagesExit RunEndOfMessagesDialog(ViewRecord& record, const EndOfMessagesServices& services,
                                         QWidget* owner) {
  EndOfMessagesProc proc(record.context);
  if (fw::RunDialog(res::kEndOfMessagesDialog, proc, owner) != fw::kIdOk) {
    return EndOfMessagesExit::kQuit;
  }
  // Has to come before the move, which replaces record.view. The processing stands even if no
  // further conference has messages.
  if (proc.process && record.view) ProcessView(*record.view);
  if (!proc.go_on) return EndOfMessagesExit::kQuit;
  if (!MoveToNextConference(record, services)) {
    const ViewNotice notice = EmptyViewNotice(record.context.kind);
    fw::Notice(owner, notice.text, notice.caption);
    return EndOfMessagesExit::kQuit;
  }
  // The callback may be unset. It runs last, when the record already holds its new view.
  if (services.open_reader) services.open_reader(record);
  return EndOfMessagesExit::kContinued;
}

void ApplyBulkMark(View& view, MessageList& list, BulkMark mark, const DateTimeParts& now) {
  const PackedDate week_ahead = DefaultExpiryDate(now);
  // Splits the mark into its two halves: which messages it covers, and which option they get.
  const bool all = mark == BulkMark::kAllDiscard || mark == BulkMark::kAllExpire;
  const std::uint16_t option = mark == BulkMark::kAllDiscard || mark == BulkMark::kUnmarkedDiscard
                                   ? kArchiveDiscard
                                   : kArchiveExpire;
  for (std::size_t at = 0; at < view.size(); ++at) {
    const EntryPtr e = view.MessageAt(at);
    if (!e) continue;
    list.Edit(*e, [&](MessageEntry& m) {
      // The missing date is filled in whatever the mark covers. Under kUnmarkedDiscard, a message
      // already set to kArchiveExpire with date 0 gets the date but keeps its option.
      if (m.ExpiryDate == 0) m.ExpiryDate = week_ahead;
      if (all || m.ArchiveOption == kArchiveNone) m.ArchiveOption = option;
    });
  }
}

// Returns false with no entry edited when the dialog was not confirmed.
bool RunBulkMarkDialog(View& view, MessageList& list, QWidget* owner) {
  BulkMarkProc proc;
  if (fw::RunDialog(res::kBulkMarkDialog, proc, owner) != fw::kIdOk || !proc.chosen) return false;
  ApplyBulkMark(view, list, *proc.chosen, CurrentClock().Now());
  return true;
}

int RunAddFilterDialog(QWidget* owner) {
  AddFilterProc proc;
  if (fw::RunDialog(res::kAddFilterDialog, proc, owner) != fw::kIdOk) return kAddNoFilter;
  return proc.choice;
}

bool AddFilterFromMessage(FilterLists& filters, int choice, const MessageEntry& entry,
                          std::string_view selected_text, TextOrigin origin) {
  // An empty filter would never match: it is not added.
  switch (choice) {
    case kAddSenderFilter:
      return !entry.FromName.empty() && filters.Add(FilterKind::kSender, entry.FromName.View());
    case kAddSubjectFilter:
      return !entry.Subject.empty() && filters.Add(FilterKind::kSubject, entry.Subject.View());
    // The selection goes through StoredText() with its origin, whereas sender and subject are
    // passed just as the entry holds them.
    case kAddTextFilter:
      return !selected_text.empty() &&
             filters.Add(FilterKind::kText, StoredText(selected_text, origin));
    default:
      return false;
  }
}

}  // namespace qp
