// Waiting on the GUI thread without blocking it, and the wait pointer.
//
//   {
//     qp::fw::WaitPointer busy;               // the wait pointer while building a view
//     BuildView(...);
//   }
//   qp::fw::WaitUntil([&] { return !import_busy.load(); });  // messages keep flowing
//
// `WaitUntil` runs a local event loop, so posted messages and user input are handled
// while it waits. Never call it to wait for a worker from inside a message handler:
// under Qt's GLib event loop, a nested loop does not deliver what was already queued
// behind the message being handled until something new is posted, so a worker's
// `Send` queued there is never answered and both threads wait for ever. The main
// window therefore never waits for its workers: it lets a close wait as pending state
// and goes on when the last worker's end arrives (app/main_window.h).
#pragma once

#include <chrono>
#include <functional>

namespace qp::fw {

// Shows the wait pointer over all windows of the program for its lifetime. Nests.
class WaitPointer {
 public:
  WaitPointer();
  ~WaitPointer();
  WaitPointer(const WaitPointer&) = delete;
  WaitPointer& operator=(const WaitPointer&) = delete;

  // True while at least one WaitPointer exists.
  static bool Active();
};

// Handles events on the GUI thread until `done()` is true, checking it after every
// event and at least every `poll`. Returns at once when it is already true.
void WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds poll = std::chrono::milliseconds(10));

}  // namespace qp::fw
