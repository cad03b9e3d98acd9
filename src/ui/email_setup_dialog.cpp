#include "ui/email_setup_dialog.h"

#include <charconv>
#include <string>

#include "framework/dialog.h"
#include "msgbase/registry.h"
#include "reading/display_text.h"
#include "resources/dialog_templates.h"
#include "util/config_record.h"
#include "util/text.h"

namespace qp {
namespace {

// The number before the first blank; 0 without a blank (unlike the other
// conference boxes, a bare number here counts as 0) or when that part is not
// a decimal number that fits.
std::int32_t AutoReplyConferenceOf(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return 0;
  const std::string_view digits = text.substr(0, blank);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits[0] == '-') return 0;
  return value;
}

class EmailSetupProc : public fw::DialogProc {
 public:
  // The dialog works on a copy of the registry, taken when it opens: an
  // import may change the registry while it is shown.
  EmailSetupProc(ConfigRecord& config, const Registry& registry)
      : config_(config), boards_(registry.Snapshot()) {}

  void Init(fw::Dialog& d) override {
    if (config_.AutoReplyBbs == 0) config_.AutoReplyBbs = 1;
    const BbsEntry* bbs = boards_.Find(config_.AutoReplyBbs);
    ShowConferences(d, bbs);

    int chosen = fw::kNoItem;
    const auto& entries = boards_.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      d.AddItem(res::kAutoReplyBbsBox,
                DisplayText(entries[i]->BbsId.View(), OriginOf(entries[i].get())));
      if (entries[i].get() == bbs) chosen = static_cast<int>(i);
    }
    d.SelectItem(res::kAutoReplyBbsBox, chosen);

    d.SetText(res::kEmailAddressEntry, config_.EmailAddress.View());
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (filling_) return;
    if (id == res::kAutoReplyBbsBox && what == fw::Notify::kSelected) {
      const int at = d.SelectedItem(id);
      const auto& entries = boards_.entries();
      if (at < 0 || static_cast<std::size_t>(at) >= entries.size()) return;
      const BbsEntry* bbs = entries[static_cast<std::size_t>(at)].get();
      config_.AutoReplyBbs = bbs->BbsNumber;
      ShowConferences(d, bbs);
    } else if (id == res::kAutoReplyConferenceBox &&
               (what == fw::Notify::kChanged || what == fw::Notify::kSelected)) {
      config_.AutoReplyConference = AutoReplyConferenceOf(d.Text(id));
    } else if (id == res::kEmailAddressEntry && what == fw::Notify::kChanged) {
      config_.EmailAddress = CutUtf8(d.Text(id), decltype(config_.EmailAddress)::kCapacity);
    }
  }

 private:
  // Refills the conference list with the conferences of `bbs` and shows the
  // unchanged AutoReplyConference with its name there. The box's own
  // notifications while it is refilled do not touch the configuration.
  void ShowConferences(fw::Dialog& d, const BbsEntry* bbs) {
    filling_ = true;
    d.ClearItems(res::kAutoReplyConferenceBox);
    if (bbs != nullptr) {
      for (const ConferenceEntry& c : bbs->conferences.entries()) {
        d.AddItem(res::kAutoReplyConferenceBox, ConferenceText(c.ConferenceNumber, bbs));
      }
    }
    d.SetText(res::kAutoReplyConferenceBox, ConferenceText(config_.AutoReplyConference, bbs));
    filling_ = false;
  }

  ConfigRecord& config_;
  const BbsTable boards_;
  bool filling_ = false;
};

}  // namespace

void RunEmailSetupDialog(ConfigRecord& config, const Registry& registry, QWidget* owner) {
  EmailSetupProc proc(config, registry);
  fw::RunDialog(res::kEmailSetupDialog, proc, owner);
}

}  // namespace qp
