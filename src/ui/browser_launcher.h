// BrowserLauncher: starts the web browser on a text the user selected, each
// launch on a thread of its own that waits for the browser's end, so that
// several browsers may run and nothing in the reader waits for one.
//
//   qp::BrowserLauncher browsers(runner, data_dir, on_error,
//                                [&] { main.ref().Post(Message::Command(kReapBrowsers)); });
//   browsers.Launch("xdg-open", "https://example.org/");
//   ...                                   // on the window thread, for kReapBrowsers:
//   browsers.JoinFinished();
//
// The program is run as named (PATH search, never through a shell) with the
// text as its only argument; an empty text gives no argument, so the browser
// opens as it would by itself. A thread is joined once its browser has ended:
// `finished` runs on that thread as its last step, and the owner then calls
// JoinFinished on its own thread. The destructor joins whatever is left,
// waiting for browsers still open.
//
// Threads: Launch, JoinFinished and the destructor from one thread (the
// window thread); `on_error` and `finished` run on the launch's thread and
// must hand over to the window thread (post) rather than touch windows.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/ending_threads.h"
#include "util/runner.h"

namespace qp {

inline constexpr char kBrowserTitle[] = "Browser";

class BrowserLauncher {
 public:
  BrowserLauncher(SessionRunner& runner, std::filesystem::path current_dir, ErrorSink on_error,
                  std::function<void()> finished);
  ~BrowserLauncher();
  BrowserLauncher(const BrowserLauncher&) = delete;
  BrowserLauncher& operator=(const BrowserLauncher&) = delete;

  // Starts `program` with `argument` on a new thread; both are copied.
  void Launch(std::string_view program, std::string_view argument);

  // Joins the threads whose browser has ended; returns how many.
  std::size_t JoinFinished() { return launches_.JoinFinished(); }

  // Launches whose thread has not been joined yet.
  std::size_t Running() const { return launches_.Running(); }

 private:
  SessionRunner& runner_;
  const std::filesystem::path current_dir_;
  const ErrorSink on_error_;
  const std::function<void()> finished_;

  EndingThreads launches_;  // declared last: joined before the members above go
};

}  // namespace qp
