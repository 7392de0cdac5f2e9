// The window's test program: its tests; given "--shutdown-probe SITUATION", the program's own
// start-up and shutdown for the shutdown tests; given "--probe WHAT", what the end-to-end run asks
// about the real program.
#include <string_view>

#include <gtest/gtest.h>

#include "shutdown_probe.h"
#include "window_probe.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--shutdown-probe") {
    return vantorel::testing::RunShutdownProbe(argv[2]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--probe") {
    return vantorel::testing::RunProbe(argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
