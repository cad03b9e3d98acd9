// One row per control kind: how the layer makes its widget and how the control's
// text is set and read. The placement of the widgets is dialog_layout.cpp's.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "framework/dialog_internal.h"
#include "framework/menu.h"
#include "framework/resource_dir.h"

namespace qp::fw {

// ---- ValueSpin, ListBox ----------------------------------------------------------

void ValueSpin::SetValues(std::vector<QString> values) {
  values_ = std::move(values);
  setRange(0, std::max<int>(0, int(values_.size()) - 1));
  setWrapping(!values_.empty());
  update();
}

QString ValueSpin::textFromValue(int value) const {
  if (values_.empty()) return QSpinBox::textFromValue(value);
  if (value < 0 || value >= int(values_.size())) return {};
  return values_[std::size_t(value)];
}

int ValueSpin::valueFromText(const QString& text) const {
  if (values_.empty()) return QSpinBox::valueFromText(text);
  auto it = std::find(values_.begin(), values_.end(), text);
  return it == values_.end() ? value() : int(it - values_.begin());
}

QValidator::State ValueSpin::validate(QString& text, int& pos) const {
  if (values_.empty()) return QSpinBox::validate(text, pos);
  for (const QString& v : values_) {
    if (v == text) return QValidator::Acceptable;
    if (v.startsWith(text)) return QValidator::Intermediate;
  }
  return QValidator::Invalid;
}

ListBox::ListBox(QWidget* parent, std::function<void()> on_enter)
    : QListWidget(parent), on_enter_(std::move(on_enter)) {
  // Every item is one line of text in the list's font: one row height for all,
  // so that a list of many thousand items lays out (and takes a changed item)
  // at once instead of measuring every item.
  setUniformItemSizes(true);
  auto remeasure = [this] {
    content_width_ = -1;
    updateGeometry();
  };
  QAbstractItemModel* m = model();
  connect(m, &QAbstractItemModel::rowsInserted, this, remeasure);
  connect(m, &QAbstractItemModel::rowsRemoved, this, remeasure);
  connect(m, &QAbstractItemModel::dataChanged, this, remeasure);
  connect(m, &QAbstractItemModel::modelReset, this, remeasure);
  // Not `activated`: styles that activate on a single click would open what the
  // user only meant to select.
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { on_enter_(); });
}

// The list's base class empties the model after this part of it is gone.
ListBox::~ListBox() { model()->disconnect(this); }

// The widest item is looked for among the items with the most characters, so
// that a long list is not measured item by item.
int ListBox::WidestItemWidth() const {
  constexpr int kMeasured = 32;
  const int rows = count();
  if (rows <= kMeasured) return rows == 0 ? 0 : sizeHintForColumn(0);
  std::vector<std::pair<qsizetype, int>> lengths;  // characters, row
  lengths.reserve(std::size_t(rows));
  for (int row = 0; row < rows; ++row) lengths.emplace_back(item(row)->text().size(), row);
  std::nth_element(lengths.begin(), lengths.begin() + kMeasured, lengths.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  int widest = 0;
  for (int i = 0; i < kMeasured; ++i) {
    const QModelIndex at = model()->index(lengths[std::size_t(i)].second, 0);
    widest = std::max(widest, sizeHintForIndex(at).width());
  }
  return widest;
}

QSize ListBox::sizeHint() const {
  QSize hint = QListWidget::sizeHint();
  if (content_width_ < 0) content_width_ = WidestItemWidth();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int wanted = content_width_ + 2 * frameWidth() + bar + 4;
  // What the screen leaves beside the dialog's frame and margins.
  const QScreen* s = screen();
  const int room = s != nullptr ? s->availableGeometry().width() - 80 : 560;
  hint.setWidth(std::max(hint.width(), std::min(wanted, room)));
  return hint;
}

bool CutToLimit(QPlainTextEdit* edit, int limit, int added_from, int added_to) {
  if (limit <= 0) return false;
  QTextDocument* doc = edit->document();
  const int length = doc->characterCount() - 1;  // less the final line end
  const int excess = length - limit;
  if (excess <= 0) return false;
  added_to = std::min(added_to, length);
  QTextCursor cut(doc);
  if (added_to - added_from >= excess) {
    cut.setPosition(added_to - excess);  // what was just added and does not fit
    cut.setPosition(added_to, QTextCursor::KeepAnchor);
  } else {
    cut.setPosition(limit);
    cut.setPosition(length, QTextCursor::KeepAnchor);
  }
  cut.removeSelectedText();
  return true;
}

QSize TextArea::sizeHint() const {
  const QFontMetrics metrics(font());
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int margins = 2 * (frameWidth() + int(document()->documentMargin()));
  return QSize(metrics.horizontalAdvance(QLatin1Char('M')) * kTextColumns + margins + bar,
               metrics.lineSpacing() * kTextRows + margins + bar);
}

void ListBox::ActivateRow(int index) {
  setCurrentRow(index);
  on_enter_();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && currentItem() != nullptr && currentItem()->isSelected()) {
    on_enter_();
    event->accept();  // not on to the dialog's default button
    return;
  }
  QListWidget::keyPressEvent(event);
}

