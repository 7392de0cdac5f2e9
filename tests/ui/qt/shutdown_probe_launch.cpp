// The Qt window's probe is a program of its own (shutdown_probe.cpp), run on the offscreen
// platform that the test's environment sets.
#include "shutdown_situations.h"

namespace vantorel::testing {

ShutdownProbeLaunch LaunchShutdownProbe(std::string_view situation) {
  // Starting, closing and ending the program takes well under a second even on a busy machine.
  return {{VANTOREL_SHUTDOWN_PROBE, std::string(situation)},
          std::chrono::seconds(45),
          std::chrono::seconds(30)};
}

}  // namespace vantorel::testing
