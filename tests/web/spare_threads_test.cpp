// Threads that have run a routine and wait for the next one: each routine still runs alone on
// a thread of its own, and nothing of an earlier routine reaches a later one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "web/threads.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// More routines at once than threads are kept waiting, so that every waiting thread afterwards
// is one of theirs.
constexpr int kAtOnce = 12;

// A number of the calling thread's own, never given to another thread: unlike the library's
// thread ids (and the system's), which an ended thread's successor may get again.
int ThreadSerial() {
  static std::atomic<int> next{1};
  thread_local const int serial = next++;
  return serial;
}

// Runs kAtOnce routines that each wait until all of them have started, and returns the threads
// they ran on, by their serials; fails when they never all run at once. With `kill`, each waits
// for its own KillThread instead and returns once it sees it.
std::set<int> RunAtOnce(bool kill) {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::set<int> threads;
  std::vector<ThreadHandle> handles;
  for (int i = 0; i < kAtOnce; ++i) {
    handles.push_back(StartThread([&, kill] {
      bool woken = false;
      const CancelWaker waker([&] {
        std::lock_guard lock(mutex);
        woken = true;
        changed.notify_all();
      });
      std::unique_lock lock(mutex);
      ++started;
      threads.insert(ThreadSerial());
      changed.notify_all();
      changed.wait_for(lock, 10s, [&] { return kill ? woken : started == kAtOnce; });
    }));
    EXPECT_TRUE(handles.back());
  }
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return started == kAtOnce; }))
        << "a routine waited behind another: " << started << " of " << kAtOnce << " started";
  }
  for (const ThreadHandle& handle : handles) {
    if (kill) KillThread(handle);
    EXPECT_TRUE(handle.WaitUntil(Clock::now() + 10s));
  }
  std::lock_guard lock(mutex);
  return threads;
}

TEST(SpareThreads, RoutinesStartedAtOnceRunAtOnceEachOnAThreadOfItsOwn) {
  EXPECT_EQ(RunAtOnce(false).size(), std::size_t{kAtOnce});
}

TEST(SpareThreads, ARoutineOnAThreadThatServedAKilledOneIsNotAskedToStop) {
  ASSERT_TRUE(WaitForRequestThreads(10s));  // no earlier request's thread comes to wait meanwhile
  // A thread whose earlier routine has ended may come back to wait only after the killed ones
  // have started, on a busy machine, and take the next routine; each round's killed routines
  // take such threads along, so a later round finds none. Every routine run afterwards must
  // start unasked, and one of them must have run on a thread that served a killed one.
  bool onAServedThread = false;
  for (int round = 0; round < 10 && !onAServedThread; ++round) {
    const std::set<int> served = RunAtOnce(true);
    int thread = 0;
    bool askedToStop = true;
    const ThreadHandle next = StartThread([&] {
      thread = ThreadSerial();
      askedToStop = CancelRequested();
    });
    ASSERT_TRUE(next.WaitUntil(Clock::now() + 10s));
    EXPECT_FALSE(askedToStop) << "round " << round;
    onAServedThread = served.contains(thread);
  }
  EXPECT_TRUE(onAServedThread) << "no routine ran on a thread that had served a killed one";
}

}  // namespace
}  // namespace vantorel
