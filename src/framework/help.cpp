#include "framework/help.h"

#include "framework/resource_dir.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>

namespace qp::fw {
namespace {

const HelpSubtable* FindWindow(const HelpTable& table, int window_id) {
  for (const HelpSubtable& w : table.windows) {
    if (w.window_id == window_id) return &w;
  }
  return nullptr;
}

QString PathToQ(const std::filesystem::path& p) {
  const std::string s = p.string();
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

}  // namespace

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
};

HelpWindow::HelpWindow(const HelpTable& table, std::filesystem::path directory)
    : impl_(std::make_unique<Impl>()) {
  impl_->table = &table;
  impl_->directory = std::move(directory);
  impl_->browser = std::make_unique<QTextBrowser>();
  impl_->browser->setWindowTitle(QString::fromUtf8(kHelpTitle));
  impl_->browser->setOpenLinks(true);
  impl_->browser->setSearchPaths({PathToQ(impl_->directory)});
  impl_->browser->resize(560, 480);
}

HelpWindow::~HelpWindow() = default;

bool HelpWindow::ShowPanel(int panel) {
  const std::filesystem::path path = PanelPath(impl_->directory, panel);
  impl_->current = panel;
  const bool found = std::filesystem::is_regular_file(path);
  if (found) {
    impl_->browser->setSource(QUrl::fromLocalFile(PathToQ(path)));
  } else {
    impl_->browser->setPlainText(QStringLiteral("There is no help page %1.").arg(panel));
  }
  impl_->browser->show();
  impl_->browser->raise();
  return found;
}

bool HelpWindow::ShowFor(int window_id, int item_id) {
  const auto panel = PanelFor(*impl_->table, window_id, item_id);
  return panel.has_value() && ShowPanel(*panel);
}

bool HelpWindow::ShowExtended(int window_id) {
  const auto panel = ExtendedPanel(*impl_->table, window_id);
  return panel.has_value() && ShowPanel(*panel);
}

int HelpWindow::current_panel() const { return impl_->current; }

QTextBrowser* HelpWindow::browser() { return impl_->browser.get(); }

void HelpWindow::Hide() { impl_->browser->hide(); }

}  // namespace qp::fw
