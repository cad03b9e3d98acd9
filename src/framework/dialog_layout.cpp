// Turns a dialog template into widgets and layouts, and checks templates.
// The placement rules are in dialog_template.h.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QIcon>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "framework/dialog_internal.h"
#include "framework/menu.h"
#include "framework/resource_dir.h"

namespace qp::fw {
namespace {

QString Mnemonic(std::string_view text) { return ToQ(MnemonicToQt(text)); }

// Keeps a multi-line edit within its limit; QPlainTextEdit has none of its own.
void CutToLimit(QPlainTextEdit* edit, int limit) {
  if (limit <= 0) return;
  const QString text = edit->toPlainText();
  if (text.size() <= limit) return;
  edit->setPlainText(text.left(limit));
  QTextCursor cursor = edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  edit->setTextCursor(cursor);
}

class Builder {
 public:
  explicit Builder(Dialog::Impl& impl) : impl_(impl) {}

  // Lays out controls [begin, end) in `form`; push buttons go to `buttons` when given.
  void Frame(QWidget* parent, QFormLayout* form, int begin, int end, QHBoxLayout* buttons) {
    QButtonGroup* radios = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* waiting_label = nullptr;  // opened the row for the next control
    int i = begin;
    while (i < end) {
      const qp::fw::Control& c = impl_.controls_template[std::size_t(i)];
      int next = i + 1;
      QWidget* w = nullptr;
      if (c.kind == ControlKind::kGroupBox) {
        auto* box = new QGroupBox(Mnemonic(c.text), parent);
        auto* inner = new QFormLayout(box);
        next = std::min(end, i + 1 + std::max(0, c.members));
        Frame(box, inner, i + 1, next, nullptr);
        w = box;
      } else {
        w = Create(c, parent);
      }
      if (c.kind == ControlKind::kRadio) {
        if (radios == nullptr) radios = new QButtonGroup(parent);
        radios->addButton(static_cast<QRadioButton*>(w));
      } else {
        radios = nullptr;
      }
      Register(c, w);

      if (waiting_label != nullptr || ((c.style & kSameRow) && row != nullptr)) {
        row->addWidget(w);
        if (waiting_label != nullptr) waiting_label->setBuddy(w);
        waiting_label = nullptr;
      } else if (c.kind == ControlKind::kPushButton && buttons != nullptr) {
        buttons->addWidget(w);
        row = nullptr;
      } else if (c.kind == ControlKind::kStatic && (c.style & kLabel) && next < end) {
        row = new QHBoxLayout;
        form->addRow(w, row);
        waiting_label = static_cast<QLabel*>(w);
      } else {
        row = new QHBoxLayout;
        row->addWidget(w);
        form->addRow(row);
      }
      i = next;
    }
  }

