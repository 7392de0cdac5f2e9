// The soak: many retrievals in a row against the stand-in, a fault from the matrix in some of
// them, and captcha steps started several at once as a double-click starts them. Afterwards,
// once every step and request has ended, the process must hold no more threads or open files
// than it did after the first retrievals, and about as much memory. Like the matrix, it runs
// through any window:
//
//   StandInService service(options);  // with options.faultPeers set
//   SoakSettings settings;  // settings.retrievals from VANTOREL_SOAK_RETRIEVALS, or 60
//   const SoakReport report = RunSoak(service, StepHarness(window, state, pump), settings);
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "fault_matrix.h"
#include "stand_in_service.h"
#include "step_harness.h"

namespace vantorel::testing {

// VANTOREL_SOAK_RETRIEVALS when it holds a positive number, 60 otherwise.
int RetrievalsFromEnvironment();

struct SoakSettings {
  int retrievals = RetrievalsFromEnvironment();
  // The figures to compare with are taken after this many retrievals (at most half of them).
  int baselineAfter = 50;
  int faultOneIn = 5;
  // Retrievals whose captcha step is started 2 to `mostAtOnce` times at once.
  int overlapOneIn = 4;
  int mostAtOnce = 4;
  // How much the resident size (under a sanitizer, the heap in use) may grow after the baseline,
  // in per cent.
  int residentGrowthPercent = 10;
  unsigned seed = 20240601;
  MatrixSettings matrix;  // the timeouts of slow faults
  // The faults to draw from; the whole matrix when empty.
  std::vector<FaultCase> faults;
};

struct ProcessFigures {
  long residentKiB = -1;
  long heapKiB = -1;  // under a sanitizer: the heap in use
  int threads = -1;
  int openFiles = -1;
  int openSockets = -1;
};

struct SoakReport {
  int retrievals = 0;
  int faulted = 0;
  int overlapped = 0;
  std::chrono::milliseconds wallTime{0};
  int baselineAfter = 0;
  ProcessFigures baseline;  // after the first `baselineAfter` retrievals
  ProcessFigures end;
  std::vector<std::string> failures;
};

SoakReport RunSoak(StandInService& service, StepHarness harness, SoakSettings settings = {});

std::string FormatReport(const SoakReport& report);

}  // namespace vantorel::testing
