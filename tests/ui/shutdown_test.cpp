// Closing the window ends the process at once with exit code 0, whatever is still running, and
// releases the retrieval state on the way, once: the real start-up and shutdown, in a process of
// their own each time, for whichever window the test program is built with.
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "shutdown_situations.h"

namespace {

using namespace vantorel::testing;

class Shutdown : public ::testing::TestWithParam<const char*> {};

TEST_P(Shutdown, EndsAtOnceWithExitCodeZeroAndReleasesTheStateOnce) {
  const ShutdownProbeLaunch probe = LaunchShutdownProbe(GetParam());
  for (int round = 0; round < 3; ++round) {
    const ChildRun outcome = RunChild(probe.command, probe.limit);
    EXPECT_EQ(outcome.exitCode, 0) << "round " << round;
    EXPECT_EQ(outcome.output, "released\n") << "round " << round;
    EXPECT_LT(outcome.took, probe.longest) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, Shutdown, ::testing::ValuesIn(kShutdownSituations),
                         [](const auto& param) {
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
