// Runs every benchmark (the table goes to stderr) and then prints the goals' ratios on stdout.
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "goals.h"

namespace vantorel::bench {

namespace {

// The registry is a function-local static so that it is built on first use: the VANTOREL_GOAL
// variables in other files call AddGoal during static initialisation, and their order against a
// namespace-scope vector would be unspecified.
std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}

// Keeps each benchmark's median (or its single run when there are no repetitions).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only the "median" aggregate, or a plain iteration run when there is a single repetition,
  // so mean and stddev rows are ignored. Entries are keyed by full run name, and a later run of
  // the same name replaces an earlier one. The runs are still passed on so the console table
  // prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) results_[run.run_name.str()] = run;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Run* Find(const std::string& name) const {
    const auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Run> results_;
};

// Returns false when the subject is missing, or the baseline for the time measures, for example
// because a filter left it out. With a subject of 12 ms and a baseline of 10 ms, kTimeRatio gives
// 1.2 and kThroughputRatio gives 0.833.
bool Value(const RecordingReporter& reporter, const Goal& goal, double& value) {
  const auto* subject = reporter.Find(goal.subject);
  if (subject == nullptr) return false;
  if (goal.measure == Measure::kCounter) {
    const auto it = subject->counters.find(goal.counter);
    if (it == subject->counters.end()) return false;
    value = it->second.value;
    return true;
  }
  const auto* baseline = reporter.Find(goal.baseline);
  if (baseline == nullptr) return false;
  const double subjectTime = subject->GetAdjustedRealTime();
  const double baselineTime = baseline->GetAdjustedRealTime();
  value =
      goal.measure == Measure::kTimeRatio ? subjectTime / baselineTime : baselineTime / subjectTime;
  return true;
}

}  // namespace

// Returns 0 only so that the call can initialise the static int that VANTOREL_GOAL declares.
int AddGoal(Goal goal) {
  Goals().push_back(std::move(goal));
  return 0;
}

}  // namespace vantorel::bench

int main(int argc, char** argv) {
  using namespace vantorel::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  // The table and errors go to stderr so that stdout carries nothing but the ratio lines.
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const Goal& goal : Goals()) {
    double value = 0;
    if (Value(reporter, goal, value)) {
      // With %.3g, a value of 1.23456 prints as "1.23".
      std::printf("ratio %s %.3g goal %s %g\n", goal.name.c_str(), value, goal.op.c_str(),
                  goal.limit);
    } else {
      std::printf("ratio %s (not run) goal %s %g\n", goal.name.c_str(), goal.op.c_str(),
                  goal.limit);
    }
  }
  return 0;
}
