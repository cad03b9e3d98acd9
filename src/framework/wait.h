// Waiting on the GUI thread without blocking it, and the wait pointer.
//
//   {
//     qp::fw::WaitPointer busy;               // the wait pointer while building a view
//     BuildView(...);
//   }
//   qp::fw::WaitUntil([&] { return !import_busy.load(); });  // messages keep flowing
//
// `WaitUntil` is how the GUI thread waits for a worker: it runs a local event loop,
// so posted messages, a worker's `Send` (window.h) and user input are handled while
// it waits. The GUI thread never joins a worker or waits on a condition variable
// while that worker may still send to a window.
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
