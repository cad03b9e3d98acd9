// The main window's tests: a data directory, a session and the window on it,
// driven by the scripted user; and a latch a worker's work waits on until the
// test lets it go. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "app/main_window.h"
#include "framework/scripted_user.h"
#include "framework/wait.h"
#include "resources/main_menu.h"
#include "testing/test_support.h"

namespace qp::testing {

inline constexpr auto kPatience = std::chrono::seconds(20);

// Waits (handling messages) until `done`; false after kPatience, which only a
// hang takes.
inline bool Await(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  fw::WaitUntil([&] { return done() || std::chrono::steady_clock::now() > until; });
  return done();
}

inline void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Work that stops at Wait() until the test calls Release().
class Hold {
 public:
  void Wait() {
    std::unique_lock lock(mu_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  bool arrived() {
    std::lock_guard lock(mu_);
    return arrived_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool arrived_ = false;   // guarded by mu_
  bool released_ = false;  // guarded by mu_
};

// The visible top-level windows with this title.
inline std::vector<QWidget*> ShownWindows(const char* title) {
  std::vector<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QString::fromLatin1(title)) shown.push_back(w);
  return shown;
}

// Notes every top-level window shown while it exists, by title.
class WindowsShown : public QObject {
 public:
  WindowsShown() { QCoreApplication::instance()->installEventFilter(this); }
  ~WindowsShown() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<std::string> titles;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (e->type() == QEvent::Show && w != nullptr && w->isWindow())
      titles.push_back(w->windowTitle().toStdString());
    return false;
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::testing::TestApplication(); }
  void TearDown() override {
    for (Hold& h : holds_) h.Release();
    // Without the scripted user a headless close answers its export
    // question No by itself.
    user_.reset();
    if (window_ && !window_->closed()) {
      window_->Close();
      Await([&] { return window_->closed(); });
    }
    window_.reset();
    proc_.reset();
    session_.reset();
    // Windows of this test are deleted from the event loop: finish that
    // before the next test opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pump();
  }

  // Registers QWK boards BBS1..BBS<bbs_count> (archiver ZIP) and stores the
  // given messages.
  void Seed(int bbs_count, const std::vector<MessageEntry>& messages) {
    MessageBase base(dir_.path());
    base.Create();
    Registry registry;
    for (int i = 1; i <= bbs_count; ++i) {
      BbsEntry b;
      b.BbsNumber = i;
      b.Kind = "QWK";
      b.BbsId = "BBS" + std::to_string(i);
      b.Archiver = "ZIP";
      b.conferences.Add(1, "General", false, false, 4);
      b.conferences.Add(3, "Chat", false, false, 4);
      registry.Write([&](BbsTable& boards) { boards.Insert(b); });
    }
    EXPECT_TRUE(registry.Save(dir_.path()).ok());
    MessageList list;
    for (const MessageEntry& m : messages)
      base.StoreMessage(list, m, {"Body of " + m.Subject.Str()});
  }

  static MessageEntry Message(int bbs, int conference, int number, std::string subject) {
    MessageEntry m = MakeEntry(number, conference, bbs);
    m.Subject = subject;
    m.FromName = "SENDER";
    m.ToName = "ALL";
    return m;
  }

  void Open(std::vector<std::string> arguments = {"-x"}) {
    if (!user_) user_ = std::make_unique<fw::testing::ScriptedUser>();
    // The shipped archiver table, so that no notice about it comes first.
    std::filesystem::copy_file(std::filesystem::path(QP_SOURCE_DIR) / "resources" / "ARCHIVER.QP",
                               dir_ / "ARCHIVER.QP",
                               std::filesystem::copy_options::overwrite_existing);
    session_ = std::make_unique<Session>(dir_.path());
    (void)session_->LoadSettings();
    MainWindow::Options options;
    options.arguments = std::move(arguments);
    // No message loop runs in a test: ending it would end every later
    // modal dialog's loop at once.
    options.on_closed = [this] {
      if (on_closed_) on_closed_();
    };
    proc_ = std::make_unique<MainWindow>(*session_, std::move(options));
    window_ = std::make_unique<fw::FrameWindow>("QuillPost", *proc_, &resources::kMainMenu);
    Pump();
  }

  // The menu item's command, handled before this returns.
  void Choose(int id) {
    ASSERT_TRUE(window_->menu()->IsEnabled(id)) << id;
    window_->ref().Send(fw::Message::Command(id));
    Pump();
  }

  Hold& NewHold() { return holds_.emplace_back(); }

  // A worker that holds the import gate, as a running import does, until
  // the test lets it go.
  Hold& RunningImport() {
    Hold& hold = NewHold();
    proc_->StartWorker([this, &hold](Notifier&) {
      ImportGate::Pass pass = session_->import_gate.Enter();
      hold.Wait();
    });
    EXPECT_TRUE(Await([&] { return hold.arrived(); }));
    return hold;
  }

  TempDir dir_;
  std::deque<Hold> holds_;
  std::function<void()> on_closed_;
  std::unique_ptr<fw::testing::ScriptedUser> user_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<MainWindow> proc_;
  std::unique_ptr<fw::FrameWindow> window_;
};

}  // namespace qp::testing
