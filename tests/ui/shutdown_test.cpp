// Closing the window ends the process at once with exit code 0, whatever is still running, and
// releases the retrieval state on the way: the real start-up and shutdown, in a process of their
// own each time.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;
  std::chrono::milliseconds took{};
};

// Runs the probe with `situation`; gives up (and ends it) after 20 s.
Outcome RunProbe(const std::string& situation) {
  Outcome outcome;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string probe = VANTOREL_SHUTDOWN_PROBE;
  char* argv[] = {probe.data(), const_cast<char*>(situation.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return outcome;
  }
  char buffer[256];
  ssize_t n = 0;
  // The pipe closes when the probe ends; a probe that hangs is ended by the alarm below.
  alarm(20);
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  alarm(0);
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    outcome.exitCode = WEXITSTATUS(status);
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return outcome;
}

class Shutdown : public ::testing::TestWithParam<const char*> {};

TEST_P(Shutdown, EndsAtOnceWithExitCodeZeroAndReleasesTheState) {
  for (int round = 0; round < 3; ++round) {
    const Outcome outcome = RunProbe(GetParam());
    EXPECT_EQ(outcome.exitCode, 0) << "round " << round;
    EXPECT_EQ(outcome.output, "released\n") << "round " << round;
    // Well before the waiting steps' 60-second timeout could end them.
    EXPECT_LT(outcome.took, std::chrono::seconds(10)) << "round " << round;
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
