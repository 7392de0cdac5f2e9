// Threads the program starts: step threads and request threads.
//
// Each routine runs on a thread of its own, and a thread runs one routine at a time. A thread
// whose routine has returned waits for the next one, a few of them at a time: handing a routine
// to a waiting thread is quicker than making one, most of all on a busy machine.
//
// No thread is ever terminated from outside, since a thread stopped wherever it stands may hold a
// lock or a half-written object for ever. KillThread asks a thread to stop instead: the thread
// sees the request through CancelRequested, and a thread that is blocked in a wait it can be
// woken from registers a CancelWaker so that the request reaches it at once. A thread that never
// looks ends by itself; the caller has stopped waiting for it either way.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantorel {

namespace detail {
struct ThreadControl;
}

// A handle on a routine started by StartThread and the thread that runs it, or on none. Copies
// share it; the thread runs detached, so dropping every handle neither waits for the routine nor
// stops it.
class ThreadHandle {
 public:
  ThreadHandle() = default;

  explicit operator bool() const noexcept { return control_ != nullptr; }
  // Whether both name the same thread (or both none).
  friend bool operator==(const ThreadHandle&, const ThreadHandle&) = default;
  // Whether the thread's routine has returned. False for the empty handle.
  bool Ended() const;
  // Waits until the routine has returned or `deadline` has passed; true when it has returned.
  // The empty handle waits for the deadline and gives false.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

 private:
  friend ThreadHandle StartThread(std::function<void()> routine);
  friend bool KillThread(const ThreadHandle& thread);

  std::shared_ptr<detail::ThreadControl> control_;
};

using ThreadRoutine = void (*)(int parameter);

// Runs `routine` on a thread of its own: one that waits for work, or a new one, with short turns
// (web/short_turns.h); the empty handle when no thread can be made.
ThreadHandle StartThread(std::function<void()> routine);
ThreadHandle StartThread(ThreadRoutine routine, int parameter = 0);

// For tests: while set, StartThread starts no routine, as when the system can make no thread.
void RefuseThreadsForTesting(bool refuse);

// Asks the thread to stop and wakes it when it waits in a wakeable place; returns at once. True
// when the handle names a thread (also one that has already ended), false for the empty handle.
bool KillThread(const ThreadHandle& thread);

// In a routine started by StartThread: whether KillThread has asked it to stop. False elsewhere.
bool CancelRequested() noexcept;

// While one is alive in a routine started by StartThread, KillThread of that routine also calls
// `wake`, on the killing thread. The call is made under a lock that the destructor takes too, so
// `wake` never runs once the waker is gone and may use whatever the waker outlives. Anywhere else
// a waker does nothing.
class CancelWaker {
 public:
  explicit CancelWaker(std::function<void()> wake);
  ~CancelWaker();
  CancelWaker(const CancelWaker&) = delete;
  CancelWaker& operator=(const CancelWaker&) = delete;

 private:
  detail::ThreadControl* control_;
  std::function<void()> wake_;
  // The waker this one shadows, back in force when this one goes.
  const std::function<void()>* previous_ = nullptr;
};

}  // namespace vantorel
