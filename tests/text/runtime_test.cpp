#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "random_sequence.h"
#include "text/events.h"
#include "text/random.h"
#include "text/uptime.h"

namespace vantorel {
namespace {

using testing::NextDraw;

TEST(RandomNumber, DrawsFromTheSeededGenerator) {
  SeedRandomAt(1000);  // the first seeding in this process: offset 0, so the state is 1000
  std::uint32_t state = 1000;
  EXPECT_EQ(RandomNumber(0, 32767), NextDraw(state));
  EXPECT_EQ(RandomNumber(111111, 999999), 111111 + NextDraw(state) % (999999 - 111111 + 1));
  EXPECT_EQ(RandomNumber(9, 3), 3 + NextDraw(state) % 7);  // bounds swapped
  EXPECT_EQ(RandomNumber(-5, 2), NextDraw(state) % 3);     // negative bounds count as 0
  EXPECT_EQ(RandomNumber(5, 5), 5);                        // no draw...
  EXPECT_EQ(RandomNumber(0, 32767), NextDraw(state));      // ...as the next draw shows
  EXPECT_EQ(RandomNumber(0, INT_MAX), NextDraw(state) % 2147483647);
}

TEST(RandomNumber, WideRangesReachOnlyTheFirst32768Values) {
  for (int i = 0; i < 2000; ++i) {
    const int n = RandomNumber(111111, 999999);
    ASSERT_GE(n, 111111);
    ASSERT_LE(n, 111111 + 32767);
  }
}

TEST(SeedRandom, SeedingsInOneMillisecondDiffer) {
  SeedRandomAt(5000);
  const int first = RandomNumber(0, 32767);
  SeedRandomAt(5000);
  const int second = RandomNumber(0, 32767);
  SeedRandomAt(5000);
  const int third = RandomNumber(0, 32767);
  EXPECT_FALSE(first == second && second == third);
}

// The seed behind the next four draws, but for bit 31, which no draw shows.
std::uint32_t SeedBehindFourDraws() {
  int draws[4];
  for (int& draw : draws)
    draw = RandomNumber(0, 32767);
  const std::optional<std::uint32_t> after = testing::StateAfterDraws(draws);
  EXPECT_TRUE(after.has_value());
  std::uint32_t state = after.value_or(0);
  // The step backwards: 0xB9B33155 is the inverse of 214013 modulo 2^32.
  for (int i = 0; i < 4; ++i)
    state = (state - 2531011u) * 0xB9B33155u;
  return state & 0x7FFFFFFF;
}

TEST(SeedRandom, SeedsFromTheUptimeCounterPlusTheOffset) {
  const auto before = static_cast<std::uint32_t>(UptimeMs());
  SeedRandom();
  const auto after = static_cast<std::uint32_t>(UptimeMs());
  const std::uint32_t clockSeed = SeedBehindFourDraws();  // the reading plus the offset
  SeedRandomAt(0);
  // The offset as SeedRandom moved it on, which tells what it was before.
  const std::uint32_t movedOffset = SeedBehindFourDraws();
  const std::uint32_t offset = movedOffset - clockSeed % 256 - 100;
  const std::uint32_t reading = (clockSeed - offset) & 0x7FFFFFFF;
  EXPECT_LE((reading - before) & 0x7FFFFFFF, (after - before) & 0x7FFFFFFF)
      << "a reading of " << reading << " outside " << before << " to " << after;
}

TEST(RandomNumber, ConcurrentDrawsNeitherLoseNorRepeatAnUpdate) {
  int head[4];
  for (int& draw : head)
    draw = RandomNumber(0, 32767);
  const auto recovered = testing::StateAfterDraws(head);
  ASSERT_TRUE(recovered.has_value());
  std::uint32_t state = *recovered;

  constexpr int kThreads = 4;
  constexpr int kDraws = 5000;
  std::vector<std::vector<int>> draws(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&draws, t] {
      for (int i = 0; i < kDraws; ++i)
        draws[t].push_back(RandomNumber(0, 32767));
    });
  }
  for (auto& thread : threads)
    thread.join();

  // However the threads interleaved, together they took exactly the next draws of the sequence.
  std::multiset<int> taken;
  for (const auto& list : draws)
    taken.insert(list.begin(), list.end());
  std::multiset<int> expected;
  for (int i = 0; i < kThreads * kDraws; ++i)
    expected.insert(NextDraw(state));
  EXPECT_EQ(taken, expected);
}

TEST(UptimeMs, AdvancesInMilliseconds) {
  const int before = UptimeMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int elapsed = UptimeMs() - before;
  EXPECT_GE(elapsed, 19);
  EXPECT_LT(elapsed, 5000);
}

std::atomic<int> pumped{0};
void CountingPump() { ++pumped; }

TEST(ProcessEvents, RunsThePumpOfTheCallingThreadOnly) {
  pumped = 0;
  EXPECT_FALSE(HasEventPump());
  ProcessEvents();
  EXPECT_EQ(pumped, 0);
  SetEventPump(&CountingPump);
  EXPECT_TRUE(HasEventPump());
  ProcessEvents();
  EXPECT_EQ(pumped, 1);
  std::thread other([] {
    EXPECT_FALSE(HasEventPump());
    ProcessEvents();
  });
  other.join();
  EXPECT_EQ(pumped, 1);
  SetEventPump(nullptr);
  ProcessEvents();
  EXPECT_EQ(pumped, 1);
}

}  // namespace
}  // namespace vantorel
