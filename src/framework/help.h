// Help: the help table (which panel explains which window, control or menu item) and
// the help window that shows a panel.
//
//   constexpr qp::fw::HelpItem kMainItems[] = {{321, 321}, {322, 30000}};
//   constexpr qp::fw::HelpSubtable kWindows[] = {{3000, 30000, kMainItems}};
//   constexpr qp::fw::HelpTable kHelp{.id = 5350, .windows = kWindows};
//
//   qp::fw::HelpWindow help(kHelp, qp::fw::DefaultHelpDirectory());
//   help.ShowFor(3000, 322);   // the item's panel, else the window's extended help
//   qp::fw::ShowHelp(1000, 2001);   // the same through the program's help (F1)
//
// A panel is the file <directory>/<panel>.html. Window, control, menu and panel
// numbers are shared with the help pages; never renumber them.
//
// The program's help is the HelpWindow created last and still alive: F1 in a dialog
// or frame window, and the help buttons of dialogs, show their panels in it; without
// one they do nothing. The help window opens within the screen, Escape closes it.
// Shown while a modal dialog runs, it is modal itself (so it can be read and closed)
// until it is closed. GUI thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QTextBrowser;

namespace qp::fw {

struct HelpItem {
  int id = 0;  // control or menu item
  int panel = 0;
};

struct HelpSubtable {
  int window_id = 0;
  int extended_panel = 0;  // the window's general help
  std::span<const HelpItem> items{};
};

struct HelpTable {
  int id = 0;
  std::span<const HelpSubtable> windows{};
  // Shown by ShowFor for a window the table does not know; 0: nothing is shown.
  int general_panel = 0;
};

// The panel for an item of a window, or nullopt when the table has none for it.
std::optional<int> ItemPanel(const HelpTable& table, int window_id, int item_id);
// The window's extended-help panel, or nullopt for a window the table does not know.
std::optional<int> ExtendedPanel(const HelpTable& table, int window_id);
// The item's panel, falling back to the window's extended help.
std::optional<int> PanelFor(const HelpTable& table, int window_id, int item_id);

// ResourceDirectory()/help (resource_dir.h).
std::filesystem::path DefaultHelpDirectory();
// <directory>/<panel>.html
std::filesystem::path PanelPath(const std::filesystem::path& directory, int panel);

inline constexpr char kHelpTitle[] = "QuillPost Help";

// One help window, created hidden, titled kHelpTitle; the program's help from its
// creation until it goes (then the one before it is again). GUI thread only.
class HelpWindow {
 public:
  HelpWindow(const HelpTable& table, std::filesystem::path directory);
  ~HelpWindow();
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // The program's help, or null.
  static HelpWindow* Current();

  // Shows the panel; false (and a short "no such panel" text) when its page is missing.
  bool ShowPanel(int panel);
  // Shows PanelFor(window, item), for a window the table does not know its general
  // panel; false when there is none or the page is missing.
  bool ShowFor(int window_id, int item_id);
  bool ShowExtended(int window_id);

  int current_panel() const;  // 0 before any panel was shown
  QTextBrowser* browser();
  void Hide();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// HelpWindow::Current()->ShowFor(window_id, item_id); false without a help window.
bool ShowHelp(int window_id, int item_id);

}  // namespace qp::fw
