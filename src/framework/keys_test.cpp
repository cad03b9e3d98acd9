/*
 * Checks key conversion against a table of Qt events, then runs a real dialog to see who gets each
 * key. In the dialog test a scripted user plays the keys while KeyProc records what reaches it.
 * The script is handed over before RunDialog, which returns only when the scripted OK press ends
 * the dialog.
 */
#include "framework/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "framework/dialog.h"
#include "framework/scripted_user.h"

namespace qp::fw {
namespace {

using testing::DialogScript;
using testing::ScriptedUser;

TEST(KeysTest, QtKeyEventsReadAsCharactersOrNamedKeys) {
  testing::TestApplication();  // key events need the application's input device
  struct Case {
    int qt;
    Qt::KeyboardModifiers mods;
    const char* text;
    std::optional<KeyPress> expected;
  } cases[] = {
      {Qt::Key_B, Qt::NoModifier, "b", KeyPress{'b'}},
      {Qt::Key_B, Qt::ShiftModifier, "B", KeyPress{'B', false, false, true}},
      {Qt::Key_F, Qt::ControlModifier, "\x06", KeyPress{'F', true}},
      {Qt::Key_F12, Qt::NoModifier, "", KeyPress{kKeyF12}},
      {Qt::Key_F1, Qt::AltModifier, "", KeyPress{kKeyF1, false, true}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", KeyPress{kKeyEscape}},
      {Qt::Key_PageDown, Qt::NoModifier, "", KeyPress{kKeyPageDown}},
      {Qt::Key_Question, Qt::ShiftModifier, "?", KeyPress{'?', false, false, true}},
      {Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    QKeyEvent e(QEvent::KeyPress, c.qt, c.mods, QString::fromLatin1(c.text));
    EXPECT_EQ(KeyFromQt(e), c.expected);
    // Keys that convert are also sent the other way: 'b' becomes Key_B with the text "b" and must
    // read back as the same KeyPress, modifiers included.
    if (c.expected) {
      auto back = KeyToQt(*c.expected);
      EXPECT_EQ(KeyFromQt(*back), c.expected);
    }
  }
}

constexpr int kList = 10;
constexpr Control kControls[] = {
    {.kind = ControlKind::kListBox, .id = kList},
    {.kind = ControlKind::kEntry, .id = 11},
    {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault}};
constexpr DialogTemplate kTemplate{.id = 1000, .title = "Keys", .controls = kControls};

// Takes B and F12; leaves every other key to the controls.
class KeyProc : public DialogProc {
 public:
  void Init(Dialog& d) override {
    for (const char* s : {"one", "two", "three"}) d.AddItem(kList, s);
    d.SelectItem(kList, 0);
    d.SetFocus(kList);
  }
  bool Key(Dialog&, const KeyPress& k) override {
    // Recorded before the decision, so the list also holds keys that are declined, such as
    // kKeyDown.
    keys.push_back(k);
    return k.key == 'b' || k.key == kKeyF12;
  }
  bool ContextMenu(Dialog&, int id) override {
    menus.push_back(id);
    return id != kList;  // declined: the request travels on to the dialog, unasked
  }
  std::vector<KeyPress> keys;
  std::vector<int> menus;
};

TEST(DialogKeysTest, TheProcedureSeesKeysAndMenuRequestsFirstAndOnce) {
  testing::TestApplication();
  ScriptedUser user;
  KeyProc proc;
  user.Expect(DialogScript(1000)
                  .Key({'b'})
                  .Key({kKeyF12})
                  .Key({kKeyDown})  // not taken: the list moves on
                  .Inspect([](Dialog& d) {
                    // Init selected row 0, and the declined Down key moved the list to row 1. Had
                    // the procedure taken the key, the selection would still be 0.
                    EXPECT_EQ(d.SelectedItem(kList), 1);
                    d.RequestContextMenu(kList);
                    // Control 11 is the entry, whose request ContextMenu accepts, while the one
                    // for kList is declined. Both paths must record a single call.
                    d.RequestContextMenu(11);
                  })
                  .Press(kIdOk));
  EXPECT_EQ(RunDialog(kTemplate, proc), kIdOk);
  EXPECT_EQ(proc.keys, (std::vector<KeyPress>{{'b'}, {kKeyF12}, {kKeyDown}}));
  EXPECT_EQ(proc.menus, (std::vector<int>{kList, 11}));  // once each, with its control
}

}  // namespace
}  // namespace qp::fw
