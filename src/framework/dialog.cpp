#include <QAbstractButton>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <cstdio>

#include "framework/dialog.h"
#include "framework/dialog_internal.h"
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

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only at the first receiver, the focus widget: a key its control ignores travels
  // on to the parents and must not reach the procedure twice.
  QWidget* first = focusWidget() != nullptr ? focusWidget() : this;
  if (impl_ != nullptr && event->type() == QEvent::KeyPress && watched == first &&
      impl_->initialised && !impl_->dismissed) {
    if (auto key = KeyFromQt(*static_cast<QKeyEvent*>(event))) {
      Dialog::Impl::InProc busy(*impl_);
      if (impl_->proc->Key(*impl_->self, *key)) return true;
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

Dialog::Dialog(const DialogTemplate& dialog_template, DialogProc& proc, QWidget* owner,
               bool modal)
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
  const ControlState* c = impl_->Find(id);
  if (c == nullptr || impl_->dismissed || !c->widget->isEnabled() || c->widget->isHidden()) {
    return false;
  }
  auto* button = qobject_cast<QAbstractButton*>(c->widget);
  if (button == nullptr) return false;
  button->click();
  return true;
}

bool Dialog::Activate(int id, int index) {
  const ControlState* c = impl_->Find(id);
  if (c == nullptr || impl_->dismissed || !c->widget->isEnabled()) return false;
  auto* list = qobject_cast<QListWidget*>(c->widget);
  if (list == nullptr || index < 0 || index >= list->count()) return false;
  list->setCurrentRow(index);
  emit list->itemActivated(list->item(index));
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
  const ControlState* c = impl_->Find(id);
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
  if (!dialog->dismissed()) dialog->impl_->window->show();
  return dialog;
}

}  // namespace qp::fw
