#include "framework/dialog.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <cstdio>

#include "framework/dialog_internal.h"
#include "framework/help.h"
#include "framework/interaction.h"

namespace qp::fw {

DialogWindow::~DialogWindow() {
  if (impl_ != nullptr) impl_->OnWindowGone();
}

void DialogWindow::reject() {
  if (impl_ == nullptr) return;
  std::any none;
  impl_->OnCommand(impl_->cancel_id, none);
}

bool DialogWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && impl_ != nullptr) impl_->OnActivated();
  return QDialog::event(event);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only at the first receiver, the focus widget: a key its control ignores travels
  // on to the parents and must not reach the procedure twice.
  QWidget* first = focusWidget() != nullptr ? focusWidget() : this;
  if (impl_ != nullptr && event->type() == QEvent::KeyPress && watched == first &&
      impl_->initialised && !impl_->dismissed) {
    if (auto key = KeyFromQt(*static_cast<QKeyEvent*>(event))) {
      {
        Dialog::Impl::InProc busy(*impl_);
        if (impl_->proc->Key(*impl_->self, *key)) return true;
      }
      const bool plain = !key->ctrl && !key->alt && !key->shift;
      if (key->key == kKeyF1 && plain) {
        impl_->ShowHelp(impl_->self->FocusId());
        return true;
      }
      // A push button with the focus takes Enter itself, not the default button.
      auto* button = qobject_cast<QPushButton*>(watched);
      if (key->key == kKeyEnter && plain && button != nullptr) {
        button->click();
        return true;
      }
    }
  }
  if (impl_ != nullptr && event->type() == QEvent::ContextMenu && impl_->initialised &&
      !impl_->dismissed) {
    // A request the control ignores travels on to its parents, as a copy of the event
    // at the same screen position: ask the procedure only once.
    auto* w = qobject_cast<QWidget*>(watched);
    const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
    const bool passing_up = at == last_context_pos_ && last_context_widget_ != nullptr &&
                            w != nullptr && w->isAncestorOf(last_context_widget_);
    last_context_pos_ = at;
    last_context_widget_ = w;
    Dialog::Impl::InProc busy(*impl_);
    if (!passing_up && impl_->proc->ContextMenu(*impl_->self, impl_->IdOf(w))) return true;
  }
  return QDialog::eventFilter(watched, event);
}

int Dialog::Impl::IdOf(const QWidget* w) const {
  for (; w != nullptr && w != window.data(); w = w->parentWidget()) {
    for (const auto& [id, c] : controls) {
      if (c.widget == w) return id;
    }
  }
  return kNoId;
}

const ControlState* Dialog::Impl::Find(int id) const {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

ControlState* Dialog::Impl::Find(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

const ControlState* Dialog::Impl::Lookup(int id, const char* operation) const {
  const ControlState* c = Find(id);
  // A dialog whose window is gone has no controls left; that is no fault.
  if (c != nullptr || !window) return c;
  if (Interaction* i = CurrentInteraction()) {
    i->UnknownControl(*self, id, operation);
  } else {
    std::fprintf(stderr, "QuillPost: %s: dialog %d has no control %d\n", operation, template_id,
                 id);
  }
  return nullptr;
}

ControlState* Dialog::Impl::Lookup(int id, const char* operation) {
  return const_cast<ControlState*>(std::as_const(*this).Lookup(id, operation));
}

void Dialog::Impl::OnActivated() {
  if (activation_pending || !initialised || dismissed) return;
  activation_pending = true;
  // After the activation is done: the window system gives the focus back to the
  // control that had it, which would undo a focus set during the activation.
  QMetaObject::invokeMethod(
      window.data(),
      [this] {
        activation_pending = false;
        if (dismissed) return;
        InProc busy(*this);
        proc->Activated(*self);
      },
      Qt::QueuedConnection);
}

void Dialog::Impl::ShowHelp(int id) { qp::fw::ShowHelp(template_id, id); }

namespace {

// The scroll area around a dialog's controls that would not fit on the screen:
// it asks for the room the controls ask for (QScrollArea would cap that at a
// few dozen characters), with a scroll bar beside them.
class ContentArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    if (widget() == nullptr) return QScrollArea::sizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return widget()->sizeHint() + QSize(bar + 2 * frameWidth(), 2 * frameWidth());
  }
};

}  // namespace

