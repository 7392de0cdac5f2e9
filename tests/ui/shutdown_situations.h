// What both windows' shutdown probes share. A probe is the program's own start-up and shutdown,
// closed in one of the situations below; it writes "released" when, at the very end of the
// process, the retrieval state's texts are empty, and "kept" when they are not; its exit code is
// the program's own. Each window has its probe (tests/ui/qt/, tests/ui/win/) and its way to start
// it (LaunchShutdownProbe).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::testing {

// idle               closed before any step
// waiting-steps      while two captcha steps wait on a server that never answers
// control-operation  while a step thread waits for the window to carry out a control operation
inline constexpr const char* kShutdownSituations[] = {"idle", "waiting-steps", "control-operation"};

// Fills every text of the retrieval state, before the probe's window is closed.
void FillRetrievalState();

// "released\n" when every text of the retrieval state is empty, "kept\n" otherwise.
std::string_view RetrievalStateReport();

// How a window's test starts its probe in `situation`: the command, the time after which a probe
// still running is ended and fails, and the longest its start-up and shutdown may take. Both
// times lie well under the waiting steps' 60-second timeout, which a shutdown that waited for the
// steps would last.
struct ShutdownProbeLaunch {
  std::vector<std::string> command;
  std::chrono::milliseconds limit;
  std::chrono::milliseconds longest;
};
ShutdownProbeLaunch LaunchShutdownProbe(std::string_view situation);

}  // namespace vantorel::testing