 private:
  QWidget* Create(const qp::fw::Control& c, QWidget* parent) {
    Dialog::Impl& impl = impl_;
    const int id = c.id;
    switch (c.kind) {
      case ControlKind::kEntry: {
        auto* edit = new QLineEdit(ToQ(c.text), parent);
        if (c.limit > 0) edit->setMaxLength(c.limit);
        edit->setReadOnly((c.style & kReadOnly) != 0);
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [&impl, id] { impl.Notify(id, Notify::kChanged); });
        return edit;
      }
      case ControlKind::kListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
        QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                         [&impl, id] { impl.Notify(id, Notify::kSelected); });
        QObject::connect(list, &QListWidget::itemActivated, list,
                         [&impl, id] { impl.Notify(id, Notify::kEnter); });
        return list;
      }
      case ControlKind::kComboBox:
      case ControlKind::kDropDown: {
        auto* combo = new QComboBox(parent);
        if (c.kind == ControlKind::kComboBox) {
          combo->setEditable(true);
          combo->setInsertPolicy(QComboBox::NoInsert);
          if (c.limit > 0) combo->lineEdit()->setMaxLength(c.limit);
          combo->setEditText(ToQ(c.text));
          QObject::connect(combo, &QComboBox::editTextChanged, combo,
                           [&impl, id] { impl.Notify(id, Notify::kChanged); });
        }
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                         [&impl, id] { impl.Notify(id, Notify::kSelected); });
        return combo;
      }
      case ControlKind::kMultiLine: {
        auto* edit = new QPlainTextEdit(ToQ(c.text), parent);
        edit->setReadOnly((c.style & kReadOnly) != 0);
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [&impl, id, edit] {
          if (const ControlState* s = impl.Find(id)) CutToLimit(edit, s->limit);
          impl.Notify(id, Notify::kChanged);
        });
        return edit;
      }
      case ControlKind::kCheckBox:
      case ControlKind::kRadio: {
        QAbstractButton* button = nullptr;
        if (c.kind == ControlKind::kCheckBox) {
          button = new QCheckBox(Mnemonic(c.text), parent);
        } else {
          button = new QRadioButton(Mnemonic(c.text), parent);
          button->setAutoExclusive(false);  // exclusivity comes from the button group
        }
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [&impl, id] { impl.Notify(id, Notify::kClicked); });
        return button;
      }
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(Mnemonic(c.text), parent);
        if (c.bitmap != 0) {
          const std::string path = BitmapPath(c.bitmap).string();
          QPixmap picture(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
          if (!picture.isNull()) {
            // A picture button: the picture instead of the text, the text as its tip.
            QString tip = ToQ(c.text);
            tip.remove(QLatin1Char('~'));
            button->setToolTip(tip);
            button->setText(QString());
            button->setIcon(QIcon(picture));
            button->setIconSize(picture.size());
          }
        }
        button->setDefault((c.style & kDefault) != 0);
        button->setAutoDefault(false);
        if (c.style & kCancel) impl.cancel_id = id;
        QObject::connect(button, &QPushButton::clicked, button, [&impl, id] {
          std::any none;
          impl.OnCommand(id, none);
        });
        return button;
      }
      case ControlKind::kSpin: {
        auto* spin = new ValueSpin(parent);
        std::vector<QString> values;
        for (std::string_view v : c.values) values.push_back(ToQ(v));
        if (values.empty()) {
          spin->setRange(0, std::max(0, c.limit));
        } else {
          spin->SetValues(std::move(values));
        }
        QObject::connect(spin, &QSpinBox::valueChanged, spin,
                         [&impl, id] { impl.Notify(id, Notify::kChanged); });
        return spin;
      }
      case ControlKind::kBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
      }
      case ControlKind::kStatic:
      case ControlKind::kGroupBox:
        break;
    }
    auto* label = new QLabel(parent);
    if (c.style & kLabel) {
      label->setText(Mnemonic(c.text));  // the mnemonic moves the focus to its control
    } else {
      label->setTextFormat(Qt::PlainText);
      label->setText(ToQ(c.text));
    }
    return label;
  }

  void Register(const qp::fw::Control& c, QWidget* w) {
    if (c.style & kDisabled) w->setEnabled(false);
    if (c.style & kHidden) w->setVisible(false);
    if (c.id == kNoId) return;
    impl_.controls.emplace(c.id, ControlState{c.kind, w, c.style, c.limit});
  }

  Dialog::Impl& impl_;
};

}  // namespace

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

void Dialog::Impl::Build(std::string_view title) {
  window->setWindowTitle(ToQ(title));
  window->setSizeGripEnabled(true);
  auto* outer = new QVBoxLayout(window);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  outer->addLayout(form, 1);
  outer->addLayout(buttons);
  Builder(*this).Frame(window, form, 0, int(controls_template.size()), buttons);
  // Keys reach the procedure from whichever control has the focus.
  window->installEventFilter(window);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(window);
}

Status ValidateTemplate(const DialogTemplate& t) {
  const std::string where = "dialog template " + std::to_string(t.id);
  std::set<int> ids;
  int defaults = 0;
  int cancels = 0;
  const int count = int(t.controls.size());
  for (int i = 0; i < count; ++i) {
    const qp::fw::Control& c = t.controls[std::size_t(i)];
    const std::string at = where + ", control " + std::to_string(i) + " (id " +
                           std::to_string(c.id) + ")";
    if (c.id != kNoId && !ids.insert(c.id).second) return Status::Invalid(at + ": duplicate id");
    if (c.kind == ControlKind::kGroupBox && (c.members < 0 || i + c.members >= count)) {
      return Status::Invalid(at + ": group box frames controls past the end");
    }
    if (c.limit < 0) return Status::Invalid(at + ": negative limit");
    if (!c.values.empty() && c.kind != ControlKind::kSpin) {
      return Status::Invalid(at + ": values on a control that is not a spin button");
    }
    if ((c.style & (kDefault | kCancel)) && c.kind != ControlKind::kPushButton) {
      return Status::Invalid(at + ": default or cancel style on a control that is not a button");
    }
    defaults += (c.style & kDefault) ? 1 : 0;
    cancels += (c.style & kCancel) ? 1 : 0;
  }
  if (defaults > 1) return Status::Invalid(where + ": more than one default button");
  if (cancels > 1) return Status::Invalid(where + ": more than one cancel button");
  return Status::Ok();
}

}  // namespace qp::fw
