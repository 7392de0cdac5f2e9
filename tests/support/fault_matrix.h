// The fault matrix: what the user must see when the service, or the network on the way to it,
// misbehaves during either step, and a runner that checks it through any window.
//
// Each case sets one fault on one of the stand-in's targets, runs the step that meets it (the
// captcha step for the share page and the captcha, the address step for the login), and checks
// what the step wrote to the window, how long it took, how much memory the process needed on the
// way, and that a normal retrieval right after it succeeds. The runner needs no test framework:
//
//   StandInService::Options options;
//   options.faultPeers = true;
//   StandInService service(options);
//   FaultMatrixRunner runner(service, StepHarness(window, state, pumpAndHeartbeat));
//   for (const FaultCase& c : FaultMatrix()) {
//     const CaseReport report = runner.Run(c);  // report.failures empty when all is well
//   }
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "process_probe.h"
#include "stand_in_service.h"
#include "step_harness.h"

namespace vantorel::testing {

// What the label shows once the faulted step has ended.
enum class Label {
  kUntouched,         // the step wrote nothing to it (an accepted code)
  kDescription,       // the share page's description
  kEmpty,             // the empty caption of a page without the description
  kNoResponse,        // the step's timeout message
  kConnectionFailed,  // the step's connection-failed message
  kWrongCode,         // the wrong-code message
  kText,              // FaultCase::labelText
};

struct FaultCase {
  int row = 0;  // the row of the fault table
  std::string name;
  Target target = Target::kSharePage;
  FaultPlan plan;
  // The answer comes at the deadline or never: the case runs with the short timeouts, and the
  // step must last as long as its deadline and not much longer. A late answer's delay is set by
  // the runner.
  bool slow = false;
  Label label = Label::kDescription;
  Text labelText;
  bool picture = false;        // the captcha step: a picture is shown
  std::optional<Text> hashId;  // the captcha step: the hash id it keeps, where the case names one
  std::array<Text, 3> boxes;   // the address step: the ordinary, Thunder and FlashGet boxes
  // Anything more to check once the step has ended; returns what was wrong, or "".
  std::function<std::string(const StandInService&)> check;

  Step step() const { return target == Target::kLogin ? Step::kAddress : Step::kCaptcha; }
};

// Every row of the table, each during the captcha step and during the address step.
std::vector<FaultCase> FaultMatrix();

// What the label must show once the case's step has ended; nothing when the step leaves it.
std::optional<Text> ExpectedLabel(const FaultCase& faultCase);

// A name for the case made of letters, digits and underscores, led by its place in the table and
// its row, for test frameworks that name their cases.
std::string CaseIdentifier(const FaultCase& faultCase, std::size_t index);

// The case's name, for test frameworks that print parameters.
inline void PrintTo(const FaultCase& faultCase, std::ostream* out) { *out << faultCase.name; }

struct MatrixSettings {
  // The timeouts of the faulted request in slow cases: a page or login request's, or the
  // captcha picture's.
  std::chrono::milliseconds shortPageTimeout{500};
  int shortCaptchaTimeoutSeconds = 1;
  // The timeout of every other request of a case: no answer that comes in full may time out on
  // a busy machine. Under a sanitizer, with eight times as much work waiting as there are
  // processors, reading the 64 MiB that a body may have takes half a minute, and the captcha
  // picture's own 10 seconds would not do.
  int patientTimeoutSeconds = 300;
  // A late answer comes this long after its request's deadline: a step that waited for it would
  // overrun its deadline by more than the margin.
  std::chrono::milliseconds lateBy{5000};
  // How much longer than its deadline a slow step may take: the step's other request and the
  // window's events, a few milliseconds, and some 150 under a sanitizer on a machine as busy.
  std::chrono::milliseconds margin{3000};
  // The most the process may grow beyond its idle size during a case: twice the body cap.
  long memoryAllowanceKiB = 2 * 64 * 1024;
  // Whether to hold cases to that allowance. Not under a sanitizer: its shadow memory and its
  // quarantine of freed blocks are resident too, and have nothing to do with the program.
  bool checkMemory = Sanitizer().empty();
};

// The settings for the service at `host` that a case's step runs with: the short timeout on the
// faulted request when the case is slow, the patient one everywhere else.
ServiceSettings SettingsFor(const FaultCase& faultCase, const std::string& host,
                            const MatrixSettings& settings);
// The faulted request's timeout under those settings.
std::chrono::milliseconds DeadlineOf(const FaultCase& faultCase, const ServiceSettings& settings);
// The longest a step may take with those settings: both its requests at their longest, and the
// margin.
std::chrono::milliseconds StepLimit(const ServiceSettings& settings, const MatrixSettings& matrix);
// The fault as the stand-in must play it: a late answer comes `lateBy` after the deadline.
FaultPlan PlanFor(const FaultCase& faultCase, const ServiceSettings& settings,
                  const MatrixSettings& matrix);

struct CaseReport {
  std::string name;
  Step step = Step::kCaptcha;
  std::chrono::milliseconds wallTime{0};  // of the faulted step
  long hookRuns = 0;                      // how often the waiting thread ran its hook meanwhile
  long peakKiB = -1;                      // the peak resident size during the case, over idle
  std::vector<std::string> failures;
};

class FaultMatrixRunner {
 public:
  // Runs a normal retrieval and takes the process's idle size after it. Keep the service, the
  // window and the state alive for as long as the runner.
  FaultMatrixRunner(StandInService& service, StepHarness harness, MatrixSettings settings = {});

  CaseReport Run(const FaultCase& faultCase);
  long IdleKiB() const { return idleKiB_; }
  // What went wrong before any case ran.
  const std::vector<std::string>& SetUpFailures() const { return setUpFailures_; }

 private:
  void CheckCaptchaStep(const FaultCase& faultCase, std::vector<std::string>& failures);
  void CheckAddressStep(const FaultCase& faultCase, std::vector<std::string>& failures);

  StandInService& service_;
  MatrixSettings settings_;
  StepDriver driver_;
  long idleKiB_ = -1;
  std::vector<std::string> setUpFailures_;
};

// One line per case: its name, the step's wall time and the peak over idle.
std::string FormatReports(const std::vector<CaseReport>& reports);

}  // namespace vantorel::testing
