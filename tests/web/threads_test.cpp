#include "web/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<int> routineParameter{-1};

void RecordParameter(int parameter) { routineParameter = parameter; }

TEST(Threads, StartRunsTheRoutineWithItsParameter) {
  const ThreadHandle thread = StartThread(&RecordParameter, 42);
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread.WaitUntil(Clock::now() + 10s));
  EXPECT_TRUE(thread.Ended());
  EXPECT_EQ(routineParameter, 42);
  // The parameter defaults to 0.
  ASSERT_TRUE(StartThread(&RecordParameter).WaitUntil(Clock::now() + 10s));
  EXPECT_EQ(routineParameter, 0);
}

TEST(Threads, TheEmptyHandleNamesNoThread) {
  const ThreadHandle none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.Ended());
  EXPECT_FALSE(KillThread(none));
  EXPECT_FALSE(none.WaitUntil(Clock::now() + 1ms));
  EXPECT_FALSE(CancelRequested());
}

// A step thread that never looks at the request runs on and ends by itself; killing it, or
// killing it again after it has ended, is harmless.
TEST(Threads, KillingAThreadThatDoesNotLookIsHarmless) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  const ThreadHandle thread = StartThread([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  EXPECT_TRUE(KillThread(thread));
  EXPECT_FALSE(thread.WaitUntil(Clock::now() + 20ms));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(thread.WaitUntil(Clock::now() + 10s));
  EXPECT_TRUE(KillThread(thread));
}

TEST(Threads, KillAsksTheThreadToStopAndRunsItsWaker) {
  std::mutex mutex;
  std::condition_variable changed;
  bool wakerReady = false;
  bool woken = false;
  bool sawCancel = false;
  const ThreadHandle thread = StartThread([&] {
    const CancelWaker waker([&] {
      std::lock_guard lock(mutex);
      woken = true;
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    wakerReady = true;
    changed.notify_all();
    changed.wait(lock, [&] { return woken; });
    sawCancel = CancelRequested();
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return wakerReady; }));
  }
  EXPECT_TRUE(KillThread(thread));
  ASSERT_TRUE(thread.WaitUntil(Clock::now() + 10s));
  EXPECT_TRUE(sawCancel);
}

TEST(Threads, AWakerThatIsGoneIsNeverCalled) {
  std::atomic<int> calls{0};
  std::atomic<bool> wakerGone{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  const ThreadHandle thread = StartThread([&] {
    {
      const CancelWaker waker([&] { ++calls; });
    }
    wakerGone = true;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
  });
  while (!wakerGone)
    std::this_thread::yield();
  KillThread(thread);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(thread.WaitUntil(Clock::now() + 10s));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vantorel
