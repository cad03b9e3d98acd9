// Numbered messages and commands, and the thread-safe address of a window.
//
// Every window and dialog of the program receives two kinds of traffic: numbered
// messages and commands (a command is what a menu item, a push button or a worker's
// report carries). Both come with a payload. A `WindowRef` addresses a receiver from
// any thread and stays safe to use after the receiver is gone.
//
//   qp::fw::WindowRef main = main_window.ref();
//   std::thread worker([main] {
//     main.Post(qp::fw::Message::Command(5003));                 // asynchronous
//     auto r = main.Send(qp::fw::Message::Command(5015, text));  // waits for the handler
//   });
//
// Threads. Receivers live on the GUI thread. `Post` queues the message behind
// everything already posted to the GUI thread and returns. `Send` from the GUI thread
// calls the handler at once; `Send` from another thread queues the message like
// `Post` (so it arrives after the worker's earlier posts) and blocks the worker until
// the handler has returned.
//
// The rule that keeps this free of deadlocks: the GUI thread never waits for a
// worker. Work that must follow a worker's end is started by the message the worker
// posts as its last act (the main window's pending close works that way); a nested
// `WaitUntil` inside a handler is no substitute (wait.h says why). A `Send` whose
// receiver is destroyed before handling it returns `std::nullopt`.
#pragma once

#include <any>
#include <memory>
#include <optional>

class QObject;

namespace qp::fw {

// Ids of the two standard buttons. Shared with every dialog template; never renumber.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

struct Message {
  enum class Kind { kMessage, kCommand };

  Kind kind = Kind::kMessage;
  int id = 0;
  std::any payload;

  static Message Command(int id, std::any payload = {}) {
    return Message{Kind::kCommand, id, std::move(payload)};
  }
  static Message Numbered(int id, std::any payload = {}) {
    return Message{Kind::kMessage, id, std::move(payload)};
  }
};

namespace detail {
struct Mailbox;
}

// The address of a receiver. Cheap to copy; usable from any thread.
class WindowRef {
 public:
  WindowRef() = default;

  // Queues the message. False when the receiver is gone (the message is dropped).
  bool Post(Message m) const;
  // Delivers the message and returns the handler's result; see the header comment.
  std::optional<std::any> Send(Message m) const;
  // True while the receiver exists.
  bool alive() const;

 private:
  friend class MessageReceiver;
  explicit WindowRef(std::shared_ptr<detail::Mailbox> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::Mailbox> box_;
};

// Base of frame windows and dialogs: owns the mailbox that `WindowRef`s point to.
// Create and destroy on the GUI thread.
class MessageReceiver {
 public:
  MessageReceiver();
  virtual ~MessageReceiver();
  MessageReceiver(const MessageReceiver&) = delete;
  MessageReceiver& operator=(const MessageReceiver&) = delete;

  WindowRef ref() const { return WindowRef(box_); }

 protected:
  // Handles one message on the GUI thread; the result goes back to `Send`.
  virtual std::any Dispatch(Message& m) = 0;
  // Stops delivery: later posts are dropped, pending sends return nullopt.
  // Derived classes call it first in their destructor; calling it twice is harmless.
  void CloseMailbox();

 private:
  friend struct detail::Mailbox;
  std::shared_ptr<detail::Mailbox> box_;
};

}  // namespace qp::fw
