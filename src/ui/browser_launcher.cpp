/*
 * Runs each program on a thread started through launches_, so that Launch returns without waiting
 * for the browser and errors of the run reach on_error_ from that thread.
 */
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

BrowserLauncher::~BrowserLauncher() = default;

void BrowserLauncher::Launch(std::string_view program, std::string_view argument) {
  // The words are copied because the caller's views may be gone before the thread runs.
  CommandWords command{std::string(program), {}};
  if (!argument.empty()) command.args.emplace_back(argument);
  const bool started =
      launches_.Start([this, command = std::move(command)](const EndingThreads::Done& done) {
        const ErrorSink on_error = on_error_ ? on_error_ : [](std::string_view) {};
        (void)RunProgram(runner_, kBrowserTitle, command, current_dir_, on_error,
                         RunOptions{.quiet = false});
        // Comes before finished_, so an owner that answers finished_ with JoinFinished finds this
        // thread ready to be joined.
        done();
        if (finished_) finished_();
      });
  if (!started && on_error_)
    on_error_("The browser could not be started: no thread could be made for it.");
}

}  // namespace qp
