// Closing the window ends the process at once with exit code 0, whatever is still running, and
// releases the retrieval state on the way: the real start-up and shutdown, in a process of their
// own each time.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

using vantorel::testing::ChildRun;
using vantorel::testing::RunChild;

// The longest a probe may take: starting, closing and ending a program takes well under a second
// even on a busy machine, while a shutdown that waits for its steps lasts as long as their
// 60-second timeout.
constexpr std::chrono::seconds kLongestRun{30};

// Runs the probe with `situation`; a probe still running after 45 s is ended and fails, before
// the steps' timeout could end it.
ChildRun RunProbe(const std::string& situation) {
  return RunChild({VANTOREL_SHUTDOWN_PROBE, situation}, std::chrono::seconds(45));
}

class Shutdown : public ::testing::TestWithParam<const char*> {};

TEST_P(Shutdown, EndsAtOnceWithExitCodeZeroAndReleasesTheState) {
  for (int round = 0; round < 3; ++round) {
    const ChildRun outcome = RunProbe(GetParam());
    EXPECT_EQ(outcome.exitCode, 0) << "round " << round;
    EXPECT_EQ(outcome.output, "released\n") << "round " << round;
    EXPECT_LT(outcome.took, kLongestRun) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, Shutdown,
                         ::testing::Values("idle", "waiting-steps", "control-operation"),
                         [](const auto& param) {
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
