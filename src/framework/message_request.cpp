#include "framework/message_request.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace qp::fw {
namespace detail {
namespace {

// The box a request is answered with when nobody is left to show it.
int Unanswered(const BoxRequest& request) {
  const int answer = HeadlessAnswer(request.style);
  const char* caption = request.kind == BoxKind::kError ? "Error!" : request.caption.c_str();
  if ((request.style & kMbButtonMask) == kMbOk) {
    std::fprintf(stderr, "QuillPost: %s: %s\n", caption, request.text.c_str());
  } else {
    std::fprintf(stderr, "QuillPost: %s: %s [answered %s]\n", caption, request.text.c_str(),
                 answer == kMbidCancel ? "Cancel" : "No");
  }
  std::fflush(stderr);
  return answer;
}

// On the GUI thread: the box itself.
int Show(QWidget* owner, const BoxRequest& request) {
  switch (request.kind) {
    case BoxKind::kNotice:
      Notice(owner, request.text, request.caption);
      return kMbidOk;
    case BoxKind::kQuestion:
      return Question(owner, request.text, request.caption) ? kMbidYes : kMbidNo;
    case BoxKind::kError:
      ErrorBox(request.text);
      return kMbidOk;
    case BoxKind::kDebug:
      DebugBox(request.text);
      return kMbidOk;
    case BoxKind::kMessage:
      break;
  }
  return fw::MessageBox(owner, request.text, request.caption, request.style);
}

// A thread waiting for its box to be answered. Finished once: by the GUI thread
// with the button pressed, or with the unanswered reply when the event carrying
// it is destroyed undelivered.
struct PendingAnswer {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;  // guarded by mu
  int answer = 0;     // guarded by mu

  void Finish(int a) {
    {
      std::lock_guard lock(mu);
      if (done) return;
      done = true;
      answer = a;
    }
    cv.notify_all();
  }
  int Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return done; });
    return answer;
  }
};

class BoxEvent : public QEvent {
 public:
  static QEvent::Type TypeId() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  BoxEvent(BoxRequest r, std::shared_ptr<PendingAnswer> a, RequestDesk* d)
      : QEvent(TypeId()), request(std::move(r)), answer(std::move(a)), desk(d) {}
  ~BoxEvent() override;

  BoxRequest request;
  std::shared_ptr<PendingAnswer> answer;  // null once handed to the GUI thread's box
  RequestDesk* desk;                      // outlives its queued events
};

}  // namespace

class DeskObject;

struct RequestDesk {
  std::mutex mu;
  DeskObject* object = nullptr;  // guarded by mu; null once the MessageRequests is gone
  int queued = 0;                // guarded by mu: boxes posted and not yet taken up
};

BoxEvent::~BoxEvent() {
  if (!answer) return;
  {
    std::lock_guard lock(desk->mu);
    --desk->queued;
  }
  answer->Finish(Unanswered(request));
}

// Lives on the GUI thread and shows the boxes posted to it.
class DeskObject : public QObject {
 public:
  DeskObject(RequestDesk* desk, QWidget* owner) : desk_(desk), owner_(owner) {}

  QWidget* owner() const { return owner_.data(); }  // GUI thread only

  bool event(QEvent* e) override {
    // A box event is built and posted under the desk's lock; taking it here before
    // the event is read at all (its type too) makes the hand-over visible to
    // ThreadSanitizer, which cannot see Qt's own queue locking.
    {
      std::unique_lock lock(desk_->mu);
      if (e->type() != BoxEvent::TypeId()) {
        lock.unlock();
        return QObject::event(e);
      }
      --desk_->queued;
    }
    auto* box = static_cast<BoxEvent*>(e);
    std::shared_ptr<PendingAnswer> answer = std::move(box->answer);
    answer->Finish(Show(owner_.data(), box->request));
    return true;
  }

 private:
  RequestDesk* desk_;  // outlives this object: the MessageRequests holds it
  QPointer<QWidget> owner_;
};

}  // namespace detail

using detail::BoxEvent;
using detail::PendingAnswer;

int MessageRequester::Ask(const BoxRequest& request) const {
  if (!desk_) return detail::Unanswered(request);
  std::unique_lock lock(desk_->mu);
  detail::DeskObject* object = desk_->object;
  if (object == nullptr) {
    lock.unlock();
    return detail::Unanswered(request);
  }
  if (object->thread() == QThread::currentThread()) {
    // Only this thread destroys the object, so it outlives the box.
    lock.unlock();
    return detail::Show(object->owner(), request);
  }
  auto answer = std::make_shared<PendingAnswer>();
  QCoreApplication::postEvent(object, new BoxEvent(request, answer, desk_.get()));
  ++desk_->queued;
  lock.unlock();
  return answer->Wait();
}

int MessageRequester::MessageBox(std::string_view text, std::string_view caption,
                                 unsigned style) const {
  return Ask(BoxRequest{BoxKind::kMessage, std::string(caption), std::string(text), style});
}

void MessageRequester::Notice(std::string_view text, std::string_view caption) const {
  Ask(BoxRequest{BoxKind::kNotice, std::string(caption), std::string(text), kMbOk | kMbWarning});
}

bool MessageRequester::Question(std::string_view text, std::string_view caption) const {
  return Ask(BoxRequest{BoxKind::kQuestion, std::string(caption), std::string(text),
                        kMbYesNo | kMbQuery}) == kMbidYes;
}

void MessageRequester::ErrorBox(std::string_view text) const {
  Ask(BoxRequest{BoxKind::kError, "Error!", std::string(text), kMbOk | kMbError});
}

MessageRequests::MessageRequests(QWidget* owner) : desk_(std::make_shared<detail::RequestDesk>()) {
  desk_->object = new detail::DeskObject(desk_.get(), owner);
}

int MessageRequests::queued() const {
  std::lock_guard lock(desk_->mu);
  return desk_->queued;
}

MessageRequests::~MessageRequests() {
  detail::DeskObject* object = nullptr;
  {
    std::lock_guard lock(desk_->mu);
    object = desk_->object;
    desk_->object = nullptr;
  }
  // Deleting the object destroys the boxes still queued for it, which answers the
  // threads waiting for them.
  delete object;
}

}  // namespace qp::fw
