#include "ui/browser_launcher.h"

#include <utility>
#include <vector>

namespace qp {

BrowserLauncher::BrowserLauncher(SessionRunner& runner, std::filesystem::path current_dir,
                                 ErrorSink on_error, std::function<void()> finished)
    : runner_(runner),
      current_dir_(std::move(current_dir)),
      on_error_(std::move(on_error)),
      finished_(std::move(finished)) {}

BrowserLauncher::~BrowserLauncher() {
  std::list<Slot> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(launches_);
  }
  for (Slot& l : left) l.thread.join();
}

void BrowserLauncher::Launch(std::string_view program, std::string_view argument) {
  CommandWords command{std::string(program), {}};
  if (!argument.empty()) command.args.emplace_back(argument);
  std::lock_guard lock(mutex_);
  Slot& launch = launches_.emplace_back();
  // The thread starts under the lock, so it finds its slot complete.
  launch.thread = std::thread([this, &launch, command = std::move(command)] {
    const ErrorSink on_error = on_error_ ? on_error_ : [](std::string_view) {};
    (void)RunProgram(runner_, kBrowserTitle, command, current_dir_, on_error,
                     RunOptions{.quiet = false});
    {
      std::lock_guard done_lock(mutex_);
      launch.done = true;
    }
    if (finished_) finished_();
  });
}

std::size_t BrowserLauncher::JoinFinished() {
  std::list<Slot> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = launches_.begin(); it != launches_.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), launches_, it);
      it = next;
    }
  }
  for (Slot& l : finished) l.thread.join();
  return finished.size();
}

std::size_t BrowserLauncher::Running() const {
  std::lock_guard lock(mutex_);
  return launches_.size();
}

}  // namespace qp