Placement FitToRoom(Placement wanted, Placement room, Extent frame) {
  Placement p = wanted;
  p.width = std::max(1, std::min(wanted.width, room.width - frame.width));
  p.height = std::max(1, std::min(wanted.height, room.height - frame.height));
  const int right = room.x + room.width - frame.width;
  const int bottom = room.y + room.height - frame.height;
  p.x = std::max(room.x, std::min(wanted.x, right - p.width));
  p.y = std::max(room.y, std::min(wanted.y, bottom - p.height));
  return p;
}

void Dialog::Impl::PrepareToShow() {
  DialogWindow* w = window.data();
  if (w == nullptr) return;
  QScreen* screen = w->screen();
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  // The frame the window manager adds is not known before the window is shown.
  const QSize most = room.size() - QSize(kFrameAllowance.width, kFrameAllowance.height);
  if (!w->isVisible()) {
    const QSize smallest = w->minimumSizeHint();
    if (content != nullptr &&
        (smallest.width() > most.width() || smallest.height() > most.height())) {
      // Even at their smallest the controls would run off the screen: they
      // scroll, and the button row stays in view below them.
      auto* area = new ContentArea(w);
      area->setFrameShape(QFrame::NoFrame);
      area->setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control
      area->setWidgetResizable(true);
      delete w->layout()->replaceWidget(content, area);
      area->setWidget(content);
      w->layout()->activate();
    }
    // Wide enough for the title as well, with room for the frame's buttons: a
    // small dialog such as Progress would otherwise show only "P... s".
    const int title = w->fontMetrics().horizontalAdvance(w->windowTitle()) + 120;
    const QSize want = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(QSize(title, 0));
    w->resize(want.boundedTo(most));
  }
  if (center_on_show) {
    center_on_show = false;
    Extent whole;
    if (screen != nullptr) whole = Extent{screen->size().width(), screen->size().height()};
    const QSize size = w->isVisible() ? w->frameGeometry().size() : w->size();
    const Origin o = CenteredOrigin(whole, Extent{size.width(), size.height()});
    w->move(o.x, o.y);
  }
}

void Dialog::Impl::Notify(int id, qp::fw::Notify what) {
  if (!initialised || dismissed) return;
  InProc busy(*this);
  proc->Control(*self, id, what);
}

void Dialog::Impl::OnCommand(int id, std::any& payload) {
  if (dismissed) return;
  InProc busy(*this);
  if (proc->Command(*self, id, payload) || dismissed) return;
  const ControlState* c = Find(id);
  const bool is_button = c != nullptr && c->kind == ControlKind::kPushButton;
  if (is_button || id == kIdOk || id == kIdCancel) self->Dismiss(id);
}

void Dialog::Impl::OnWindowGone() {
  // The owner window took this one down with it: a modeless dialog ends here too.
  if (modal) return;
  dismissed = true;
  controls.clear();
  self->CloseMailbox();
  ScheduleDeletion();
}

namespace {
// Deletes a dismissed modeless dialog from the event loop, once none of its
// procedure's calls is still running (one may have opened a box with its own loop).
void DeleteWhenIdle(Dialog* d, const int& in_proc) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [d, &in_proc] {
        if (in_proc > 0) {
          DeleteWhenIdle(d, in_proc);
        } else {
          delete d;
        }
      },
      Qt::QueuedConnection);
}
}  // namespace

void Dialog::Impl::ScheduleDeletion() {
  if (deletion_scheduled) return;
  deletion_scheduled = true;
  DeleteWhenIdle(self, in_proc);
}

Dialog::Dialog(const DialogTemplate& dialog_template, DialogProc& proc, QWidget* owner, bool modal)
    : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->template_id = dialog_template.id;
  impl_->controls_template = dialog_template.controls;
  impl_->proc = &proc;
  impl_->modal = modal;
  impl_->window = new DialogWindow(impl_.get(), owner);
  impl_->window->setModal(modal);
  impl_->Build(dialog_template.title);
}

Dialog::~Dialog() {
  CloseMailbox();
  if (DialogWindow* w = impl_->window.data()) {
    w->impl_ = nullptr;
    delete w;
  }
}

