/*
 * Checks the three configuration dialogs by running them on a filled record with scripted input
 * and comparing the record before and after. One table lists each dialog with its controls and a
 * getter for the field behind each, so the tests of opening, OK and Cancel loop over all dialogs
 * alike. The remaining tests cover emptied and overlong texts, where the entry's limit in
 * characters and the field's limit in bytes both play a part. Scripts are queued before the dialog
 * is run.
 */
#include "ui/config_dialogs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "framework/scripted_user.h"
#include "resources/dialog_templates.h"
#include "util/config_record.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;

// One entry field of a configuration dialog and the field it edits.
struct Field {
  int id;
  // Lambdas without captures convert to this plain function pointer, which lets the table below
  // hold them.
  std::string (*get)(const ConfigRecord&);
};
struct DialogCase {
  const char* name;
  int template_id;
  int (*run)(ConfigRecord&, QWidget*);
  std::vector<Field> fields;
};

// Control ids are written as numbers here while the dialogs use named constants, so a changed
// constant makes a test fail. The function keys run backwards: element 1 is control 5097 and
// element 8 is 5090, that is, 5098 minus the element.
std::vector<DialogCase> AllDialogs() {
  std::vector<DialogCase> cases = {
      {"Path selection",
       res::kPathsDialogId,
       RunPathsDialog,
       {{5069, [](const ConfigRecord& c) { return c.IncomingQwkPath.Str(); }},
        {5068, [](const ConfigRecord& c) { return c.OutgoingRepPath.Str(); }},
        {5067, [](const ConfigRecord& c) { return c.SoupPath.Str(); }},
        {5066, [](const ConfigRecord& c) { return c.HeaderPath.Str(); }}}},
      {"Utilities",
       res::kUtilitiesDialogId,
       RunUtilitiesDialog,
       {{5083, [](const ConfigRecord& c) { return c.BrowserProgram.Str(); }},
        {5081, [](const ConfigRecord& c) { return c.SpellChecker.Str(); }},
        {5079, [](const ConfigRecord& c) { return c.EditorProgram.Str(); }},
        {5078, [](const ConfigRecord& c) { return c.TaglineProgram.Str(); }},
        {5076, [](const ConfigRecord& c) { return c.OriginalFileName.Str(); }},
        {5077, [](const ConfigRecord& c) { return c.ReplyFileName.Str(); }}}},
      {"Function keys",
       res::kFunctionKeysDialogId,
       RunFunctionKeysDialog,
       {{5097, [](const ConfigRecord& c) { return c.FunctionKeys[1].Str(); }},
        {5096, [](const ConfigRecord& c) { return c.FunctionKeys[2].Str(); }},
        {5095, [](const ConfigRecord& c) { return c.FunctionKeys[3].Str(); }},
        {5094, [](const ConfigRecord& c) { return c.FunctionKeys[4].Str(); }},
        {5093, [](const ConfigRecord& c) { return c.FunctionKeys[5].Str(); }},
        {5092, [](const ConfigRecord& c) { return c.FunctionKeys[6].Str(); }},
        {5091, [](const ConfigRecord& c) { return c.FunctionKeys[7].Str(); }},
        {5090, [](const ConfigRecord& c) { return c.FunctionKeys[8].Str(); }}}},
  };
  return cases;
}

// A record with a different value in every field the dialogs show.
ConfigRecord FilledRecord() {
  // Distinct values reveal two entries bound to each other's fields. Function keys 0 and 9 and the
  // e-mail address are filled as well, though no dialog shows them, so that a stray write to them
  // is noticed.
  ConfigRecord c = ConfigRecord::Defaults();
  c.IncomingQwkPath = "/var/spool/qwk";
  c.OutgoingRepPath = "/var/spool/rep";
  c.SoupPath = "/var/spool/soup";
  c.HeaderPath = "headers";
  c.BrowserProgram = "firefox %1";
  c.SpellChecker = "aspell -c %2";
  c.EditorProgram = "vi %2";
  c.TaglineProgram = "tagger";
  c.OriginalFileName = "ORIG.MSG";
  c.ReplyFileName = "REPL.MSG";
  for (std::size_t i = 0; i < c.FunctionKeys.size(); ++i) {
    c.FunctionKeys[i] = "key " + std::to_string(i);
  }
  c.EmailAddress = "me@example.org";
  return c;
}

class ConfigDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::testing::TestApplication(); }
};

