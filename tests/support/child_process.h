// A program run to its end in a process of its own, with what it writes to standard output: the
// same contract on both platforms, with posix_spawn (child_process_posix.cpp) or CreateProcessW
// (child_process_win.cpp).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vantorel::testing {

struct ChildRun {
  // The program's exit code; -1 when it could not be started, was ended by a signal, or was
  // still running at the limit (it is then killed, by its own id or handle). On Windows a program
  // ended by an exception has the exception's code, a negative number here.
  int exitCode = -1;
  std::string output;
  // MonotonicNs() just before the process was made, and the time to its end.
  long long startedNs = 0;
  std::chrono::milliseconds took{};
  // The largest resident size the program reached: its peak working set on Windows; 0 when the
  // system did not tell.
  long peakResidentKiB = 0;
};

// Runs `arguments` (the program's path first, taken as it is: no search path) with this process's
// environment, standard input and standard error. Arguments are UTF-8.
ChildRun RunChild(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

// A clock every process of the machine reads alike, in nanoseconds: CLOCK_MONOTONIC, on Windows
// the performance counter.
long long MonotonicNs();

}  // namespace vantorel::testing
