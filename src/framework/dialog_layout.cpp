// Places the controls of a dialog template, and checks templates. The placement
// rules are in dialog_template.h; the widgets of each kind are dialog_kinds.cpp's.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "framework/dialog_internal.h"

namespace qp::fw {
namespace {

bool IsPictureButton(const qp::fw::Control& c) {
  return c.kind == ControlKind::kPushButton && c.bitmap != 0;
}

// The name of a control while it shows no text of its own (dialog_template.h,
// "Accessible names"): the template's, else the label's (`label`, the text of
// the label that names it, if any), else its frame's (`frame`, the title of
// the group box around it or else of the dialog).
QString NameWithoutText(const qp::fw::Control& c, std::string_view label, std::string_view frame) {
  if (!c.name.empty()) return ToQ(c.name);
  return PlainName(label.empty() ? frame : label);
}

// The name the layer gives control `c` when it is made, `without_text` its
// name while it shows no text; empty where Qt names it by its text and follows
// the text when it changes. Not so a group box: Qt names one inside another by
// the outer one's title.
QString BuiltName(const qp::fw::Control& c, const QString& without_text) {
  if (IsPictureButton(c)) return c.name.empty() ? PlainName(c.text) : without_text;
  if (c.text.empty()) return without_text;
  switch (c.kind) {
    case ControlKind::kGroupBox:
      return PlainName(c.text);
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
    case ControlKind::kStatic:
    case ControlKind::kPushButton:
      return {};
    default:
      return without_text;  // the text is content (an entry's), not a name
  }
}

class Builder {
 public:
  explicit Builder(Dialog::Impl& impl) : impl_(impl) {}

  // Lays out controls [begin, end) in `form`; push buttons go to `buttons` when given.
  // `title` is the frame's: the group box's, or the dialog's.
  void Frame(QWidget* parent, QFormLayout* form, int begin, int end, QHBoxLayout* buttons,
             std::string_view title) {
    QButtonGroup* radios = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* waiting_label = nullptr;  // opened the row for the next control
    std::string_view label_text{};    // waiting_label's template text
    bool row_of_pictures = false;     // `row` holds picture buttons
    int i = begin;
    while (i < end) {
      const qp::fw::Control& c = impl_.controls_template[std::size_t(i)];
      int next = i + 1;
      QWidget* w = OpsOf(c.kind).make(impl_, c, parent);
      if (c.kind == ControlKind::kGroupBox) {
        auto* inner = new QFormLayout(w);
        next = std::min(end, i + 1 + std::max(0, c.members));
        Frame(w, inner, i + 1, next, nullptr, c.text.empty() ? title : c.text);
      }
      if (c.kind == ControlKind::kRadio) {
        if (radios == nullptr) radios = new QButtonGroup(parent);
        radios->addButton(static_cast<QRadioButton*>(w));
      } else {
        radios = nullptr;
      }
      Register(i, c, w, waiting_label != nullptr ? label_text : std::string_view(), title);

      const bool picture = IsPictureButton(c);
      if (waiting_label != nullptr || ((c.style & kSameRow) && row != nullptr) ||
          (picture && row_of_pictures)) {
        row->addWidget(w);
        if (waiting_label != nullptr) waiting_label->setBuddy(w);
        waiting_label = nullptr;
      } else if (c.kind == ControlKind::kPushButton && !picture && buttons != nullptr) {
        buttons->addWidget(w);
        row = nullptr;
      } else if (c.kind == ControlKind::kStatic && (c.style & kLabel) && next < end) {
        row = new QHBoxLayout;
        form->addRow(w, row);
        waiting_label = static_cast<QLabel*>(w);
        label_text = c.text;
      } else {
        row = new QHBoxLayout;
        row->addWidget(w);
        form->addRow(row);
      }
      if (picture && row->count() == 1) row->setAlignment(Qt::AlignLeft);
      row_of_pictures = picture && row != nullptr;
      i = next;
    }
  }

 private:
  // Control `index` of the template is `w`; `label` is the text of the label
  // that names it, if any, `frame` the title of its frame.
  void Register(int index, const qp::fw::Control& c, QWidget* w, std::string_view label,
                std::string_view frame) {
    if (c.style & kDisabled) w->setEnabled(false);
    if (c.style & kHidden) w->setVisible(false);
    const QString without_text = NameWithoutText(c, label, frame);
    w->setAccessibleName(BuiltName(c, without_text));
    impl_.widgets[std::size_t(index)] = w;
    if (c.id == kNoId) return;
    impl_.controls.emplace(c.id, ControlState{c.kind, w, c.style, c.limit, without_text});
  }

  Dialog::Impl& impl_;
};

}  // namespace

void Dialog::Impl::Build(std::string_view title) {
  window->setWindowTitle(ToQ(title));
  window->setSizeGripEnabled(true);
  auto* outer = new QVBoxLayout(window);
  content = new QWidget(window);
  auto* form = new QFormLayout(content);
  form->setContentsMargins(0, 0, 0, 0);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  outer->addWidget(content, 1);
  outer->addLayout(buttons);
  widgets.assign(controls_template.size(), nullptr);
  Builder(*this).Frame(content, form, 0, int(controls_template.size()), buttons, title);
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
    const std::string at =
        where + ", control " + std::to_string(i) + " (id " + std::to_string(c.id) + ")";
    const bool button = c.kind == ControlKind::kPushButton;
    if (c.id != kNoId && !ids.insert(c.id).second) return Status::Invalid(at + ": duplicate id");
    if (c.kind == ControlKind::kGroupBox && (c.members < 0 || i + c.members >= count)) {
      return Status::Invalid(at + ": group box frames controls past the end");
    }
    if (c.limit < 0) return Status::Invalid(at + ": negative limit");
    if (!c.values.empty() && c.kind != ControlKind::kSpin) {
      return Status::Invalid(at + ": values on a control that is not a spin button");
    }
    if ((c.style & (kDefault | kCancel | kHelp)) && !button) {
      return Status::Invalid(at +
                             ": default, cancel or help style on a control that is not a button");
    }
    if (!c.columns.empty() && c.kind != ControlKind::kListBox) {
      return Status::Invalid(at + ": columns on a control that is not a list box");
    }
    if (c.bitmap != 0 && !button) {
      return Status::Invalid(at + ": a picture on a control that is not a button");
    }
    if ((c.style & kWordWrap) && c.kind != ControlKind::kMultiLine) {
      return Status::Invalid(at + ": word wrap on a control that is not a multi-line edit");
    }
    defaults += (c.style & kDefault) ? 1 : 0;
    cancels += (c.style & kCancel) ? 1 : 0;
  }
  if (defaults > 1) return Status::Invalid(where + ": more than one default button");
  if (cancels > 1) return Status::Invalid(where + ": more than one cancel button");
  return Status::Ok();
}

}  // namespace qp::fw
