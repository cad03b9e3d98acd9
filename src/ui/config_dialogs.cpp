/*
 * Runs the three configuration dialogs through one shared procedure, driven by a table that pairs
 * each entry field with a configuration field. Opening copies the configuration into the entries;
 * OK copies them all back, and Cancel leaves the configuration as it was. The table refers to the
 * caller's record directly, so that record has to live until the dialog returns.
 */
#include "ui/config_dialogs.h"

#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "reading/display_text.h"
#include "resources/dialog_templates.h"
#include "util/config_record.h"

namespace qp {
namespace {

// One entry field and the configuration field it edits.
struct FieldBinding {
  int id;
  std::function<std::string()> read;
  std::function<void(std::string_view)> store;  // cuts to the field's maximum
};

template <std::size_t N>
FieldBinding Bind(int id, CountedString<N>& field) {
  // Both lambdas refer to the configuration field itself, not to the parameter, so they stay valid
  // after Bind returns. N comes from the field's type, which gives each entry its own maximum.
  return FieldBinding{id, [&field] { return field.Str(); },
                      [&field](std::string_view text) { field = CutUtf8(text, N); }};
}

// Shows the fields on opening and stores them all on OK, in table order.
class FieldsProc : public fw::DialogProc {
 public:
  explicit FieldsProc(std::vector<FieldBinding> fields) : fields_(std::move(fields)) {}

  void Init(fw::Dialog& d) override {
    // The entry fields' limit cuts a longer stored value as it is shown.
    for (const FieldBinding& f : fields_) d.SetText(f.id, f.read());
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id == fw::kIdOk) {
      // Fields the user did not touch are stored too, so a value that was cut when shown is
      // replaced by its shorter form.
      for (const FieldBinding& f : fields_) f.store(d.Text(f.id));
    }
    return false;  // OK and Cancel close the dialog
  }

 private:
  std::vector<FieldBinding> fields_;
};

int RunFields(const fw::DialogTemplate& dialog, std::vector<FieldBinding> fields, QWidget* owner) {
  FieldsProc proc(std::move(fields));
  return fw::RunDialog(dialog, proc, owner);
}

}  // namespace

int RunPathsDialog(ConfigRecord& config, QWidget* owner) {
  return RunFields(
      res::kPathsDialog,
      {Bind(res::kIncomingQwkPathEntry, config.IncomingQwkPath),
       Bind(res::kOutgoingRepPathEntry, config.OutgoingRepPath),
       Bind(res::kSoupPathEntry, config.SoupPath), Bind(res::kHeaderPathEntry, config.HeaderPath)},
      owner);
}

int RunUtilitiesDialog(ConfigRecord& config, QWidget* owner) {
  return RunFields(res::kUtilitiesDialog,
                   {Bind(res::kBrowserEntry, config.BrowserProgram),
                    Bind(res::kSpellCheckerEntry, config.SpellChecker),
                    Bind(res::kEditorEntry, config.EditorProgram),
                    Bind(res::kTaglineProgramEntry, config.TaglineProgram),
                    Bind(res::kOriginalFileEntry, config.OriginalFileName),
                    Bind(res::kReplyFileEntry, config.ReplyFileName)},
                   owner);
}

int RunFunctionKeysDialog(ConfigRecord& config, QWidget* owner) {
  std::vector<FieldBinding> fields;
  // The element number is also the array index, so index 0 is passed over.
  for (int element = 1; element <= 8; ++element) {
    fields.push_back(Bind(res::FunctionKeyEntry(element),
                          config.FunctionKeys[static_cast<std::size_t>(element)]));
  }
  return RunFields(res::kFunctionKeysDialog, std::move(fields), owner);
}

}  // namespace qp
