// The program's start-up and shutdown in a process of their own: the window's test program runs
// as this probe when given "--shutdown-probe SITUATION".
#pragma once

#include <string_view>

namespace vantorel::testing {

// Never returns for a known situation: the program ends the process. 2 for an unknown one.
int RunShutdownProbe(std::string_view situation);

}  // namespace vantorel::testing