TEST_F(ConfigDialogsTest, OpeningShowsEveryFieldAndOkStoresEveryEdit) {
  for (const DialogCase& c : AllDialogs()) {
    SCOPED_TRACE(c.name);
    ConfigRecord config = FilledRecord();
    const ConfigRecord before = config;
    ScriptedUser user;
    DialogScript script(c.template_id);
    // This step comes before the SetText steps added below, so it sees the values as they were
    // loaded.
    script.Inspect([&](Dialog& d) {
      for (const Field& f : c.fields) {
        EXPECT_EQ(d.Text(f.id), f.get(before)) << "control " << f.id;
        EXPECT_EQ(d.TextLimit(f.id), 32) << "control " << f.id;
      }
    });
    // A text such as "new 5069" is 8 bytes long and fits even the 16-byte file names, so nothing
    // is cut in this test.
    for (const Field& f : c.fields) script.SetText(f.id, "new " + std::to_string(f.id));
    user.Expect(script.Press(kIdOk));

    EXPECT_EQ(c.run(config, nullptr), kIdOk);
    for (const Field& f : c.fields) EXPECT_EQ(f.get(config), "new " + std::to_string(f.id));

    // Nothing else changed: putting the edited fields back gives the old record.
    ConfigRecord shown_only = config;
    shown_only.IncomingQwkPath = before.IncomingQwkPath;
    shown_only.OutgoingRepPath = before.OutgoingRepPath;
    shown_only.SoupPath = before.SoupPath;
    shown_only.HeaderPath = before.HeaderPath;
    shown_only.BrowserProgram = before.BrowserProgram;
    shown_only.SpellChecker = before.SpellChecker;
    shown_only.EditorProgram = before.EditorProgram;
    shown_only.TaglineProgram = before.TaglineProgram;
    shown_only.OriginalFileName = before.OriginalFileName;
    shown_only.ReplyFileName = before.ReplyFileName;
    // Elements 0 and 9 are not put back, so the comparison below also fails if the dialog wrote to
    // them.
    for (std::size_t i = 1; i <= 8; ++i) shown_only.FunctionKeys[i] = before.FunctionKeys[i];
    EXPECT_EQ(shown_only, before);
    EXPECT_EQ(config.FunctionKeys[0], before.FunctionKeys[0]);
    EXPECT_EQ(config.FunctionKeys[9], before.FunctionKeys[9]);
  }
}

TEST_F(ConfigDialogsTest, CancelAndEscapeAfterEditingStoreNothing) {
  for (const DialogCase& c : AllDialogs()) {
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", Cancel"));
      ConfigRecord config = FilledRecord();
      const ConfigRecord before = config;
      ScriptedUser user;
      DialogScript script(c.template_id);
      for (const Field& f : c.fields) script.SetText(f.id, "edited");
      if (escape) {
        // QDialog answers Escape by calling reject(), so calling it directly takes the same way
        // out. It ends the dialog, so no Press follows.
        script.Inspect([](Dialog& d) { static_cast<QDialog*>(d.widget())->reject(); });
      } else {
        script.Press(kIdCancel);
      }
      user.Expect(script);
      EXPECT_EQ(c.run(config, nullptr), kIdCancel);
      EXPECT_EQ(config, before);
    }
  }
}

TEST_F(ConfigDialogsTest, OkWithAnEmptiedFieldStoresTheEmptyText) {
  // An empty EditorProgram is how the user chooses the built-in editor.
  ConfigRecord config = FilledRecord();
  ScriptedUser user;
  user.Expect(DialogScript(res::kUtilitiesDialogId).SetText(res::kEditorEntry, "").Press(kIdOk));
  RunUtilitiesDialog(config, nullptr);
  EXPECT_TRUE(config.EditorProgram.empty());
  // OK has stored this field too, without an edit, and it must come through unchanged.
  EXPECT_EQ(config.BrowserProgram.Str(), "firefox %1");
}

TEST_F(ConfigDialogsTest, LongStoredValueIsShownCutAndOkStoresItCut) {
  const std::string long_path = "/home/someone/with/a/rather/long/path/to/packets";  // 48
  const std::string long_key = std::string(50, 'k');
  ConfigRecord config = FilledRecord();
  // The 48 bytes fit the 64-byte field, so the cut to 32 comes from the entry's limit when the
  // text is shown. OK without an edit then writes the short form back.
  config.IncomingQwkPath = long_path;
  config.FunctionKeys[8] = long_key;

  ScriptedUser user;
  user.Expect(DialogScript(res::kPathsDialogId)
                  .Inspect([&](Dialog& d) {
                    EXPECT_EQ(d.Text(res::kIncomingQwkPathEntry), long_path.substr(0, 32));
                  })
                  .Press(kIdOk));
  user.Expect(DialogScript(res::kFunctionKeysDialogId).Press(kIdOk));
  RunPathsDialog(config, nullptr);
  RunFunctionKeysDialog(config, nullptr);
  EXPECT_EQ(config.IncomingQwkPath.Str(), long_path.substr(0, 32));
  EXPECT_EQ(config.FunctionKeys[8].Str(), long_key.substr(0, 32));
}

TEST_F(ConfigDialogsTest, OkCutsEachFieldToItsOwnMaximum) {
  // The file names hold 16 bytes, fewer than the entry field's 32 characters;
  // a cut never splits a character ("é" is two bytes).
  const std::string accents = "a" + [] {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "\xC3\xA9";
    return s;
  }();  // 25 bytes, 13 characters
  ConfigRecord config = FilledRecord();
  ScriptedUser user;
  user.Expect(DialogScript(res::kUtilitiesDialogId)
                  .SetText(res::kOriginalFileEntry, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                  .SetText(res::kReplyFileEntry, accents)
                  .SetText(res::kBrowserEntry, std::string(40, 'b'))  // entry takes 32
                  .Press(kIdOk));
  RunUtilitiesDialog(config, nullptr);
  EXPECT_EQ(config.OriginalFileName.Str(), "ABCDEFGHIJKLMNOP");
  // Sixteen bytes would take in the "a", seven whole two-byte letters and half of the eighth. That
  // half is dropped, which leaves 1 + 7 * 2 = 15 bytes.
  EXPECT_EQ(config.ReplyFileName.Str(), accents.substr(0, 15));
  // The field has room for 64 bytes; it is the entry's limit of 32 characters that shortens the
  // 40.
  EXPECT_EQ(config.BrowserProgram.Str(), std::string(32, 'b'));
}

}  // namespace
}  // namespace qp
