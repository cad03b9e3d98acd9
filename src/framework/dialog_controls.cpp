// The by-id control helpers of Dialog. A helper given an id the dialog does not
// have, or a control of the wrong kind, does nothing and reads as empty.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

#include "framework/dialog_internal.h"
#include "framework/menu.h"

namespace qp::fw {
namespace {

constexpr int kHandleRole = Qt::UserRole + 1;

template <typename W>
W* As(const Dialog::Impl& impl, int id) {
  const ControlState* c = impl.Find(id);
  return c == nullptr ? nullptr : dynamic_cast<W*>(c->widget);
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

void Dialog::SetTitle(std::string_view text) {
  if (impl_->window) impl_->window->setWindowTitle(ToQ(text));
}

bool Dialog::Has(int id) const { return impl_->Find(id) != nullptr; }

ControlKind Dialog::Kind(int id) const { return impl_->Find(id)->kind; }

void Dialog::SetText(int id, std::string_view text) {
  ControlState* c = impl_->Find(id);
  if (c == nullptr) return;
  const QString q = ToQ(text);
  QWidget* w = c->widget;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(q);
  } else if (auto* mle = qobject_cast<QPlainTextEdit*>(w)) {
    mle->setPlainText(q);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable()) {
      combo->setEditText(combo->lineEdit()->maxLength() < q.size()
                             ? q.left(combo->lineEdit()->maxLength())
                             : q);
    } else {
      combo->setCurrentIndex(combo->findText(q));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(ToQ(MnemonicToQt(text)));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText((c->style & kLabel) ? ToQ(MnemonicToQt(text)) : q);
  } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
    box->setTitle(ToQ(MnemonicToQt(text)));
  } else if (auto* spin = dynamic_cast<ValueSpin*>(w)) {
    spin->setValue(spin->ValueOf(q));
  }
}

std::string Dialog::FullText(int id) const {
  const ControlState* c = impl_->Find(id);
  if (c == nullptr) return {};
  QWidget* w = c->widget;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return ToUtf8(edit->text());
  if (auto* mle = qobject_cast<QPlainTextEdit*>(w)) return ToUtf8(mle->toPlainText());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return ToUtf8(combo->currentText());
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    const int row = SelectedItem(id);
    return row == kNoItem ? std::string() : ToUtf8(list->item(row)->text());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    return MnemonicFromQt(ToUtf8(button->text()));
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return (c->style & kLabel) ? MnemonicFromQt(ToUtf8(label->text())) : ToUtf8(label->text());
  }
  if (auto* box = qobject_cast<QGroupBox*>(w)) return MnemonicFromQt(ToUtf8(box->title()));
  if (auto* spin = dynamic_cast<ValueSpin*>(w)) return ToUtf8(spin->text());
  return {};
}

std::string Dialog::Text(int id) const {
  const std::string full = FullText(id);
  return ToUtf8(ToQ(full).left(kMaxItemText));
}

void Dialog::SetTextLimit(int id, int characters) {
  ControlState* c = impl_->Find(id);
  if (c == nullptr) return;
  c->limit = std::max(0, characters);
  const int qt_limit = c->limit > 0 ? c->limit : 32767;  // QLineEdit's own default
  if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
    edit->setMaxLength(qt_limit);
  } else if (auto* combo = qobject_cast<QComboBox*>(c->widget); combo && combo->isEditable()) {
    combo->lineEdit()->setMaxLength(qt_limit);
  } else if (auto* mle = qobject_cast<QPlainTextEdit*>(c->widget)) {
    if (c->limit > 0 && mle->toPlainText().size() > c->limit) {
      mle->setPlainText(mle->toPlainText().left(c->limit));
    }
  }
}

int Dialog::TextLimit(int id) const {
  const ControlState* c = impl_->Find(id);
  return c == nullptr ? 0 : c->limit;
}

void Dialog::Enable(int id, bool enabled) {
  if (ControlState* c = impl_->Find(id)) c->widget->setEnabled(enabled);
}

