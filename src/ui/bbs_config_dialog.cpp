/*
 * Shows and edits the settings of one board and one of its conferences, and stores requests to add
 * or drop a conference. Init fills the board and archiver lists and sends a refresh message, which
 * Refresh answers by reading the board from the registry and filling the other controls. Control
 * writes a user's change straight back to the registry, while Command turns Add and Drop into
 * outgoing messages. The selections in the two lists are the only record of what is being edited:
 * their item handles carry the board and conference numbers. While Refresh fills the controls, a
 * flag keeps their notifications from being taken for edits.
 */
#include "ui/bbs_config_dialog.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "msgbase/message_base.h"
#include "msgbase/message_entry.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "reading/display_text.h"
#include "resources/bbs_templates.h"
#include "util/packed_date.h"
#include "util/text.h"

namespace qp {
namespace {

// RefreshBbsDialog's payload: the board and the conference to show.
struct BbsRefresh {
  std::int32_t bbs = 0;
  std::int32_t conference = 0;
};

// The archive buttons act as one group: ShowConference enables them together and checks one at
// most.
constexpr int kArchiveButtons[] = {res::kArchiveExpire, res::kArchiveKeep, res::kArchiveDiscard};

// Every control that shows or changes a board or a conference.
constexpr int kEditingControls[] = {
    res::kBbsChoice,        res::kArchiverChoice, res::kBinaryReplies,     res::kAutoQuote,
    res::kConferenceChoice, res::kAddConference,  res::kDropConference,    res::kArchiveExpire,
    res::kArchiveKeep,      res::kArchiveDiscard, res::kInternetConference};

// The same names exist twice: the case labels are message options, the `res::` ones control ids.
// An option without a button gives kNoId, so no button ends up checked.
int ArchiveButtonOf(std::uint8_t option) {
  switch (option) {
    case kArchiveExpire:
      return res::kArchiveExpire;
    case kArchiveKeep:
      return res::kArchiveKeep;
    case kArchiveDiscard:
      return res::kArchiveDiscard;
    default:
      return fw::kNoId;
  }
}

// The button must be one of the three archive buttons, since anything else comes out as Discard.
// Control tests the id before it calls this.
std::uint8_t ArchiveOptionOf(int button) {
  switch (button) {
    case res::kArchiveExpire:
      return kArchiveExpire;
    case res::kArchiveKeep:
      return kArchiveKeep;
    default:
      return kArchiveDiscard;
  }
}

// Compares in upper case, so a Kind written in lower case counts too.
bool IsSoupKind(const BbsEntry& bbs) { return UpperCase(bbs.Kind.View()) == kKindSoup; }

// A copy of the board, or none.
std::optional<BbsEntry> BoardCopy(const Registry& registry, std::int32_t number) {
  // The copy is made inside Read, so no pointer into the table is kept after it, when an import
  // may change the board.
  return registry.Read([number](const BbsTable& boards) -> std::optional<BbsEntry> {
    const BbsEntry* bbs = boards.Find(number);
    if (bbs == nullptr) return std::nullopt;
    return *bbs;
  });
}

// Stores the request `command` ("ADD" or "DROP") for a conference of a board
// as a private outgoing message to the board's control name, the one line
// "<command> <conference>"; false when there is no such board. A request
// that cannot be stored (a full or read-only disk) is told in a box.
bool QueueRequest(const BbsConfigServices& services, std::string_view command,
                  std::int32_t conference, std::int32_t bbs_number) {
  // Only the names are taken from the registry in here. Storing the message, which may wait for
  // the disk, comes after Read has returned.
  std::optional<MessageEntry> entry =
      services.registry.Read([&](const BbsTable& boards) -> std::optional<MessageEntry> {
        const BbsEntry* bbs = boards.Find(bbs_number);
        if (bbs == nullptr) return std::nullopt;
        MessageEntry e = MakeEntry(0, conference, bbs_number);
        e.ToName = bbs->ControlName;
        e.FromName = bbs->UserName;
        return e;
      });
  if (!entry) return false;
  entry->Subject = command;
  entry->SetPrivate(true);
  entry->SetOutgoing(true);
  entry->ArchiveOption = kArchiveDiscard;
  entry->Date = PackedNow();
  // The entry is moved away here and must not be used afterwards; the error text below is built
  // from `command` alone.
  const Result<std::size_t> stored = services.base.TryStoreMessage(
      services.messages, std::move(*entry), {std::string(command) + " " + IntToText(conference)});
  if (!stored.ok()) {
    fw::ErrorBox("The " + std::string(command) +
                 " request could not be stored: " + stored.status().message());
    return false;
  }
  return true;
}

// Keeps no copy of the board or conference shown. The selection says which one is meant, and its
// values are read from the registry when they are needed, so changes made by an import are not
// overwritten with old ones.
class BbsConfigProc : public fw::DialogProc {
 public:
  BbsConfigProc(const BbsConfigServices& services, std::int32_t shown)
      : s_(services), first_shown_(shown) {}

