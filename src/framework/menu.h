// Menus built from menu templates: a menu bar or a pop-up menu.
//
//   constexpr qp::fw::MenuItem kFile[] = {
//       {.id = 700, .text = "~Import QWK packet"},
//       {.kind = qp::fw::MenuItem::kSeparator},
//       {.id = 4076, .text = "~Quit", .shortcut = "Ctrl+Q"}};
//   constexpr qp::fw::MenuItem kBar[] = {{.id = 401, .text = "~File", .items = kFile}};
//   constexpr qp::fw::MenuTemplate kMain{.id = 3000, .items = kBar};
//
//   qp::fw::Menu menu(kMain, [&](int command) { window.ref().Post(Message::Command(command)); });
//   menu.SetEnabled(700, false);
//
// "~" in a text marks the mnemonic letter. An item with `items` is a pull-down
// (submenu); one without is a command item that reports its id when chosen. Ids of
// command items and pull-downs are separate name spaces for the by-id operations:
// `SetEnabled` and `SetChecked` change command items, `SetSubmenuEnabled` changes
// pull-downs, so a pull-down and an item may share an id. Every by-id operation finds
// items in submenus too. GUI thread only.
//
// A command item may carry a shortcut ("Ctrl+Q", in Qt's portable key names), shown
// beside its text. In a menu bar the key chooses the item while the bar's window is
// the active window (not while one of its dialogs is), and only while the item and
// its pull-downs are enabled, as `Choose` does.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

class QMenu;
class QMenuBar;
class QPoint;
class QWidget;

namespace qp::fw {

struct MenuItem {
  enum Kind { kItem, kSeparator };
  static constexpr unsigned kDisabled = 1;  // starts disabled
  static constexpr unsigned kChecked = 2;   // starts checked (and is checkable)
  static constexpr unsigned kCheckable = 4;

  Kind kind = kItem;
  int id = 0;
  std::string_view text{};
  std::span<const MenuItem> items{};  // non-empty: a pull-down
  unsigned style = 0;
  std::string_view shortcut{};  // command items: "Ctrl+I"; empty: none
};

struct MenuTemplate {
  int id = 0;
  std::span<const MenuItem> items{};
};

class Menu {
 public:
  using CommandHandler = std::function<void(int command_id)>;

  // Builds the menu; `on_command` is called on the GUI thread when an item is chosen.
  Menu(const MenuTemplate& menu_template, CommandHandler on_command);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  int template_id() const;

  // False when no command item has the id.
  bool SetEnabled(int id, bool enabled);
  bool SetChecked(int id, bool checked);
  bool SetSubmenuEnabled(int id, bool enabled);
  bool IsEnabled(int id) const;  // false for unknown ids
  bool IsChecked(int id) const;
  bool IsSubmenuEnabled(int id) const;
  // The item's text with its "~" marker; empty for unknown ids.
  std::string Text(int id) const;
  // The item's shortcut as the menu shows it ("Ctrl+Q"); empty when it has none.
  std::string Shortcut(int id) const;

  // Chooses the item as the user would: false (and nothing happens) when the item or
  // one of its pull-downs is disabled, or no item has the id.
  bool Choose(int id);

  // A menu bar with the template's items; the caller's window takes ownership.
  QMenuBar* CreateMenuBar(QWidget* parent);
  // Shows the template's items as a pop-up menu at `global_pos` (screen coordinates)
  // and returns at once; the choice arrives through the command handler.
  void Popup(const QPoint& global_pos);
  // The same at the mouse pointer.
  void PopupAtPointer();
  // The pop-up menu itself (owned by this object), e.g. to close it.
  QMenu* popup_menu();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Turns "~File" into Qt's "&File" (a literal "&" is doubled) and back.
std::string MnemonicToQt(std::string_view text);
std::string MnemonicFromQt(std::string_view text);
// The letter that "~" marks in a text, upper-cased (a-z only); 0 when none is marked.
char MnemonicLetter(std::string_view text);

}  // namespace qp::fw