QString PlainName(std::string_view text) {
  QString name = ToQ(text);
  name.remove(QLatin1Char('~'));
  name = name.trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name.trimmed();
}

namespace {

QString Mnemonic(std::string_view text) { return ToQ(MnemonicToQt(text)); }
QString Mnemonic(const QString& text) { return ToQ(MnemonicToQt(ToUtf8(text))); }
QString FromMnemonic(const QString& text) { return ToQ(MnemonicFromQt(ToUtf8(text))); }

template <typename W>
W* As(const ControlState& c) {
  return static_cast<W*>(c.widget);  // the kind's own widget class, made below
}

// ---- makers, one per kind ------------------------------------------------------

using Impl = Dialog::Impl;

QWidget* MakeEntry(Impl& impl, const Control& c, QWidget* parent) {
  auto* edit = new QLineEdit(ToQ(c.text), parent);
  if (c.limit > 0) edit->setMaxLength(c.limit);
  edit->setReadOnly((c.style & kReadOnly) != 0);
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [&impl, id = c.id] { impl.Notify(id, Notify::kChanged); });
  return edit;
}

QWidget* MakeListBox(Impl& impl, const Control& c, QWidget* parent) {
  if (!c.columns.empty()) {
    auto* table =
        new ColumnList(parent, c.columns, [&impl, id = c.id] { impl.Notify(id, Notify::kEnter); });
    table->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
    QObject::connect(table, &QTreeWidget::itemSelectionChanged, table,
                     [&impl, id = c.id] { impl.Notify(id, Notify::kSelected); });
    return table;
  }
  auto* list = new ListBox(parent, [&impl, id = c.id] { impl.Notify(id, Notify::kEnter); });
  list->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
  QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                   [&impl, id = c.id] { impl.Notify(id, Notify::kSelected); });
  return list;
}

QComboBox* MakeCombo(Impl& impl, const Control& c, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                   [&impl, id = c.id] { impl.Notify(id, Notify::kSelected); });
  return combo;
}

QWidget* MakeComboBox(Impl& impl, const Control& c, QWidget* parent) {
  QComboBox* combo = MakeCombo(impl, c, parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  if (c.limit > 0) combo->lineEdit()->setMaxLength(c.limit);
  combo->setEditText(ToQ(c.text));
  QObject::connect(combo, &QComboBox::editTextChanged, combo,
                   [&impl, id = c.id] { impl.Notify(id, Notify::kChanged); });
  return combo;
}

QWidget* MakeDropDown(Impl& impl, const Control& c, QWidget* parent) {
  return MakeCombo(impl, c, parent);
}

QWidget* MakeMultiLine(Impl& impl, const Control& c, QWidget* parent) {
  auto* edit = new TextArea(parent);
  // Message text is laid out for a fixed pitch until the user picks a font.
  edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  edit->setPlainText(ToQ(c.text));
  edit->setReadOnly((c.style & kReadOnly) != 0);
  edit->setTabChangesFocus(true);  // Tab moves between controls
  edit->setLineWrapMode((c.style & kWordWrap) ? QPlainTextEdit::WidgetWidth
                                              : QPlainTextEdit::NoWrap);
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Where the last change added text: typing or pasting beyond the limit loses what
  // does not fit of the addition, not the end of the text.
  auto added = std::make_shared<std::pair<int, int>>(0, 0);
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                   [added](int position, int, int count) {
                     *added = {position, position + count};
                   });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [&impl, id = c.id, edit, added] {
    const auto [from, to] = std::exchange(*added, {0, 0});
    const ControlState* s = impl.Find(id);
    if (s != nullptr && CutToLimit(edit, s->limit, from, to)) return;  // the cut notifies
    impl.Notify(id, Notify::kChanged);
  });
  return edit;
}

