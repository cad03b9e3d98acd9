/*
 * Builds a tree of Qt actions and menus from a template and lets callers work on it by id.
 * Impl::Build walks the template recursively, filing command items and pull-downs in separate
 * maps, and the public methods look ids up there. The menu bar and the pop-up show the same
 * QAction objects, so a state change appears in both at once. A choice, whether by mouse, shortcut
 * or Choose, goes through the action's triggered signal to the command handler.
 */
#include "framework/menu.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <map>
#include <vector>

namespace qp::fw {

std::string MnemonicToQt(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '~') {
      out += '&';
    } else if (c == '&') {
      out += "&&";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MnemonicFromQt(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A doubled "&" is a literal one and uses up both characters, so "A && B" gives "A & B". Any
    // other "&", even at the very end, becomes "~".
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else {
      out += '~';
    }
  }
  return out;
}

char MnemonicLetter(std::string_view text) {
  const std::size_t at = text.find('~');
  // A "~" at the end marks nothing. In "Sub~ject" it stands at 3, so the letter is the 'j' at 4,
  // returned as 'J'.
  if (at == std::string_view::npos || at + 1 >= text.size()) return 0;
  const char c = text[at + 1];
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

namespace {

QString QtText(std::string_view text) {
  const std::string qt = MnemonicToQt(text);
  return QString::fromUtf8(qt.data(), qsizetype(qt.size()));
}

// One place where an id occurs in the template. An id may occur more than once, so the maps hold a
// list of these: setters change each of them, while queries and Choose use the first.
struct Entry {
  QAction* action;
  std::vector<QAction*> pull_downs;  // the pull-downs above the item, outermost first
};

}  // namespace

struct Menu::Impl {
  int template_id = 0;
  CommandHandler on_command;
  // Parent of the separators and command actions, which it deletes when Impl goes. A pull-down's
  // action belongs to its QMenu instead.
  QObject action_owner;
  std::vector<std::unique_ptr<QMenu>> submenus;
  std::vector<QAction*> top_level;
  std::map<int, std::vector<Entry>> items;       // command items by id
  std::map<int, std::vector<Entry>> pull_downs;  // pull-downs by id (entry.action: its menuAction)
  std::unique_ptr<QMenu> popup;

  // Returns the actions of one level in template order, leaving the caller to add them to a menu
  // or bar. `above` holds the pull-down actions that enclose this level and is empty at the top.
  std::vector<QAction*> Build(std::span<const MenuItem> list, std::vector<QAction*> above) {
    std::vector<QAction*> actions;
    for (const MenuItem& item : list) {
      if (item.kind == MenuItem::kSeparator) {
        auto* sep = new QAction(&action_owner);
        sep->setSeparator(true);
        actions.push_back(sep);
        continue;
      }
      if (!item.items.empty()) {
        auto menu = std::make_unique<QMenu>(QtText(item.text));
        QAction* menu_action = menu->menuAction();
        std::vector<QAction*> inner = above;
        // Children get this pull-down in their path, but its own entry below is stored with
        // `above`, without itself.
        inner.push_back(menu_action);
        for (QAction* a : Build(item.items, inner)) menu->addAction(a);
        menu_action->setEnabled((item.style & MenuItem::kDisabled) == 0);
        pull_downs[item.id].push_back(Entry{menu_action, above});
        actions.push_back(menu_action);
        // The QMenu moves into submenus to stay alive, since addAction on the parent menu does not
        // take ownership. The raw menu_action stays valid because only the unique_ptr moves.
        submenus.push_back(std::move(menu));
        continue;
      }
      auto* action = new QAction(QtText(item.text), &action_owner);
      action->setEnabled((item.style & MenuItem::kDisabled) == 0);
      // kChecked alone is enough to make the item checkable; kCheckable alone starts it without a
      // mark.
      if (item.style & (MenuItem::kCheckable | MenuItem::kChecked)) {
        action->setCheckable(true);
        action->setChecked((item.style & MenuItem::kChecked) != 0);
      }
      if (!item.shortcut.empty()) {
        action->setShortcut(
            QKeySequence(QString::fromUtf8(item.shortcut.data(), qsizetype(item.shortcut.size())),
                         QKeySequence::PortableText));
      }
      const int id = item.id;
      // A shortcut reaches an item under a disabled pull-down too: it does
      // nothing there, as a choice by the mouse cannot be made.
      QObject::connect(action, &QAction::triggered, &action_owner, [this, id, above] {
        for (QAction* pull_down : above) {
          if (!pull_down->isEnabled()) return;
        }
        if (on_command) on_command(id);
      });
      items[id].push_back(Entry{action, above});
      actions.push_back(action);
    }
    return actions;
  }

  const std::vector<Entry>* Find(const std::map<int, std::vector<Entry>>& map, int id) const {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
  }
};

Menu::Menu(const MenuTemplate& menu_template, CommandHandler on_command)
    : impl_(std::make_unique<Impl>()) {
  impl_->template_id = menu_template.id;
  impl_->on_command = std::move(on_command);
  impl_->top_level = impl_->Build(menu_template.items, {});
}

Menu::~Menu() {
  // The menus go first, while the actions they show still exist in action_owner.
  impl_->popup.reset();
  impl_->submenus.clear();
}

int Menu::template_id() const { return impl_->template_id; }

bool Menu::SetEnabled(int id, bool enabled) {
  const auto* entries = impl_->Find(impl_->items, id);
  if (entries == nullptr) return false;
  for (const Entry& e : *entries) e.action->setEnabled(enabled);
  return true;
}

bool Menu::SetChecked(int id, bool checked) {
  const auto* entries = impl_->Find(impl_->items, id);
  if (entries == nullptr) return false;
  for (const Entry& e : *entries) {
    // Lets an item whose template had no check style carry a mark. It stays checkable even after
    // SetChecked(id, false), so a later choice toggles it.
    e.action->setCheckable(true);
    e.action->setChecked(checked);
  }
  return true;
}

bool Menu::SetSubmenuEnabled(int id, bool enabled) {
  const auto* entries = impl_->Find(impl_->pull_downs, id);
  if (entries == nullptr) return false;
  for (const Entry& e : *entries) e.action->setEnabled(enabled);
  return true;
}

bool Menu::IsEnabled(int id) const {
  const auto* entries = impl_->Find(impl_->items, id);
  // front() needs no check for an empty list: an id enters the map only together with its first
  // entry.
  return entries != nullptr && entries->front().action->isEnabled();
}

bool Menu::IsChecked(int id) const {
  const auto* entries = impl_->Find(impl_->items, id);
  return entries != nullptr && entries->front().action->isChecked();
}

bool Menu::IsSubmenuEnabled(int id) const {
  const auto* entries = impl_->Find(impl_->pull_downs, id);
  return entries != nullptr && entries->front().action->isEnabled();
}

std::string Menu::Text(int id) const {
  const auto* entries = impl_->Find(impl_->items, id);
  // When an item and a pull-down share the id, the item's text is returned.
  if (entries == nullptr) entries = impl_->Find(impl_->pull_downs, id);
  if (entries == nullptr) return {};
  return MnemonicFromQt(entries->front().action->text().toStdString());
}

std::string Menu::Shortcut(int id) const {
  const auto* entries = impl_->Find(impl_->items, id);
  if (entries == nullptr) return {};
  return entries->front().action->shortcut().toString(QKeySequence::PortableText).toStdString();
}

bool Menu::Choose(int id) {
  const auto* entries = impl_->Find(impl_->items, id);
  if (entries == nullptr) return false;
  const Entry& e = entries->front();
  if (!e.action->isEnabled()) return false;
  for (QAction* pull_down : e.pull_downs) {
    if (!pull_down->isEnabled()) return false;
  }
  // Runs the command handler before returning. A checkable item has already toggled when the
  // handler is called.
  e.action->trigger();
  return true;
}

QMenuBar* Menu::CreateMenuBar(QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  for (QAction* a : impl_->top_level) bar->addAction(a);
  return bar;
}

QMenu* Menu::popup_menu() {
  // Built on first use and kept, so later calls return the same QMenu.
  if (!impl_->popup) {
    impl_->popup = std::make_unique<QMenu>();
    for (QAction* a : impl_->top_level) impl_->popup->addAction(a);
  }
  return impl_->popup.get();
}

void Menu::Popup(const QPoint& global_pos) { popup_menu()->popup(global_pos); }

void Menu::PopupAtPointer() { Popup(QCursor::pos()); }

}  // namespace qp::fw
