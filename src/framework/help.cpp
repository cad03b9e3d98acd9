/*
 * Looks up help panels in a static table and shows their HTML pages in one browser window. A
 * request names a window and an item; the lookup tries the item, then the window's extended panel,
 * and ShowFor finally tries the table's general panel. The resulting number becomes a file name in
 * the help directory. Each help window remembers the one that was current before it, and the free
 * function ShowHelp sends requests to whichever is current.
 */
#include "framework/help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include "framework/resource_dir.h"

namespace qp::fw {
namespace {

// The program's help (HelpWindow::Current). GUI thread only.
HelpWindow* current_help = nullptr;

// The help window's browser: Escape closes it.
class HelpBrowser : public QTextBrowser {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      hide();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

// The size the help window opens in, and where: centred on the screen of the active
// window (else the primary screen), never larger than that screen leaves room for.
QRect OpeningGeometry() {
  QScreen* screen = nullptr;
  if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // The fixed rectangle stands in when there is no screen at all.
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  // Room for the frame the window manager adds.
  const QSize size = QSize(560, 480).boundedTo(room.size() - QSize(40, 60));
  // On a 640x480 area the limit is 600x420, so the window becomes 560x420; on a 1920x1080 area it
  // keeps the full 560x480.
  QRect r(QPoint(0, 0), size);
  r.moveCenter(room.center());
  return r;
}

// Returns a pointer into the table's own data, or null. If a window id occurs twice, the first
// entry wins.
const HelpSubtable* FindWindow(const HelpTable& table, int window_id) {
  for (const HelpSubtable& w : table.windows) {
    if (w.window_id == window_id) return &w;
  }
  return nullptr;
}

// The path's narrow string is in the local encoding, not declared UTF-8, hence the local 8-bit
// conversion.
QString PathToQ(const std::filesystem::path& p) {
  const std::string s = p.string();
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

}  // namespace

// An unknown window and an unknown item both give nullopt; a caller that must tell them apart can
// ask ExtendedPanel, which fails only for the window.
std::optional<int> ItemPanel(const HelpTable& table, int window_id, int item_id) {
  const HelpSubtable* w = FindWindow(table, window_id);
  if (w == nullptr) return std::nullopt;
  for (const HelpItem& item : w->items) {
    if (item.id == item_id) return item.panel;
  }
  return std::nullopt;
}

std::optional<int> ExtendedPanel(const HelpTable& table, int window_id) {
  const HelpSubtable* w = FindWindow(table, window_id);
  if (w == nullptr) return std::nullopt;
  return w->extended_panel;
}

std::optional<int> PanelFor(const HelpTable& table, int window_id, int item_id) {
  if (auto panel = ItemPanel(table, window_id, item_id)) return panel;
  return ExtendedPanel(table, window_id);
}

std::filesystem::path DefaultHelpDirectory() { return ResourceDirectory() / "help"; }

std::filesystem::path PanelPath(const std::filesystem::path& directory, int panel) {
  return directory / (std::to_string(panel) + ".html");
}

struct HelpWindow::Impl {
  const HelpTable* table = nullptr;
  std::filesystem::path directory;
  std::unique_ptr<QTextBrowser> browser;
  int current = 0;
  HelpWindow* previous = nullptr;  // the program's help before this one
};

HelpWindow::HelpWindow(const HelpTable& table, std::filesystem::path directory)
    : impl_(std::make_unique<Impl>()) {
  // Only the address is kept, so the table must outlive this window; the directory is held by
  // value.
  impl_->table = &table;
  impl_->directory = std::move(directory);
  impl_->browser = std::make_unique<HelpBrowser>();
  impl_->browser->setWindowTitle(QString::fromUtf8(kHelpTitle));
  impl_->browser->setOpenLinks(true);
  // Lets pages refer to each other and to images by relative name.
  impl_->browser->setSearchPaths({PathToQ(impl_->directory)});
  impl_->previous = current_help;
  current_help = this;
}

HelpWindow::~HelpWindow() {
  // A window that is no longer the current one leaves the current pointer alone.
  if (current_help == this) current_help = impl_->previous;
}

HelpWindow* HelpWindow::Current() { return current_help; }

bool HelpWindow::ShowPanel(int panel) {
  const std::filesystem::path path = PanelPath(impl_->directory, panel);
  // Recorded before the file is checked, so current_panel() also reports a panel whose page is
  // missing.
  impl_->current = panel;
  const bool found = std::filesystem::is_regular_file(path);
  QTextBrowser* b = impl_->browser.get();
  if (found) {
    b->setSource(QUrl::fromLocalFile(PathToQ(path)));
  } else {
    b->setPlainText(QStringLiteral("There is no help page %1.").arg(panel));
  }
  // Over a modal dialog a window of its own would take no input: be modal as well.
  QWidget* modal = QApplication::activeModalWidget();
  // If the browser is itself the active modal widget, its modality is kept; otherwise it would be
  // compared against a state it caused.
  const Qt::WindowModality wanted = modal == b         ? b->windowModality()
                                    : modal != nullptr ? Qt::ApplicationModal
                                                       : Qt::NonModal;
  // Qt ignores a modality change on a visible window, so it has to be hidden first and shown again
  // below.
  if (b->windowModality() != wanted) {
    b->hide();
    b->setWindowModality(wanted);
  }
  // Only a hidden window is placed, so one the user has moved or resized stays put while it moves
  // from panel to panel.
  if (!b->isVisible()) b->setGeometry(OpeningGeometry());
  b->show();
  b->raise();
  b->activateWindow();
  return found;
}

bool HelpWindow::ShowFor(int window_id, int item_id) {
  auto panel = PanelFor(*impl_->table, window_id, item_id);
  // PanelFor has none only for a window the table does not know.
  if (!panel && impl_->table->general_panel != 0) panel = impl_->table->general_panel;
  // With no panel the test stops before ShowPanel, so the window and current_panel() stay as they
  // were.
  return panel.has_value() && ShowPanel(*panel);
}

// Unlike ShowFor, this does not fall back to the general panel.
bool HelpWindow::ShowExtended(int window_id) {
  const auto panel = ExtendedPanel(*impl_->table, window_id);
  return panel.has_value() && ShowPanel(*panel);
}

int HelpWindow::current_panel() const { return impl_->current; }

QTextBrowser* HelpWindow::browser() { return impl_->browser.get(); }

void HelpWindow::Hide() { impl_->browser->hide(); }

// Safe to call with no help window alive: the null test comes first and the answer is false.
bool ShowHelp(int window_id, int item_id) {
  HelpWindow* help = HelpWindow::Current();
  return help != nullptr && help->ShowFor(window_id, item_id);
}

}  // namespace qp::fw
