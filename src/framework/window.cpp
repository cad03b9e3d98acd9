#include "framework/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace qp::fw {
namespace detail {

// A worker's Send waiting for its answer. The GUI thread finishes it once: with the
// handler's result, or with nullopt when the event is destroyed undelivered.
struct SyncCall {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;               // guarded by mu
  std::optional<std::any> result;  // guarded by mu

  void Finish(std::optional<std::any> r) {
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      result = std::move(r);
    }
    cv.notify_all();
  }
  std::optional<std::any> Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return done; });
    return std::move(result);
  }
};

class MessageEvent : public QEvent {
 public:
  static QEvent::Type TypeId() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  MessageEvent(Message m, std::shared_ptr<SyncCall> call)
      : QEvent(TypeId()), message(std::move(m)), call(std::move(call)) {}
  // An event dropped with its receiver still answers the worker waiting for it.
  ~MessageEvent() override {
    if (call) call->Finish(std::nullopt);
  }

  Message message;
  std::shared_ptr<SyncCall> call;
};

// The QObject that Qt delivers posted messages to; it lives on the GUI thread.
class Inbox : public QObject {
 public:
  Inbox(MessageReceiver* owner, Mailbox* box) : owner_(owner), box_(box) {}
  bool event(QEvent* e) override;
  MessageReceiver* owner_;
  Mailbox* box_;  // outlives the inbox: the receiver holds it
};

struct Mailbox {
  std::mutex mu;
  Inbox* inbox = nullptr;  // guarded by mu; null once the receiver is closed

  static std::any Deliver(MessageReceiver* owner, Message& m) { return owner->Dispatch(m); }
};

bool Inbox::event(QEvent* e) {
  // Our events are built under the mailbox lock; taking it here too, before the
  // event is read at all, makes the hand-over visible to ThreadSanitizer, which
  // cannot see Qt's own queue locking.
  { std::lock_guard lock(box_->mu); }
  if (e->type() != MessageEvent::TypeId()) return QObject::event(e);
  auto* me = static_cast<MessageEvent*>(e);
  std::any result = Mailbox::Deliver(owner_, me->message);
  if (me->call) {
    me->call->Finish(std::move(result));
    me->call.reset();
  }
  return true;
}

}  // namespace detail

using detail::Mailbox;
using detail::MessageEvent;
using detail::SyncCall;

bool WindowRef::Post(Message m) const {
  if (!box_) return false;
  std::lock_guard lock(box_->mu);
  if (box_->inbox == nullptr) return false;
  QCoreApplication::postEvent(box_->inbox, new MessageEvent(std::move(m), nullptr));
  return true;
}

std::optional<std::any> WindowRef::Send(Message m) const {
  if (!box_) return std::nullopt;
  std::unique_lock lock(box_->mu);
  detail::Inbox* inbox = box_->inbox;
  if (inbox == nullptr) return std::nullopt;
  if (inbox->thread() == QThread::currentThread()) {
    // On the receiver's own thread: a direct call. Only this thread destroys the
    // receiver, so it outlives the call; the lock is not held while the handler runs,
    // since handlers post and send in turn.
    MessageReceiver* owner = inbox->owner_;
    lock.unlock();
    return Mailbox::Deliver(owner, m);
  }
  auto call = std::make_shared<SyncCall>();
  QCoreApplication::postEvent(inbox, new MessageEvent(std::move(m), call));
  lock.unlock();
  return call->Wait();
}

bool WindowRef::alive() const {
  if (!box_) return false;
  std::lock_guard lock(box_->mu);
  return box_->inbox != nullptr;
}

MessageReceiver::MessageReceiver() : box_(std::make_shared<Mailbox>()) {
  box_->inbox = new detail::Inbox(this, box_.get());
}

MessageReceiver::~MessageReceiver() { CloseMailbox(); }

void MessageReceiver::CloseMailbox() {
  detail::Inbox* inbox = nullptr;
  {
    std::lock_guard lock(box_->mu);
    inbox = box_->inbox;
    box_->inbox = nullptr;
  }
  // Deleting the inbox destroys its undelivered events, which answers waiting sends.
  delete inbox;
}

}  // namespace qp::fw