QAbstractButton* Clicks(Impl& impl, int id, QAbstractButton* button) {
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [&impl, id] { impl.Notify(id, Notify::kClicked); });
  return button;
}

QWidget* MakeCheckBox(Impl& impl, const Control& c, QWidget* parent) {
  return Clicks(impl, c.id, new QCheckBox(Mnemonic(c.text), parent));
}

QWidget* MakeRadio(Impl& impl, const Control& c, QWidget* parent) {
  auto* radio = new QRadioButton(Mnemonic(c.text), parent);
  radio->setAutoExclusive(false);  // exclusivity comes from the button group
  return Clicks(impl, c.id, radio);
}

QWidget* MakeGroupBox(Impl&, const Control& c, QWidget* parent) {
  return new QGroupBox(Mnemonic(c.text), parent);
}

QWidget* MakeStatic(Impl&, const Control& c, QWidget* parent) {
  auto* label = new QLabel(parent);
  if (c.style & kLabel) {
    label->setText(Mnemonic(c.text));  // the mnemonic moves the focus to its control
  } else {
    label->setTextFormat(Qt::PlainText);
    label->setText(ToQ(c.text));
  }
  // A line high also while it is empty: a text that comes and goes (a note)
  // does not move the controls below it.
  label->setMinimumHeight(label->fontMetrics().height());
  return label;
}

// A picture button shows its picture instead of its text, which is its tip
// (and its accessible name, dialog_layout.cpp).
void ShowPicture(QPushButton* button, const Control& c) {
  QString tip = ToQ(c.text);
  tip.remove(QLatin1Char('~'));
  button->setToolTip(tip);
  const std::string path = BitmapPath(c.bitmap).string();
  QPixmap picture(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
  if (picture.isNull()) return;
  button->setText(QString());
  button->setIcon(QIcon(picture));
  button->setIconSize(picture.size());
}

QWidget* MakePushButton(Impl& impl, const Control& c, QWidget* parent) {
  auto* button = new QPushButton(Mnemonic(c.text), parent);
  if (c.bitmap != 0) ShowPicture(button, c);
  button->setDefault((c.style & kDefault) != 0);
  button->setAutoDefault(false);
  if (c.style & kCancel) impl.cancel_id = c.id;
  if (c.style & kHelp) {
    QObject::connect(button, &QPushButton::clicked, button, [&impl] { impl.ShowHelp(kNoId); });
    return button;
  }
  QObject::connect(button, &QPushButton::clicked, button, [&impl, id = c.id] {
    std::any none;
    impl.OnCommand(id, none);
  });
  return button;
}

QWidget* MakeSpin(Impl& impl, const Control& c, QWidget* parent) {
  auto* spin = new ValueSpin(parent);
  std::vector<QString> values;
  for (std::string_view v : c.values) values.push_back(ToQ(v));
  if (values.empty()) {
    spin->setRange(0, std::max(0, c.limit));
  } else {
    spin->SetValues(std::move(values));
  }
  QObject::connect(spin, &QSpinBox::valueChanged, spin,
                   [&impl, id = c.id] { impl.Notify(id, Notify::kChanged); });
  return spin;
}

QWidget* MakeBar(Impl&, const Control&, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// ---- texts, one pair per kind ----------------------------------------------------

void SetEntryText(ControlState& c, const QString& t) { As<QLineEdit>(c)->setText(t); }
QString EntryText(const ControlState& c) { return As<QLineEdit>(c)->text(); }

void SetNoText(ControlState&, const QString&) {}
QString NoText(const ControlState&) { return {}; }

QString ListText(const ControlState& c) {
  if (auto* table = dynamic_cast<ColumnList*>(c.widget)) {
    for (int i = 0; i < table->count(); ++i) {
      if (table->Row(i)->isSelected()) return table->RowText(i);
    }
    return {};
  }
  auto* list = As<QListWidget>(c);
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) return list->item(i)->text();
  }
  return {};
}