  void Init(fw::Dialog& d) override {
    // Copies numbers and names out first, so the dialog is filled outside the registry access.
    const auto boards = s_.registry.Read([](const BbsTable& table) {
      std::vector<std::pair<std::int32_t, std::string>> list;
      for (const auto& bbs : table.entries()) {
        list.emplace_back(bbs->BbsNumber, DisplayText(bbs->BbsId.View(), OriginOf(bbs.get())));
      }
      return list;
    });
    for (const auto& [number, id] : boards) {
      // The handle ties the item to the board's number, so later lookups do not depend on its
      // place in the list.
      d.SetItemHandle(res::kBbsChoice, d.AddItem(res::kBbsChoice, id), number);
    }
    // The archiver table counts from 1 but list items from 0: entry 3 is item 2. Control adds 1
    // and Refresh subtracts 1 to match.
    for (std::size_t n = 1; n <= s_.archivers.size(); ++n) {
      // ARCHIVER.QP is the user's own text file.
      d.AddItem(res::kArchiverChoice,
                DisplayText(s_.archivers.Entry(n).Extender.View(), TextOrigin::kSoup));
    }
    if (boards.empty()) {
      // With no board there is nothing to refresh, and Control finds no selection to act on.
      for (int id : kEditingControls) d.Enable(id, false);
      return;
    }
    Send(d, first_shown_, FirstConference(first_shown_));
  }

  std::any Message(fw::Dialog& d, int id, std::any& payload) override {
    if (id == res::kRefreshBbsDialog) {
      // The pointer form of any_cast gives null for a payload of another type, which is then
      // ignored instead of throwing.
      if (const auto* r = std::any_cast<BbsRefresh>(&payload)) Refresh(d, r->bbs, r->conference);
    }
    return {};
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != res::kAddConference && id != res::kDropConference) return false;
    const std::optional<std::int32_t> bbs = ShownBoard(d);
    const std::optional<std::int32_t> conference = ShownConference(d);
    // Without a board and a conference there is nothing to request, but the command still counts
    // as handled.
    if (!bbs || !conference) return true;
    const bool add = id == res::kAddConference;
    // Both numbers were read before the question, so the request is for the conference shown when
    // the button was pressed.
    if (fw::Confirm(add ? "Add conference" : "Drop conference")) {
      QueueRequest(s_, add ? "ADD" : "DROP", *conference, *bbs);
    }
    return true;
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    // Without this test, filling the controls would look like user input: it could write values
    // back or send another refresh.
    if (filling_) return;
    const std::optional<std::int32_t> bbs = ShownBoard(d);
    if (!bbs) return;
    if (what == fw::Notify::kSelected) {
      if (id == res::kBbsChoice) {
        // Conference numbers belong to one board, so a new board starts at its own first
        // conference.
        Send(d, *bbs, FirstConference(*bbs));
      } else if (id == res::kConferenceChoice) {
        // The board stays the same, so the conference's own controls are enough.
        ShowConference(d, *bbs, ShownConference(d));
      } else if (id == res::kArchiverChoice) {
        const int at = d.SelectedItem(id);
        // Covers no selection, a negative index, as well as an index past the table.
        if (at < 0 || static_cast<std::size_t>(at) >= s_.archivers.size()) return;
        const auto extender = s_.archivers.Entry(static_cast<std::size_t>(at) + 1).Extender;
        EditBoard(*bbs, [&](BbsEntry& b) { b.Archiver = extender; });
      }
      return;
    }
    if (what != fw::Notify::kClicked) return;
    const bool on = d.IsChecked(id);
    if (id == res::kBinaryReplies) {
      EditBoard(*bbs, [on](BbsEntry& b) { b.BinaryReplies = on; });
    } else if (id == res::kAutoQuote) {
      EditBoard(*bbs, [on](BbsEntry& b) { b.AutoQuote = on; });
    } else if (id == res::kInternetConference) {
      EditConference(d, *bbs, [on](ConferenceEntry& c) { c.InternetConference = on; });
    } else if (on && (id == res::kArchiveExpire || id == res::kArchiveKeep ||
                      id == res::kArchiveDiscard)) {
      // Reached only for a button that is now checked, so a click that leaves one unchecked stores
      // nothing.
      const std::uint8_t option = ArchiveOptionOf(id);
      EditConference(d, *bbs, [option](ConferenceEntry& c) { c.ArchiveOption = option; });
    }
  }

