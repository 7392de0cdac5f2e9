// Every fault of the matrix during the step that meets it, with a recording window.
#include "fault_matrix.h"

#include <chrono>
#include <iostream>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "process_probe.h"
#include "recording_controls.h"

namespace vantorel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The waiting thread's side of the runner: how often it was let run while steps ran.
struct WaitHook {
  void operator()() { ++calls; }
  int calls = 0;
};

class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  static StandInService::Options WithPeers() {
    StandInService::Options options;
    options.faultPeers = true;
    return options;
  }

  struct Shared {
    StandInService service{WithPeers()};
    RetrievalState state;
    RecordingControls window;
    WaitHook hook;
    std::unique_ptr<FaultMatrixRunner> runner;
    std::vector<CaseReport> reports;
  };

  static void SetUpTestSuite() {
    shared_ = new Shared;
    MatrixSettings settings;
    shared_->runner = std::make_unique<FaultMatrixRunner>(
        shared_->service, StepHarness(shared_->window, shared_->state, std::ref(shared_->hook)),
        settings);
  }

  static void TearDownTestSuite() {
    std::cout << "Idle resident size " << shared_->runner->IdleKiB() / 1024 << " MiB"
              << (Sanitizer().empty() ? "" : " under the " + Sanitizer() + " sanitizer") << "\n"
              << FormatReports(shared_->reports);
    delete shared_;
    shared_ = nullptr;
  }

  static Shared* shared_;
};

FaultMatrixTest::Shared* FaultMatrixTest::shared_ = nullptr;

TEST_P(FaultMatrixTest, ShowsWhatHappenedAndTheNextRetrievalSucceeds) {
  ASSERT_THAT(shared_->runner->SetUpFailures(), ::testing::IsEmpty());
  const FaultCase& faultCase = GetParam();
  const int callsBefore = shared_->hook.calls;
  const CaseReport report = shared_->runner->Run(faultCase);
  shared_->reports.push_back(report);
  EXPECT_THAT(report.failures, ::testing::IsEmpty()) << faultCase.name;
  // Each of the driver's runs of the hook reached the caller's.
  EXPECT_GE(shared_->hook.calls - callsBefore, report.hookRuns) << faultCase.name;
  if (faultCase.slow) {
    // The waiting thread ran its hook throughout the step, every few milliseconds, not only once
    // the step had ended (one run): some hundred times in a step of half a second, and still
    // some thirty under a sanitizer on a busy machine.
    EXPECT_GE(report.hookRuns, 3) << faultCase.name;
  }
}

std::string CaseTestName(const ::testing::TestParamInfo<FaultCase>& info) {
  return CaseIdentifier(info.param, info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrixTest, ::testing::ValuesIn(FaultMatrix()),
                         CaseTestName);

}  // namespace
}  // namespace vantorel::testing
