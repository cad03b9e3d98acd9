// RecordingRunner: a SessionRunner for tests that records every program
// started, with its exact arguments, and answers with a chosen exit code
// (optionally running a callback in place of the program).
//
//   qp::testing::RecordingRunner runner;
//   qp::RunProgram(runner, "Compress", words, dir, nullptr);
//   EXPECT_EQ(runner.calls[0].args, (std::vector<std::string>{"-q", "a.rep"}));
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/runner.h"

namespace qp::testing {

class RecordingRunner final : public SessionRunner {
 public:
  struct Call {
    std::string title;
    std::filesystem::path program;
    std::vector<std::string> args;
  };

  Result<RunOutcome> Run(std::string_view title, const std::filesystem::path& program,
                         const std::vector<std::string>& args, const RunOptions&) override {
    calls.push_back({std::string(title), program, args});
    RunOutcome outcome;
    outcome.exit_code = exit_code;
    if (action) action(calls.back());
    return outcome;
  }

  std::vector<Call> calls;
  int exit_code = 0;
  std::function<void(const Call&)> action;
};

}  // namespace qp::testing
