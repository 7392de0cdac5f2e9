// A program run to its end in a process of its own, with what it writes to standard output.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vantorel::testing {

struct ChildRun {
  // The program's exit code; -1 when it could not be started, was ended by a signal, or was
  // still running at the limit (it is then killed, by its own id).
  int exitCode = -1;
  std::string output;
  // CLOCK_MONOTONIC in nanoseconds just before the process was made, and the time to its end.
  long long startedNs = 0;
  std::chrono::milliseconds took{};
  long peakResidentKiB = 0;
};

// Runs `arguments` (the program's path first) with this process's environment.
ChildRun RunChild(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

// CLOCK_MONOTONIC, the one clock every process reads alike, in nanoseconds.
long long MonotonicNs();

}  // namespace vantorel::testing