bool Dialog::IsEnabled(int id) const {
  const ControlState* c = impl_->Find(id);
  return c != nullptr && c->widget->isEnabled();
}

void Dialog::Show(int id, bool shown) {
  if (ControlState* c = impl_->Find(id)) c->widget->setVisible(shown);
}

bool Dialog::IsShown(int id) const {
  const ControlState* c = impl_->Find(id);
  return c != nullptr && !c->widget->isHidden();
}

void Dialog::SetChecked(int id, bool checked) {
  if (auto* button = As<QAbstractButton>(*impl_, id)) {
    button->setCheckable(true);
    button->setChecked(checked);
  }
}

bool Dialog::IsChecked(int id) const {
  auto* button = As<QAbstractButton>(*impl_, id);
  return button != nullptr && button->isChecked();
}

int Dialog::CheckedOf(std::initializer_list<int> ids) const {
  for (int id : ids) {
    if (IsChecked(id)) return id;
  }
  return kNoId;
}

void Dialog::SetFocus(int id) {
  if (ControlState* c = impl_->Find(id)) c->widget->setFocus(Qt::OtherFocusReason);
}

int Dialog::FocusId() const {
  if (!impl_->window) return kNoId;
  QWidget* focus = impl_->window->focusWidget();
  for (const auto& [id, c] : impl_->controls) {
    if (c.widget == focus || (focus != nullptr && c.widget->isAncestorOf(focus))) return id;
  }
  return kNoId;
}

int Dialog::AddItem(int id, std::string_view text) { return InsertItem(id, kNoItem, text); }

int Dialog::InsertItem(int id, int index, std::string_view text) {
  if (auto* list = As<QListWidget>(*impl_, id)) {
    if (!InRange(index, list->count())) index = list->count();
    list->insertItem(index, ToQ(text));
    return index;
  }
  if (auto* combo = As<QComboBox>(*impl_, id)) {
    if (!InRange(index, combo->count())) index = combo->count();
    const QString keep = combo->currentText();  // adding items leaves a typed text alone
    combo->insertItem(index, ToQ(text));
    if (combo->isEditable()) combo->setEditText(keep);
    return index;
  }
  return kNoItem;
}

void Dialog::DeleteItem(int id, int index) {
  if (auto* list = As<QListWidget>(*impl_, id)) {
    if (InRange(index, list->count())) delete list->takeItem(index);
  } else if (auto* combo = As<QComboBox>(*impl_, id)) {
    if (InRange(index, combo->count())) combo->removeItem(index);
  }
}

void Dialog::ClearItems(int id) {
  if (auto* list = As<QListWidget>(*impl_, id)) list->clear();
  if (auto* combo = As<QComboBox>(*impl_, id)) {
    const QString keep = combo->currentText();
    combo->clear();
    if (combo->isEditable()) combo->setEditText(keep);
  }
}

int Dialog::ItemCount(int id) const {
  if (auto* list = As<QListWidget>(*impl_, id)) return list->count();
  if (auto* combo = As<QComboBox>(*impl_, id)) return combo->count();
  return 0;
}

std::string Dialog::ItemText(int id, int index) const {
  QString text;
  if (auto* list = As<QListWidget>(*impl_, id); list && InRange(index, list->count())) {
    text = list->item(index)->text();
  } else if (auto* combo = As<QComboBox>(*impl_, id); combo && InRange(index, combo->count())) {
    text = combo->itemText(index);
  }
  return ToUtf8(text.left(kMaxItemText));
}

void Dialog::SetItemText(int id, int index, std::string_view text) {
  if (auto* list = As<QListWidget>(*impl_, id); list && InRange(index, list->count())) {
    list->item(index)->setText(ToQ(text));
  } else if (auto* combo = As<QComboBox>(*impl_, id); combo && InRange(index, combo->count())) {
    combo->setItemText(index, ToQ(text));
  }
}

void Dialog::SetItemHandle(int id, int index, std::intptr_t handle) {
  const QVariant value = QVariant::fromValue(qint64(handle));
  if (auto* list = As<QListWidget>(*impl_, id); list && InRange(index, list->count())) {
    list->item(index)->setData(kHandleRole, value);
  } else if (auto* combo = As<QComboBox>(*impl_, id); combo && InRange(index, combo->count())) {
    combo->setItemData(index, value, kHandleRole);
  }
}