void SetComboBoxText(ControlState& c, const QString& t) {
  auto* combo = As<QComboBox>(c);
  const int max = combo->lineEdit()->maxLength();
  combo->setEditText(max < t.size() ? t.left(max) : t);
}
void SetDropDownText(ControlState& c, const QString& t) {
  auto* combo = As<QComboBox>(c);
  combo->setCurrentIndex(combo->findText(t));
}
QString ComboText(const ControlState& c) { return As<QComboBox>(c)->currentText(); }

void SetMultiLineText(ControlState& c, const QString& t) { As<QPlainTextEdit>(c)->setPlainText(t); }
QString MultiLineText(const ControlState& c) { return As<QPlainTextEdit>(c)->toPlainText(); }

void SetButtonText(ControlState& c, const QString& t) {
  As<QAbstractButton>(c)->setText(Mnemonic(t));
}
QString ButtonText(const ControlState& c) { return FromMnemonic(As<QAbstractButton>(c)->text()); }

void SetGroupText(ControlState& c, const QString& t) {
  As<QGroupBox>(c)->setTitle(Mnemonic(t));
  c.widget->setAccessibleName(t.isEmpty() ? c.name : PlainName(ToUtf8(t)));
}
QString GroupText(const ControlState& c) { return FromMnemonic(As<QGroupBox>(c)->title()); }

void SetStaticText(ControlState& c, const QString& t) {
  auto* label = As<QLabel>(c);
  label->setText((c.style & kLabel) ? Mnemonic(t) : t);
  // Named by its text; by the layer's name only while it has none.
  label->setAccessibleName(t.isEmpty() ? c.name : QString());
}
QString StaticText(const ControlState& c) {
  const QString t = As<QLabel>(c)->text();
  return (c.style & kLabel) ? FromMnemonic(t) : t;
}

void SetSpinText(ControlState& c, const QString& t) {
  auto* spin = As<ValueSpin>(c);
  spin->setValue(spin->ValueOf(t));
}
QString SpinText(const ControlState& c) { return As<ValueSpin>(c)->text(); }

struct Row {
  ControlKind kind;
  KindOps ops;
};

constexpr Row kRows[] = {
    {ControlKind::kEntry, {MakeEntry, SetEntryText, EntryText}},
    {ControlKind::kListBox, {MakeListBox, SetNoText, ListText}},
    {ControlKind::kComboBox, {MakeComboBox, SetComboBoxText, ComboText}},
    {ControlKind::kDropDown, {MakeDropDown, SetDropDownText, ComboText}},
    {ControlKind::kMultiLine, {MakeMultiLine, SetMultiLineText, MultiLineText}},
    {ControlKind::kCheckBox, {MakeCheckBox, SetButtonText, ButtonText}},
    {ControlKind::kRadio, {MakeRadio, SetButtonText, ButtonText}},
    {ControlKind::kGroupBox, {MakeGroupBox, SetGroupText, GroupText}},
    {ControlKind::kStatic, {MakeStatic, SetStaticText, StaticText}},
    {ControlKind::kPushButton, {MakePushButton, SetButtonText, ButtonText}},
    {ControlKind::kSpin, {MakeSpin, SetSpinText, SpinText}},
    {ControlKind::kBar, {MakeBar, SetNoText, NoText}},
};

// Row i is kind i, so that OpsOf is an index.
constexpr bool RowsInKindOrder() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  }
  return std::size(kRows) == static_cast<std::size_t>(ControlKind::kBar) + 1;
}
static_assert(RowsInKindOrder(), "one row per control kind, in the order of ControlKind");

}  // namespace

const KindOps& OpsOf(ControlKind kind) { return kRows[static_cast<std::size_t>(kind)].ops; }

}  // namespace qp::fw
