// Step and request threads ask for short turns; a thread can have the usual ones back.
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "web/short_turns.h"
#include "web/threads.h"

namespace vantorel {
namespace {

// The calling thread's slice in nanoseconds, as the kernel reports it; none where the kernel
// reports no slice.
std::optional<long long> Slice() {
  std::ifstream sched("/proc/thread-self/sched");
  std::string line;
  while (std::getline(sched, line)) {
    if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return std::nullopt;
}

TEST(ShortTurns, RoutinesRunWithAShortSliceAndAThreadCanHaveTheUsualOneBack) {
  const std::optional<long long> usual = Slice();
  if (!usual) GTEST_SKIP() << "this kernel reports no slice";

  PreferShortTurns(true);
  const std::optional<long long> asked = Slice();
  PreferShortTurns(false);
  EXPECT_EQ(Slice(), usual);
  if (asked == usual) GTEST_SKIP() << "this kernel has no slice of a thread's own";
  EXPECT_EQ(asked, 100'000);

  std::optional<long long> routine;
  const ThreadHandle thread = StartThread([&routine] { routine = Slice(); });
  ASSERT_TRUE(thread.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(routine, 100'000);
}

}  // namespace
}  // namespace vantorel
