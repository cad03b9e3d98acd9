#include "ui/address_book_dialogs.h"

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "msgbase/registry.h"
#include "reading/display_text.h"
#include "resources/settings_templates.h"
#include "util/config_record.h"
#include "util/text.h"

namespace qp {
namespace {

constexpr char kEntryCaption[] = "Address book entry";

// Names and addresses are typed here as UTF-8; one written elsewhere in
// another code page shows as Latin-1.
std::string Shown(std::string_view stored) { return DisplayText(stored, TextOrigin::kSoup); }

// What the user left in a field, as it is stored: the old bytes when the
// text is still the one shown for them, else the typed text cut to 64 bytes.
CountedString<64> Stored(const std::string& typed, const CountedString<64>& old) {
  if (typed == Shown(old.View())) return old;
  return CutUtf8(typed, CountedString<64>::kCapacity);
}

// Why OK may not take the entry (shown to the user), or the empty text.
using EntryCheck = std::function<std::string(const AddressEntry&)>;

class AddressEntryProc final : public fw::DialogProc {
 public:
  AddressEntryProc(AddressEntry& entry, const BbsTable& boards, const ConfigRecord& config,
                   EntryCheck check)
      : entry_(entry), boards_(boards), config_(config), check_(std::move(check)) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    std::int32_t bbs_number = entry_.BbsNumber;
    std::int32_t conference = entry_.ConferenceNumber;
    if (entry_.Name.empty()) {  // a new entry
      bbs_number = config_.AutoReplyBbs;
      conference = config_.AutoReplyConference;
      if (boards_.Find(bbs_number) == nullptr && !boards_.empty())
        bbs_number = boards_.entries().front()->BbsNumber;
    }
    kept_bbs_number_ = bbs_number;
    bbs_ = boards_.Find(bbs_number);

    const auto& entries = boards_.entries();
    int chosen = fw::kNoItem;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      d.AddItem(res::kAddressBbsBox,
                DisplayText(entries[i]->BbsId.View(), OriginOf(entries[i].get())));
      if (entries[i].get() == bbs_) chosen = static_cast<int>(i);
    }
    d.SelectItem(res::kAddressBbsBox, chosen);
    ShowConferences(d, conference);
    d.SetText(res::kAddressNameEntry, Shown(entry_.Name.View()));
    d.SetText(res::kAddressAddressEntry, Shown(entry_.Address.View()));
    d.SetFocus(res::kAddressNameEntry);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;  // Cancel: the entry stays as it was
    AddressEntry edited;
    edited.Name = Stored(d.Text(res::kAddressNameEntry), entry_.Name);
    edited.Address = Stored(d.Text(res::kAddressAddressEntry), entry_.Address);
    edited.ConferenceNumber = ConferenceNumberOf(d.Text(res::kAddressConferenceBox));
    // No BBS chosen (none registered, or the entry's is gone): the number stays.
    edited.BbsNumber = bbs_ != nullptr ? bbs_->BbsNumber : kept_bbs_number_;
    if (const std::string refused = check_(edited); !refused.empty()) {
      fw::Notice(d.widget(), refused, kEntryCaption);
      return true;
    }
    entry_ = edited;
    return false;
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (filling_ || id != res::kAddressBbsBox || what != fw::Notify::kSelected) return;
    const int at = d.SelectedItem(id);
    const auto& entries = boards_.entries();
    if (at < 0 || static_cast<std::size_t>(at) >= entries.size()) return;
    const std::int32_t conference = ConferenceNumberOf(d.Text(res::kAddressConferenceBox));
    bbs_ = entries[static_cast<std::size_t>(at)].get();
    ShowConferences(d, conference);
  }

 private:
  // Refills the conference list with the chosen BBS's conferences and shows
  // `conference` with the name it has there.
  void ShowConferences(fw::Dialog& d, std::int32_t conference) {
    filling_ = true;
    d.ClearItems(res::kAddressConferenceBox);
    if (bbs_ != nullptr) {
      for (const ConferenceEntry& c : bbs_->conferences.entries())
        d.AddItem(res::kAddressConferenceBox, ConferenceText(c.ConferenceNumber, bbs_));
    }
    d.SetText(res::kAddressConferenceBox, ConferenceText(conference, bbs_));
    filling_ = false;
  }

  AddressEntry& entry_;
  const BbsTable& boards_;
  const ConfigRecord& config_;
  EntryCheck check_;
  const BbsEntry* bbs_ = nullptr;     // the BBS chosen in the box, in boards_
  std::int32_t kept_bbs_number_ = 0;  // the entry's BBS when the box shows none
  bool filling_ = false;
};