std::intptr_t Dialog::ItemHandle(int id, int index) const {
  QVariant value;
  if (auto* list = As<QListWidget>(*impl_, id); list && InRange(index, list->count())) {
    value = list->item(index)->data(kHandleRole);
  } else if (auto* combo = As<QComboBox>(*impl_, id); combo && InRange(index, combo->count())) {
    value = combo->itemData(index, kHandleRole);
  }
  return static_cast<std::intptr_t>(value.toLongLong());
}

void Dialog::SelectItem(int id, int index, bool selected) {
  if (auto* list = As<QListWidget>(*impl_, id)) {
    if (!InRange(index, list->count())) {
      list->clearSelection();
      list->setCurrentRow(-1);
    } else if (selected && list->selectionMode() == QAbstractItemView::SingleSelection) {
      list->setCurrentRow(index);
    } else {
      list->item(index)->setSelected(selected);
    }
  } else if (auto* combo = As<QComboBox>(*impl_, id)) {
    combo->setCurrentIndex(InRange(index, combo->count()) && selected ? index : -1);
  }
}

int Dialog::SelectedItem(int id) const {
  const std::vector<int> all = SelectedItems(id);
  return all.empty() ? kNoItem : all.front();
}

std::vector<int> Dialog::SelectedItems(int id) const {
  std::vector<int> rows;
  if (auto* list = As<QListWidget>(*impl_, id)) {
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->isSelected()) rows.push_back(i);
    }
  } else if (auto* combo = As<QComboBox>(*impl_, id)) {
    if (combo->currentIndex() >= 0) rows.push_back(combo->currentIndex());
  }
  return rows;
}

void Dialog::SetBarPercent(int id, int percent) {
  if (auto* bar = As<QProgressBar>(*impl_, id)) bar->setValue(std::clamp(percent, 0, 100));
}

int Dialog::BarPercent(int id) const {
  auto* bar = As<QProgressBar>(*impl_, id);
  return bar == nullptr ? 0 : bar->value();
}

void Dialog::SetFont(int id, const FontChoice& font) {
  ControlState* c = impl_->Find(id);
  if (c == nullptr) return;
  QFont f(ToQ(font.family), font.point_size > 0 ? font.point_size : -1);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  c->widget->setFont(f);
}

FontChoice Dialog::Font(int id) const {
  const ControlState* c = impl_->Find(id);
  if (c == nullptr) return {};
  const QFont f = c->widget->font();
  return FontChoice{ToUtf8(f.family()), f.pointSize(), f.bold(), f.italic()};
}

Origin CenteredOrigin(Extent screen, Extent window) {
  if (screen.width <= 0 || screen.height <= 0) screen = Extent{640, 480};
  return Origin{(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

void Dialog::Center() {
  QWidget* w = impl_->window.data();
  if (w == nullptr) return;
  Extent screen;
  if (QScreen* s = w->screen()) screen = Extent{s->size().width(), s->size().height()};
  const QSize size = w->isVisible() ? w->frameGeometry().size() : w->sizeHint();
  const Origin o = CenteredOrigin(screen, Extent{size.width(), size.height()});
  w->move(o.x, o.y);
  w->show();
  w->activateWindow();
}

void Dialog::SetSpinValues(int id, const std::vector<std::string>& values) {
  if (auto* spin = As<ValueSpin>(*impl_, id)) {
    std::vector<QString> q;
    for (const std::string& v : values) q.push_back(ToQ(v));
    spin->SetValues(std::move(q));
  }
}

void Dialog::SetSpinIndex(int id, int index) {
  if (auto* spin = As<ValueSpin>(*impl_, id)) spin->setValue(index);
}

int Dialog::SpinIndex(int id) const {
  auto* spin = As<ValueSpin>(*impl_, id);
  return spin == nullptr ? 0 : spin->value();
}

}  // namespace qp::fw
