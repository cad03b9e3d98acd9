// Message boxes asked for from any thread.
//
// Boxes live on the GUI thread. A worker that has to tell the user something, or
// ask, hands its box to the GUI thread through a MessageRequester and waits for
// the answer.
//
//   qp::fw::MessageRequests requests(main_window.widget());  // GUI thread
//   qp::fw::MessageRequester ask = requests.requester();     // copy it anywhere
//   std::thread worker([ask] {
//     ask.Error("The archiver ended with code 2.");           // waits until dismissed
//     if (ask.Question("Export them now?", "Exit Quillpost")) ...
//   });
//
// Threads. On the GUI thread a request shows its box at once, as message_box.h
// does. From any other thread it is queued behind everything already posted to
// the GUI thread, and the asking thread waits until the box has been answered.
// A box is answered as every box of message_box.h is: by the scripted user of a
// test, at once on a headless platform (a notice written to standard error, a
// question answered No), else by the user.
//
// Lifetime. Create and destroy a MessageRequests on the GUI thread, not from
// inside one of the boxes it shows. Once it is gone, a request (also one queued
// and not yet shown) is answered as a headless box is and its text written to
// standard error, so that no waiting thread is left hanging and nothing the
// user was to be told is lost. A default-constructed MessageRequester behaves
// the same way.
//
// The rule that keeps this free of deadlocks: the GUI thread never waits for a
// thread that may be waiting here, and a thread never asks while it holds a
// lock or a turn that the GUI thread may wait for.
#pragma once

#include <memory>
#include <string_view>

#include "framework/message_box.h"

class QWidget;

namespace qp::fw {

namespace detail {
struct RequestDesk;
}

// The address through which any thread asks for boxes. Cheap to copy.
class MessageRequester {
 public:
  MessageRequester() = default;

  // A box with the buttons and icon of `style`; the id of the button pressed.
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) const;
  // OK and the warning icon.
  void Notice(std::string_view text, std::string_view caption) const;
  // Yes and No and the question icon; true for Yes.
  bool Question(std::string_view text, std::string_view caption) const;
  // The error alarm, then OK and the error icon under the caption "Error!".
  void ErrorBox(std::string_view text) const;

  // Any request: the id of the button pressed.
  int Ask(const BoxRequest& request) const;

 private:
  friend class MessageRequests;
  explicit MessageRequester(std::shared_ptr<detail::RequestDesk> desk) : desk_(std::move(desk)) {}
  std::shared_ptr<detail::RequestDesk> desk_;
};

// The GUI thread's end: shows the requested boxes, owned by `owner` (none: the
// desktop), while it exists.
class MessageRequests {
 public:
  explicit MessageRequests(QWidget* owner = nullptr);
  ~MessageRequests();
  MessageRequests(const MessageRequests&) = delete;
  MessageRequests& operator=(const MessageRequests&) = delete;

  MessageRequester requester() const { return MessageRequester(desk_); }

  // Requests of other threads queued and not yet shown. Any thread.
  int queued() const;

 private:
  std::shared_ptr<detail::RequestDesk> desk_;
};

}  // namespace qp::fw