class AddressBookProc final : public fw::DialogProc {
 public:
  // The dialog works on a copy of the registry, taken when it opens: an
  // import may change the registry while it is shown.
  explicit AddressBookProc(const AddressBookServices& services)
      : book_(services.book), boards_(services.registry.Snapshot()), config_(services.config) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    Fill(d, 0);
    d.SetFocus(res::kAddressList);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    switch (id) {
      case fw::kIdOk:
        Choose(d);
        return false;
      case res::kAddressNew:
        New(d);
        return true;
      case res::kAddressEdit:
        Edit(d);
        return true;
      case res::kAddressDelete:
        Delete(d);
        return true;
      default:
        return false;  // Cancel: nothing chosen
    }
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (filling_ || id != res::kAddressList) return;
    if (what == fw::Notify::kSelected) {
      EnableForSelection(d);
    } else if (what == fw::Notify::kEnter) {
      Choose(d);
      d.Dismiss(fw::kIdOk);
    }
  }

  std::optional<AddressEntry> chosen;

 private:
  // The selected entry's position in the book, or -1.
  int Selected(const fw::Dialog& d) const {
    const int at = d.SelectedItem(res::kAddressList);
    return at >= 0 && static_cast<std::size_t>(at) < book_.size() ? at : -1;
  }

  void EnableForSelection(fw::Dialog& d) {
    const bool any = Selected(d) >= 0;
    d.Enable(res::kAddressEdit, any);
    d.Enable(res::kAddressDelete, any);
  }

  // Lists every name in book order and selects position `at` (none when
  // there is no such position).
  void Fill(fw::Dialog& d, std::size_t at) {
    filling_ = true;
    d.ClearItems(res::kAddressList);
    for (const AddressEntry& e : book_.entries())
      d.AddItem(res::kAddressList, Shown(e.Name.View()));
    d.SelectItem(res::kAddressList, at < book_.size() ? static_cast<int>(at) : fw::kNoItem);
    filling_ = false;
    EnableForSelection(d);
  }

  void Choose(const fw::Dialog& d) {
    const int at = Selected(d);
    chosen = at < 0 ? std::nullopt
                    : std::optional<AddressEntry>(book_.entries()[static_cast<std::size_t>(at)]);
  }

  // Runs the entry dialog on `entry`; true when it was confirmed. A name
  // that an entry other than `position` has is refused.
  bool RunEntry(fw::Dialog& d, AddressEntry& entry, std::optional<std::size_t> position) {
    EntryCheck check = [this, position](const AddressEntry& e) -> std::string {
      if (e.Name.empty()) return "Please enter a name.";
      const std::optional<std::size_t> same = book_.Find(e.Name.View());
      if (same && same != position) {
        return "The address book already has an entry named \"" + Shown(e.Name.View()) + "\".";
      }
      return {};
    };
    AddressEntryProc proc(entry, boards_, config_, std::move(check));
    return fw::RunDialog(res::kAddressEntryDialog, proc, d.widget()) == fw::kIdOk;
  }

  void New(fw::Dialog& d) {
    AddressEntry entry;
    if (!RunEntry(d, entry, std::nullopt)) return;
    (void)book_.Insert(entry);  // the entry dialog refused a name already there
    Fill(d, 0);
  }

  void Edit(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    const auto position = static_cast<std::size_t>(at);
    AddressEntry entry = book_.entries()[position];
    if (!RunEntry(d, entry, position)) return;
    const Result<std::size_t> moved = book_.Replace(position, entry);
    Fill(d, moved.ok() ? moved.value() : position);
  }

  void Delete(fw::Dialog& d) {
    const int at = Selected(d);
    if (at < 0) return;
    if (!fw::Confirm("Delete address")) return;
    book_.RemoveAt(static_cast<std::size_t>(at));
    Fill(d, static_cast<std::size_t>(at));  // the name that takes its place
  }

  AddressBook& book_;
  const BbsTable boards_;
  const ConfigRecord& config_;
  bool filling_ = false;
};

}  // namespace

std::optional<AddressEntry> RunAddressBookDialog(const AddressBookServices& services,
                                                 QWidget* owner) {
  AddressBookProc proc(services);
  if (fw::RunDialog(res::kAddressBookDialog, proc, owner) != fw::kIdOk) return std::nullopt;
  return proc.chosen;
}

}  // namespace qp