 private:
  // RefreshBbsDialog, sent to the dialog itself.
  static void Send(fw::Dialog& d, std::int32_t bbs, std::int32_t conference) {
    d.ref().Send(fw::Message::Numbered(res::kRefreshBbsDialog, BbsRefresh{bbs, conference}));
  }

  // The first conference of the board's list; 0 (found nowhere) when it has
  // none.
  std::int32_t FirstConference(std::int32_t bbs) const {
    return s_.registry.Read([bbs](const BbsTable& boards) {
      const BbsEntry* b = boards.Find(bbs);
      if (b == nullptr || b->conferences.size() == 0) return std::int32_t{0};
      return b->conferences.entries().front().ConferenceNumber;
    });
  }

  // Shows board `bbs` and its conference `conference`. The controls' own
  // notifications while they are filled change nothing.
  void Refresh(fw::Dialog& d, std::int32_t bbs, std::int32_t conference) {
    // One copy serves the whole fill, so the board's controls agree with each other even if an
    // import changes the board meanwhile.
    const std::optional<BbsEntry> board = BoardCopy(s_.registry, bbs);
    // Must be cleared on both ways out, or Control would ignore the user from then on.
    filling_ = true;
    int at = fw::kNoItem;
    for (int i = 0; i < d.ItemCount(res::kBbsChoice); ++i) {
      if (d.ItemHandle(res::kBbsChoice, i) == bbs) at = i;
    }
    d.SelectItem(res::kBbsChoice, at);
    // Done before the test for a missing board, so that the previous board's conferences do not
    // stay listed.
    d.ClearItems(res::kConferenceChoice);
    if (!board) {
      d.SetText(res::kBbsKind, "");
      d.SelectItem(res::kArchiverChoice, fw::kNoItem);
      // The board is gone from the registry; only the board list stays usable, so that another can
      // be chosen.
      for (int id : kEditingControls) d.Enable(id, id == res::kBbsChoice);
      ShowConference(d, bbs, std::nullopt);
      filling_ = false;
      return;
    }
    const TextOrigin origin = OriginOf(&*board);
    d.SetText(res::kBbsKind, DisplayText(board->Kind.View(), origin));
    d.SelectItem(res::kArchiverChoice,
                 static_cast<int>(s_.archivers.FindExtender(board->Archiver.View())) - 1);
    const bool soup = IsSoupKind(*board);
    d.Enable(res::kBinaryReplies, soup);
    d.SetChecked(res::kBinaryReplies, board->BinaryReplies);
    d.Enable(res::kArchiverChoice, !soup);
    d.SetChecked(res::kAutoQuote, board->AutoQuote);
    // Enabled explicitly, because the branch for a missing board turns it off.
    d.Enable(res::kAutoQuote);
    d.Enable(res::kBbsChoice);

    int shown = fw::kNoItem;
    for (const ConferenceEntry& c : board->conferences.entries()) {
      const int i = d.AddItem(res::kConferenceChoice, IntToText(c.ConferenceNumber) + "  " +
                                                          DisplayText(c.Name.View(), origin));
      d.SetItemHandle(res::kConferenceChoice, i, c.ConferenceNumber);
      // With conferences 0, 3 and 5 listed, asking for 3 gives item 1. Asking for 9 matches none,
      // and nothing is selected.
      if (c.ConferenceNumber == conference) shown = i;
    }
    d.SelectItem(res::kConferenceChoice, shown);
    const bool has_conference = shown != fw::kNoItem;
    d.Enable(res::kConferenceChoice, board->conferences.size() != 0);
    // A conference must be selected because Command takes the number for the request from the
    // selection.
    d.Enable(res::kAddConference, !soup && has_conference && !board->AddCommand.empty());
    d.Enable(res::kDropConference, !soup && has_conference && !board->DropCommand.empty());
    ShowConference(d, bbs, has_conference ? std::optional(conference) : std::nullopt);
    filling_ = false;
  }

