// The by-id control helpers of Dialog. A helper given an id the template does not
// have reports it (Dialog::Impl::Lookup); given a control of the wrong kind, it does
// nothing and reads as empty. The text editing helpers are in dialog_text.cpp.
#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "framework/dialog_internal.h"

namespace qp::fw {
namespace {

// One role serves all three list widgets. It lies above Qt's own roles, so a handle never disturbs
// an item's text, and it moves and goes with its item.
constexpr int kHandleRole = Qt::UserRole + 1;

// Null stands for an unknown id as well as for a widget of another class, so callers need a single
// test. The operation is the caller's name, handed to Lookup for its report.
template <typename W>
W* As(const Dialog::Impl& impl, int id, const char* operation) {
  const ControlState* c = impl.Lookup(id, operation);
  return c == nullptr ? nullptr : dynamic_cast<W*>(c->widget);
}

// The widget of a list control: a list box, or a combo box or drop-down list.
struct ListOf {
  // At most one of the three is set, as the classes are not derived from one another. All are null
  // for an unknown id or a control that is no list, and the helpers then fall through to their
  // empty result.
  QListWidget* list = nullptr;
  QComboBox* combo = nullptr;
  ColumnList* table = nullptr;
};
ListOf Lists(const Dialog::Impl& impl, int id, const char* operation) {
  const ControlState* c = impl.Lookup(id, operation);
  if (c == nullptr) return {};
  return {qobject_cast<QListWidget*>(c->widget), qobject_cast<QComboBox*>(c->widget),
          dynamic_cast<ColumnList*>(c->widget)};
}

// With three items 0 to 2 are in range; 3 and -1 are not. An index equal to the count therefore
// counts as outside, which for an insertion means the same place, the end.
bool InRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

void Dialog::SetTitle(std::string_view text) {
  if (impl_->window) impl_->window->setWindowTitle(ToQ(text));
}

// Asks Find and not Lookup, the one that reports a missing id, so it can be used to test for a
// control.
bool Dialog::Has(int id) const { return impl_->Find(id) != nullptr; }

// Gives one entry for each widget, in the order of impl_->widgets. A widget that is gone or has no
// accessible interface yields an empty string, so the positions still match.
std::vector<std::string> Dialog::AccessibleNames() const {
  std::vector<std::string> names;
  for (QWidget* w : impl_->widgets) {
    QAccessibleInterface* a = w != nullptr ? QAccessible::queryAccessibleInterface(w) : nullptr;
    names.push_back(a != nullptr ? ToUtf8(a->text(QAccessible::Name)) : std::string());
  }
  return names;
}

// An unknown id also reads as kStatic; Has tells the two apart.
ControlKind Dialog::Kind(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::Kind");
  return c == nullptr ? ControlKind::kStatic : c->kind;
}

// The generation goes up even if the text stays the same. That is how a timer started earlier by
// SetTextFor learns that the text on show is no longer its own.
void Dialog::SetText(int id, std::string_view text) {
  if (ControlState* c = impl_->Lookup(id, "Dialog::SetText")) {
    ++impl_->text_generation[id];
    OpsOf(c->kind).set_text(*c, ToQ(text));
  }
}

// Shows a text and empties the control after the duration, unless the text was set again
// meanwhile. Without a window the text is not set at all, as there would be no timer to take it
// away.
void Dialog::SetTextFor(int id, std::string_view text, std::chrono::milliseconds duration) {
  if (impl_->Lookup(id, "Dialog::SetTextFor") == nullptr || !impl_->window) return;
  SetText(id, text);
  // The window is the timer's context: a window gone takes the timer with it.
  Impl* impl = impl_.get();
  // The generation is captured after SetText has raised it. If that made it 5 and a later SetText
  // makes it 6, the timer finds 6 instead of 5 and leaves the newer text alone.
  QTimer::singleShot(duration, impl->window.data(),
                     [impl, id, generation = impl->text_generation[id]] {
                       // The control is looked up again when the timer fires, not kept as a
                       // pointer from when it was started.
                       ControlState* c = impl->Find(id);
                       if (c == nullptr || impl->text_generation[id] != generation) return;
                       ++impl->text_generation[id];
                       OpsOf(c->kind).set_text(*c, QString());
                     });
}

// The text without the cut to kMaxItemText that Text makes for controls other than multi-line
// edits.
std::string Dialog::FullText(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::FullText");
  return c == nullptr ? std::string() : ToUtf8(OpsOf(c->kind).text(*c));
}

// The cut counts QString characters before the conversion, so the UTF-8 result can have more bytes
// than kMaxItemText.
std::string Dialog::Text(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::Text");
  if (c == nullptr) return {};
  const QString text = OpsOf(c->kind).text(*c);
  // A multi-line edit's text is message text: it comes whole.
  return ToUtf8(c->kind == ControlKind::kMultiLine ? text : text.left(kMaxItemText));
}

// Zero or less means no limit: -5 is stored as 0 and a line edit gets 32767, while 20 is stored
// and set as 20. A line edit whose text is already longer is cut by setMaxLength.
void Dialog::SetTextLimit(int id, int characters) {
  ControlState* c = impl_->Lookup(id, "Dialog::SetTextLimit");
  if (c == nullptr) return;
  c->limit = std::max(0, characters);
  const int qt_limit = c->limit > 0 ? c->limit : 32767;  // QLineEdit's own default
  if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
    edit->setMaxLength(qt_limit);
  } else if (auto* combo = qobject_cast<QComboBox*>(c->widget); combo && combo->isEditable()) {
    combo->lineEdit()->setMaxLength(qt_limit);
  } else if (auto* mle = qobject_cast<QPlainTextEdit*>(c->widget)) {
    // QPlainTextEdit has no maximum length of its own, so the limit lives in c->limit, and the
    // stored value is passed on, 0 included.
    CutToLimit(mle, c->limit);
  }
}

int Dialog::TextLimit(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::TextLimit");
  return c == nullptr ? 0 : c->limit;
}

void Dialog::Enable(int id, bool enabled) {
  if (ControlState* c = impl_->Lookup(id, "Dialog::Enable")) c->widget->setEnabled(enabled);
}

bool Dialog::IsEnabled(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::IsEnabled");
  return c != nullptr && c->widget->isEnabled();
}

void Dialog::Show(int id, bool shown) {
  if (ControlState* c = impl_->Lookup(id, "Dialog::Show")) c->widget->setVisible(shown);
}

// Tests isHidden and not isVisible: a control counts as shown while the window itself is not yet
// on the screen, where isVisible would still be false.
bool Dialog::IsShown(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::IsShown");
  return c != nullptr && !c->widget->isHidden();
}

void Dialog::SetChecked(int id, bool checked) {
  auto* button = As<QAbstractButton>(*impl_, id, "Dialog::SetChecked");
  if (button == nullptr) return;
  // Qt ignores setChecked on a button that is not checkable.
  button->setCheckable(true);
  QButtonGroup* group = button->group();
  if (checked || group == nullptr || !group->exclusive()) {
    button->setChecked(checked);
    return;
  }
  // An exclusive group keeps its checked button checked: let go of it for a moment.
  group->setExclusive(false);
  button->setChecked(false);
  // Made exclusive again only after the button is off. The group now has no checked button, and
  // the next one checked turns the others off as before.
  group->setExclusive(true);
}

bool Dialog::IsChecked(int id) const {
  auto* button = As<QAbstractButton>(*impl_, id, "Dialog::IsChecked");
  return button != nullptr && button->isChecked();
}

// The order of the ids decides: the first checked one is returned, and kNoId if none is.
int Dialog::CheckedOf(std::initializer_list<int> ids) const {
  for (int id : ids) {
    if (IsChecked(id)) return id;
  }
  return kNoId;
}

void Dialog::SetFocus(int id) {
  if (ControlState* c = impl_->Lookup(id, "Dialog::SetFocus")) {
    // With this reason a line edit keeps its selection as it is; focus arriving by Tab would
    // select the whole text.
    c->widget->setFocus(Qt::OtherFocusReason);
  }
}

int Dialog::FocusId() const {
  if (!impl_->window) return kNoId;
  QWidget* focus = impl_->window->focusWidget();
  for (const auto& [id, c] : impl_->controls) {
    // The focus may sit on a widget inside a control, such as the edit field of a combo box, so an
    // ancestor of the focused widget counts as the control.
    if (c.widget == focus || (focus != nullptr && c.widget->isAncestorOf(focus))) return id;
  }
  return kNoId;
}

// kNoItem is in range for no list, and InsertItem puts such an item at the end.
int Dialog::AddItem(int id, std::string_view text) { return InsertItem(id, kNoItem, text); }

// Returns the index the item really got: with three items, 7 or kNoItem becomes 3. A control that
// is no list gives kNoItem.
int Dialog::InsertItem(int id, int index, std::string_view text) {
  const ListOf l = Lists(*impl_, id, "Dialog::InsertItem");
  if (l.list != nullptr) {
    if (!InRange(index, l.list->count())) index = l.list->count();
    l.list->insertItem(index, ToQ(text));
    return index;
  }
  if (l.table != nullptr) {
    if (!InRange(index, l.table->count())) index = l.table->count();
    l.table->InsertRow(index, ToQ(text));
    return index;
  }
  if (l.combo != nullptr) {
    if (!InRange(index, l.combo->count())) index = l.combo->count();
    const QString keep = l.combo->currentText();  // adding items leaves a typed text alone
    l.combo->insertItem(index, ToQ(text));
    // The first item put into an empty combo box becomes the current one and its text would
    // replace what the user typed. A list without an edit field keeps Qt's choice.
    if (l.combo->isEditable()) l.combo->setEditText(keep);
    return index;
  }
  return kNoItem;
}

// List boxes take all items in one insertion, which spares the view a round of work for each.
// Combo boxes go through InsertItem one at a time, as it keeps the typed text.
void Dialog::AddItems(int id, const std::vector<std::string>& texts) {
  const ListOf l = Lists(*impl_, id, "Dialog::AddItems");
  if (l.table != nullptr) {
    l.table->AppendRows(texts);
    return;
  }
  if (l.list != nullptr) {
    QStringList items;
    items.reserve(qsizetype(texts.size()));
    for (const std::string& text : texts) items.append(ToQ(text));
    l.list->addItems(items);
    return;
  }
  for (const std::string& text : texts) InsertItem(id, kNoItem, text);
}

// The items after the deleted one move up, so several are deleted from the highest index down: to
// remove 1 and 3, take 3 first.
void Dialog::DeleteItem(int id, int index) {
  const ListOf l = Lists(*impl_, id, "Dialog::DeleteItem");
  // takeItem hands the item over to the caller, so it must be deleted here; the table's
  // takeTopLevelItem does the same, while a combo box frees its own.
  if (l.list != nullptr && InRange(index, l.list->count())) delete l.list->takeItem(index);
  if (l.table != nullptr && InRange(index, l.table->count()))
    delete l.table->takeTopLevelItem(index);
  if (l.combo != nullptr && InRange(index, l.combo->count())) l.combo->removeItem(index);
}

void Dialog::ClearItems(int id) {
  const ListOf l = Lists(*impl_, id, "Dialog::ClearItems");
  if (l.list != nullptr) l.list->clear();
  // This removes the rows only; the column titles stay.
  if (l.table != nullptr) l.table->clear();
  if (l.combo != nullptr) {
    // Clearing a combo box empties its edit field as well, so a typed text is saved first and put
    // back.
    const QString keep = l.combo->currentText();
    l.combo->clear();
    if (l.combo->isEditable()) l.combo->setEditText(keep);
  }
}

int Dialog::ItemCount(int id) const {
  const ListOf l = Lists(*impl_, id, "Dialog::ItemCount");
  if (l.list != nullptr) return l.list->count();
  if (l.table != nullptr) return l.table->count();
  if (l.combo != nullptr) return l.combo->count();
  return 0;
}

// An index out of range reads as an empty text, just like an empty item. For a table the cut
// applies to the whole row, its separators counted in.
std::string Dialog::ItemText(int id, int index) const {
  const ListOf l = Lists(*impl_, id, "Dialog::ItemText");
  QString text;
  if (l.list != nullptr && InRange(index, l.list->count())) text = l.list->item(index)->text();
  if (l.table != nullptr && InRange(index, l.table->count())) text = l.table->RowText(index);
  if (l.combo != nullptr && InRange(index, l.combo->count())) text = l.combo->itemText(index);
  return ToUtf8(text.left(kMaxItemText));
}

void Dialog::SetItemText(int id, int index, std::string_view text) {
  const ListOf l = Lists(*impl_, id, "Dialog::SetItemText");
  if (l.list != nullptr && InRange(index, l.list->count())) l.list->item(index)->setText(ToQ(text));
  // The text is split anew and every column is set, so a text with fewer parts empties the columns
  // it does not reach.
  if (l.table != nullptr && InRange(index, l.table->count())) l.table->SetRowText(index, ToQ(text));
  if (l.combo != nullptr && InRange(index, l.combo->count()))
    l.combo->setItemText(index, ToQ(text));
}

// The handle is stored as a 64-bit integer, which holds a pointer-sized value on 32-bit and 64-bit
// platforms alike.
void Dialog::SetItemHandle(int id, int index, std::intptr_t handle) {
  const ListOf l = Lists(*impl_, id, "Dialog::SetItemHandle");
  const QVariant value = QVariant::fromValue(qint64(handle));
  if (l.list != nullptr && InRange(index, l.list->count())) {
    l.list->item(index)->setData(kHandleRole, value);
  }
  if (l.table != nullptr && InRange(index, l.table->count())) {
    // A table item keeps data per column; the handle is always kept in column 0, where ItemHandle
    // looks for it.
    l.table->Row(index)->setData(0, kHandleRole, value);
  }
  if (l.combo != nullptr && InRange(index, l.combo->count())) {
    l.combo->setItemData(index, value, kHandleRole);
  }
}

std::intptr_t Dialog::ItemHandle(int id, int index) const {
  const ListOf l = Lists(*impl_, id, "Dialog::ItemHandle");
  QVariant value;
  if (l.list != nullptr && InRange(index, l.list->count())) {
    value = l.list->item(index)->data(kHandleRole);
  }
  if (l.table != nullptr && InRange(index, l.table->count())) {
    value = l.table->Row(index)->data(0, kHandleRole);
  }
  if (l.combo != nullptr && InRange(index, l.combo->count())) {
    value = l.combo->itemData(index, kHandleRole);
  }
  // An item without a handle, or an index out of range, leaves the variant empty, and that
  // converts to 0. A stored 0 cannot be told from none.
  return static_cast<std::intptr_t>(value.toLongLong());
}

// An index out of range clears the selection. In a single-selection list, selecting makes the row
// current as well; in other modes, and when deselecting, only that row's own mark changes.
void Dialog::SelectItem(int id, int index, bool selected) {
  const ListOf l = Lists(*impl_, id, "Dialog::SelectItem");
  if (l.list != nullptr) {
    if (!InRange(index, l.list->count())) {
      l.list->clearSelection();
      // Clearing the selection leaves the current row in place, so it is reset separately.
      l.list->setCurrentRow(-1);
    } else if (selected && l.list->selectionMode() == QAbstractItemView::SingleSelection) {
      l.list->setCurrentRow(index);
    } else {
      l.list->item(index)->setSelected(selected);
    }
  }
  if (l.table != nullptr) {
    if (!InRange(index, l.table->count())) {
      l.table->SetCurrentRow(-1);
    } else if (selected && l.table->selectionMode() == QAbstractItemView::SingleSelection) {
      l.table->SetCurrentRow(index);
    } else {
      l.table->Row(index)->setSelected(selected);
    }
  }
  if (l.combo != nullptr) {
    l.combo->setCurrentIndex(InRange(index, l.combo->count()) && selected ? index : -1);
  }
}

// With several selected this is the topmost one, since SelectedItems collects them in ascending
// order.
int Dialog::SelectedItem(int id) const {
  const std::vector<int> all = SelectedItems(id);
  return all.empty() ? kNoItem : all.front();
}

std::vector<int> Dialog::SelectedItems(int id) const {
  const ListOf l = Lists(*impl_, id, "Dialog::SelectedItems");
  std::vector<int> rows;
  if (l.list != nullptr) {
    for (int i = 0; i < l.list->count(); ++i) {
      if (l.list->item(i)->isSelected()) rows.push_back(i);
    }
  }
  if (l.table != nullptr) {
    for (int i = 0; i < l.table->count(); ++i) {
      if (l.table->Row(i)->isSelected()) rows.push_back(i);
    }
  }
  // A combo box has at most one entry here, and none while its current index is -1.
  if (l.combo != nullptr && l.combo->currentIndex() >= 0) rows.push_back(l.combo->currentIndex());
  return rows;
}

void Dialog::SetBarPercent(int id, int percent) {
  if (auto* bar = As<QProgressBar>(*impl_, id, "Dialog::SetBarPercent")) {
    // QProgressBar ignores a value outside its range and would keep the old one; clamped, 130
    // shows as 100 and -5 as 0.
    bar->setValue(std::clamp(percent, 0, 100));
  }
}

int Dialog::BarPercent(int id) const {
  auto* bar = As<QProgressBar>(*impl_, id, "Dialog::BarPercent");
  return bar == nullptr ? 0 : bar->value();
}

void Dialog::SetFont(int id, const FontChoice& font) {
  ControlState* c = impl_->Lookup(id, "Dialog::SetFont");
  if (c == nullptr) return;
  // A size of -1 asks Qt for its default size, so 0 and negative sizes in a FontChoice both mean
  // that.
  QFont f(ToQ(font.family), font.point_size > 0 ? font.point_size : -1);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  c->widget->setFont(f);
}

FontChoice Dialog::Font(int id) const {
  const ControlState* c = impl_->Lookup(id, "Dialog::Font");
  if (c == nullptr) return {};
  const QFont f = c->widget->font();
  // A font sized in pixels reports a point size of -1; given back to SetFont, it turns into the
  // default size.
  return FontChoice{ToUtf8(f.family()), f.pointSize(), f.bold(), f.italic()};
}

// On a screen of 1920 by 1080 a window of 800 by 600 goes to 560, 240. A screen without a size
// counts as 640 by 480. A window larger than the screen gets a negative origin, so it sticks out
// equally on both sides.
Origin CenteredOrigin(Extent screen, Extent window) {
  if (screen.width <= 0 || screen.height <= 0) screen = Extent{640, 480};
  return Origin{(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

void Dialog::Center() {
  // Set before the early return, so that a call made ahead of showing the dialog is remembered.
  impl_->center_on_show = true;
  QWidget* w = impl_->window.data();
  if (w == nullptr || !w->isVisible()) return;  // when it is shown, with its final size
  impl_->PrepareToShow();
  w->activateWindow();
}

void Dialog::SetSpinValues(int id, const std::vector<std::string>& values) {
  if (auto* spin = As<ValueSpin>(*impl_, id, "Dialog::SetSpinValues")) {
    std::vector<QString> q;
    for (const std::string& v : values) q.push_back(ToQ(v));
    spin->SetValues(std::move(q));
  }
}

void Dialog::SetSpinIndex(int id, int index) {
  if (auto* spin = As<ValueSpin>(*impl_, id, "Dialog::SetSpinIndex")) spin->setValue(index);
}

// 0 is the first index and also the answer for a control that is no spin button.
int Dialog::SpinIndex(int id) const {
  auto* spin = As<ValueSpin>(*impl_, id, "Dialog::SpinIndex");
  return spin == nullptr ? 0 : spin->value();
}

}  // namespace qp::fw
