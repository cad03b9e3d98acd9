/*
 * Wraps a Qt main window as a frame whose behaviour is supplied by a window procedure.
 * Construction builds the widget, then the menu, then lets the procedure create its contents, and
 * only then shows the window. Menu choices are posted as command messages and come back through
 * Dispatch, which hands them to the procedure. Close requests travel from Qt's close event through
 * a callback that consults the procedure and records the closed state.
 */
#include "framework/frame_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "framework/dialog.h"
#include "framework/dialog_template.h"
#include "framework/help.h"

namespace qp::fw {
namespace {

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

class MainWidget : public QMainWindow {
 public:
  using CloseHandler = std::function<bool()>;
  MainWidget(CloseHandler on_close, int help_id)
      : on_close_(std::move(on_close)), help_id_(help_id) {}

 protected:
  // The handler's answer decides the event: accepting lets Qt hide the window, ignoring it leaves
  // the window open.
  void closeEvent(QCloseEvent* e) override {
    if (on_close_()) {
      e->accept();
    } else {
      e->ignore();
    }
  }
  // F1 that no control of the window took: the window's help.
  void keyPressEvent(QKeyEvent* e) override {
    // Only a plain F1 is taken; with a modifier such as Shift the key goes on to the base class.
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
      ShowHelp(help_id_, kNoId);
      return;
    }
    QMainWindow::keyPressEvent(e);
  }

 private:
  CloseHandler on_close_;
  int help_id_;
};

}  // namespace

struct FrameWindow::Impl {
  WindowProc* proc = nullptr;
  std::unique_ptr<Menu> menu;
  std::unique_ptr<MainWidget> widget;
  bool closed = false;
  QLabel* status = nullptr;  // from the first SetStatusText on
};

// The procedure is kept by address, so it must outlive the frame.
FrameWindow::FrameWindow(std::string_view title, WindowProc& proc, const MenuTemplate* menu)
    : impl_(std::make_unique<Impl>()) {
  impl_->proc = &proc;
  impl_->widget = std::make_unique<MainWidget>(
      [this] {
        // Once closed, later close events are accepted without asking the procedure again, so
        // Closed runs at most once. The flag is set before Closed is called, so a Close made from
        // inside it also takes this path.
        if (impl_->closed) return true;
        if (!impl_->proc->CloseRequested(*this)) return false;
        impl_->closed = true;
        impl_->proc->Closed(*this);
        return true;
      },
      menu != nullptr ? menu->id : 0);
  impl_->widget->setWindowTitle(ToQ(title));
  impl_->widget->setCentralWidget(new QWidget);
  if (menu != nullptr) {
    // The menu callback captures this reference by value and posts through it, rather than holding
    // the frame itself.
    WindowRef self = ref();
    // Menu choices go through the queue like every other command, so that a choice
    // is handled after the messages that came before it.
    impl_->menu =
        std::make_unique<Menu>(*menu, [self](int id) { self.Post(qp::fw::Message::Command(id)); });
    impl_->widget->setMenuBar(impl_->menu->CreateMenuBar(impl_->widget.get()));
  }
  // Runs after the widget and menu exist, so the procedure can already call SetClient, SetTitle or
  // menu(), and before show, so the window first appears with its contents.
  proc.Create(*this);
  impl_->widget->show();
  impl_->widget->activateWindow();
  impl_->widget->setFocus();
}

FrameWindow::~FrameWindow() {
  // Done first, while the widget and menu still exist.
  CloseMailbox();
  // The menu bar holds the menu's actions: take it down before the menu.
  impl_->widget.reset();
  impl_->menu.reset();
}

void FrameWindow::Position(int x, int y, int width, int height) {
  Placement p{x, y, width, height};
  // Without a screen there is nothing to fit to, and the requested placement is used unchanged.
  if (const QScreen* screen = impl_->widget->screen()) {
    const QRect room = screen->availableGeometry();
    p = FitToRoom(p, Placement{room.x(), room.y(), room.width(), room.height()});
  }
  impl_->widget->setGeometry(p.x, p.y, p.width, p.height);
  impl_->widget->show();
  impl_->widget->activateWindow();
}

void FrameWindow::SetTitle(std::string_view title) { impl_->widget->setWindowTitle(ToQ(title)); }

void FrameWindow::Close() { impl_->widget->close(); }

bool FrameWindow::closed() const { return impl_->closed; }

Menu* FrameWindow::menu() { return impl_->menu.get(); }

QWidget* FrameWindow::widget() { return impl_->widget.get(); }

void FrameWindow::SetClient(QWidget* client) {
  // Replaces the previous central widget, at first the empty one set in the constructor;
  // QMainWindow disposes of the one it replaces.
  impl_->widget->setCentralWidget(client);
  // The focus the frame is given goes to its client (and on to the
  // client's own choice).
  impl_->widget->setFocusProxy(client);
}

void FrameWindow::SetStatusText(std::string_view text) {
  // The label is made once and then reused. Calling statusBar() is what creates the bar, so a
  // frame that never sets a status text has none. The stretch of 1 gives the label the spare
  // width.
  if (impl_->status == nullptr) {
    impl_->status = new QLabel;
    impl_->status->setAccessibleName(QStringLiteral("Status"));
    impl_->widget->statusBar()->addWidget(impl_->status, 1);
  }
  impl_->status->setText(ToQ(text));
}

std::string FrameWindow::StatusText() const {
  if (impl_->status == nullptr) return {};
  const QByteArray bytes = impl_->status->text().toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The two kinds answer differently: a command's answer is whatever the procedure leaves in the
// payload, a numbered message's answer is the procedure's return value.
std::any FrameWindow::Dispatch(qp::fw::Message& m) {
  if (m.kind == qp::fw::Message::Kind::kCommand) {
    impl_->proc->Command(*this, m.id, m.payload);
    return std::move(m.payload);  // the procedure may leave its answer there
  }
  return impl_->proc->Message(*this, m.id, m.payload);
}

int RunMessageLoop() { return QApplication::exec(); }

void Quit(int exit_code) { QApplication::exit(exit_code); }

}  // namespace qp::fw