int Dialog::template_id() const { return impl_->template_id; }
bool Dialog::modal() const { return impl_->modal; }
bool Dialog::dismissed() const { return impl_->dismissed; }
int Dialog::result() const { return impl_->result; }
QWidget* Dialog::widget() { return impl_->window.data(); }

void Dialog::Dismiss(int result) {
  if (impl_->dismissed) return;
  impl_->dismissed = true;
  impl_->result = result;
  impl_->proc->Destroy(*this);
  CloseMailbox();
  DialogWindow* w = impl_->window.data();
  if (impl_->modal) {
    if (w != nullptr) w->done(result);
  } else {
    if (w != nullptr) w->hide();
    impl_->ScheduleDeletion();
  }
}

bool Dialog::Click(int id) {
  const ControlState* c = impl_->Lookup(id, "Dialog::Click");
  if (c == nullptr || impl_->dismissed || !c->widget->isEnabled() || c->widget->isHidden()) {
    return false;
  }
  auto* button = qobject_cast<QAbstractButton*>(c->widget);
  if (button == nullptr) return false;
  button->click();
  return true;
}

bool Dialog::Activate(int id, int index) {
  const ControlState* c = impl_->Lookup(id, "Dialog::Activate");
  if (c == nullptr || impl_->dismissed || !c->widget->isEnabled()) return false;
  if (c->kind != ControlKind::kListBox) return false;
  if (auto* table = dynamic_cast<ColumnList*>(c->widget)) {
    if (index < 0 || index >= table->count()) return false;
    table->ActivateRow(index);
    return true;
  }
  auto* list = static_cast<ListBox*>(c->widget);
  if (index < 0 || index >= list->count()) return false;
  list->ActivateRow(index);
  return true;
}

void Dialog::PressKey(const KeyPress& key) {
  QWidget* w = impl_->window.data();
  if (w == nullptr || impl_->dismissed) return;
  QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
  auto event = KeyToQt(key);
  QCoreApplication::sendEvent(target, event.get());
}

void Dialog::RequestContextMenu(int id) {
  const ControlState* c = id == kNoId ? nullptr : impl_->Lookup(id, "Dialog::RequestContextMenu");
  QWidget* target = c != nullptr ? c->widget : impl_->window.data();
  if (target == nullptr || impl_->dismissed) return;
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          target->mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(target, &event);
}

std::any Dialog::Dispatch(qp::fw::Message& m) {
  if (m.kind == qp::fw::Message::Kind::kCommand) {
    impl_->OnCommand(m.id, m.payload);
    return {};
  }
  Impl::InProc busy(*impl_);
  return impl_->proc->Message(*this, m.id, m.payload);
}

int RunDialog(const DialogTemplate& dialog_template, DialogProc& proc, QWidget* owner) {
  Dialog dialog(dialog_template, proc, owner, /*modal=*/true);
  proc.Init(dialog);
  dialog.impl_->initialised = true;
  if (dialog.dismissed()) return dialog.result();
  dialog.impl_->PrepareToShow();
  if (Interaction* i = CurrentInteraction()) {
    i->ModalDialogStarted(dialog);
  } else if (IsHeadless()) {
    std::fprintf(stderr, "QuillPost: dialog %d \"%.*s\" cancelled (no display)\n",
                 dialog_template.id, int(dialog_template.title.size()),
                 dialog_template.title.data());
    dialog.Dismiss(kIdCancel);
  }
  if (!dialog.dismissed()) dialog.impl_->window->exec();
  // A window closed by other means than Dismiss (it cannot be, but be sure) cancels.
  if (!dialog.dismissed()) dialog.Dismiss(kIdCancel);
  return dialog.result();
}

Dialog* OpenDialog(const DialogTemplate& dialog_template, std::unique_ptr<DialogProc> proc,
                   QWidget* owner) {
  DialogProc& p = *proc;
  auto* dialog = new Dialog(dialog_template, p, owner, /*modal=*/false);
  dialog->impl_->owned_proc = std::move(proc);
  p.Init(*dialog);
  dialog->impl_->initialised = true;
  if (dialog->dismissed()) return dialog;
  dialog->impl_->PrepareToShow();
  dialog->impl_->window->show();
  if (Interaction* i = CurrentInteraction()) i->ModelessDialogOpened(*dialog);
  return dialog;
}

}  // namespace qp::fw
