// Speed goals: each compares a benchmark with a baseline measured in the same run, and
// `make bench` prints one line per goal: "ratio NAME VALUE goal OP LIMIT".
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vantorel::bench {

enum class Measure {
  // subject's median time / baseline's median time: below 1 is faster than the baseline.
  kTimeRatio,
  // baseline's median time / subject's median time, for the same work: the subject's
  // throughput as a share of the baseline's.
  kThroughputRatio,
  // the median of a user counter that the subject benchmark reports (the baseline is unused).
  kCounter,
};

struct Goal {
  std::string name;
  Measure measure;
  std::string subject;   // full benchmark name, as Google Benchmark prints it
  std::string baseline;  // full benchmark name, or empty for kCounter
  std::string counter;   // for kCounter
  std::string op;        // "<=" or ">="
  double limit;
};

// Registers a goal at static-initialisation time; returns a dummy for the registering variable.
int AddGoal(Goal goal);

// The middle of the values, or the mean of the two middle ones; 0 when there are none.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace vantorel::bench

#define VANTOREL_BENCH_CONCAT_(a, b) a##b
#define VANTOREL_BENCH_CONCAT(a, b) VANTOREL_BENCH_CONCAT_(a, b)
// VANTOREL_GOAL({"find_text_vs_memmem", Measure::kTimeRatio, "BM_FindText", "BM_Memmem", "",
//                "<=", 1.2});
#define VANTOREL_GOAL(...)                                                          \
  [[maybe_unused]] static const int VANTOREL_BENCH_CONCAT(vantorelGoal, __LINE__) = \
      ::vantorel::bench::AddGoal(::vantorel::bench::Goal __VA_ARGS__)