  // Checks the archive button and the Internet box from the conference as the
  // registry holds it now; with none, clears and disables them.
  void ShowConference(fw::Dialog& d, std::int32_t bbs, std::optional<std::int32_t> number) {
    std::optional<ConferenceEntry> conference;
    if (number) {
      conference = s_.registry.Read([&](const BbsTable& boards) -> std::optional<ConferenceEntry> {
        const BbsEntry* b = boards.Find(bbs);
        // A board or conference removed meanwhile gives null here and is shown like no conference
        // at all.
        const ConferenceEntry* c = b != nullptr ? b->conferences.Find(*number) : nullptr;
        if (c == nullptr) return std::nullopt;
        return *c;
      });
    }
    // kNoId equals none of the button ids, so the loop clears all three.
    const int checked = conference ? ArchiveButtonOf(conference->ArchiveOption) : fw::kNoId;
    for (int id : kArchiveButtons) {
      d.Enable(id, conference.has_value());
      d.SetChecked(id, id == checked);
    }
    d.Enable(res::kInternetConference, conference.has_value());
    d.SetChecked(res::kInternetConference, conference && conference->InternetConference);
  }

  // Reads back the number stored as the selected item's handle; none when nothing is selected.
  static std::optional<std::int32_t> Handle(const fw::Dialog& d, int id) {
    const int at = d.SelectedItem(id);
    if (at == fw::kNoItem) return std::nullopt;
    return static_cast<std::int32_t>(d.ItemHandle(id, at));
  }
  // The board chosen in the BBS list, and the conference chosen in the
  // conference list: the ones every change applies to.
  static std::optional<std::int32_t> ShownBoard(const fw::Dialog& d) {
    return Handle(d, res::kBbsChoice);
  }
  static std::optional<std::int32_t> ShownConference(const fw::Dialog& d) {
    return Handle(d, res::kConferenceChoice);
  }

  // Looks the board up again by number and runs `change` on the live entry inside Write. If the
  // board is gone, the change is dropped. Callers set a single field, which leaves the others as
  // an import may have written them.
  template <typename F>
  void EditBoard(std::int32_t bbs, F&& change) {
    s_.registry.Write([&](BbsTable& boards) {
      if (BbsEntry* b = boards.Find(bbs)) change(*b);
    });
  }

  // Works like EditBoard, one level down: the conference is the one selected at the time of the
  // change, and nothing is written without a selection.
  template <typename F>
  void EditConference(const fw::Dialog& d, std::int32_t bbs, F&& change) {
    const std::optional<std::int32_t> number = ShownConference(d);
    if (!number) return;
    s_.registry.Write([&](BbsTable& boards) {
      BbsEntry* b = boards.Find(bbs);
      if (ConferenceEntry* c = b != nullptr ? b->conferences.Find(*number) : nullptr) change(*c);
    });
  }

  // A reference, so the caller's services must outlive the dialog.
  const BbsConfigServices& s_;
  const std::int32_t first_shown_;
  // True while Refresh fills the controls.
  bool filling_ = false;
};

}  // namespace

void RunBbsConfigurationDialog(const BbsConfigServices& services, std::int32_t current_bbs,
                               QWidget* owner) {
  // The board shown first: the current one, board 1 when none is chosen, the
  // first registered when there is no board of that number.
  const std::int32_t wanted = current_bbs != 0 ? current_bbs : 1;
  // With boards 4 and 7 and none chosen, 1 is wanted but not found, so board 4 is shown. The empty
  // test comes first because front() needs an entry.
  const std::int32_t shown = services.registry.Read([wanted](const BbsTable& boards) {
    if (boards.empty()) return std::int32_t{0};
    if (boards.Find(wanted) != nullptr) return wanted;
    return boards.entries().front()->BbsNumber;
  });
  BbsConfigProc proc(services, shown);
  fw::RunDialog(res::kBbsConfigurationDialog, proc, owner);
}

}  // namespace qp
