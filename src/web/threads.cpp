#include "web/threads.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "web/short_turns.h"

namespace vantorel {

namespace detail {

struct ThreadControl {
  std::mutex mutex;
  std::condition_variable endedSignal;
  bool ended = false;
  std::atomic<bool> cancelRequested{false};
  // The registered waker's function, guarded by `mutex`.
  const std::function<void()>* wake = nullptr;
};

}  // namespace detail

namespace {

using detail::ThreadControl;

thread_local ThreadControl* currentControl = nullptr;

// Set by tests that need the system to refuse threads.
std::atomic<bool> refuseThreads{false};

// Threads whose routine has returned wait here for the next one, watching for it a moment before
// they sleep. Handing a routine to a waiting thread takes one wake-up at most; a new thread must
// first be made, and then queues behind every thread that already runs, which on a busy machine
// takes milliseconds. A few are kept, as many as the step and request threads that usually run at
// once; beyond that, a thread ends with its routine. Never destroyed: the waiting threads outlive
// every static object.
class SpareThreads {
 public:
  // Runs `routine` on a waiting thread, or on a new one that stays when it is done; false when no
  // thread can be made.
  bool Run(std::function<void()>& routine) {
    bool handed = false;
    {
      std::lock_guard lock(mutex_);
      // Every routine already handed over has a waiting thread of its own to take it.
      if (waiting_ > routines_.size()) {
        routines_.push_back(std::move(routine));
        queued_.store(routines_.size(), std::memory_order_release);
        handed = true;
      }
    }
    if (handed) {
      // Outside the lock, so that the thread woken need not wait for it.
      handed_.notify_one();
      return true;
    }
    try {
      std::thread([this, first = std::move(routine)]() mutable {
        PreferShortTurns(true);
        Serve(std::move(first));
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kKept = 4;
  // How long a thread watches for the next routine before it sleeps: about what a step takes
  // between two requests, and little beside a request's own time.
  static constexpr std::chrono::microseconds kWatch{50};

  void Serve(std::function<void()> routine) {
    for (;;) {
      routine();
      routine = nullptr;  // what it holds goes now, not when the next one comes
      std::unique_lock lock(mutex_);
      if (waiting_ >= kKept) return;
      ++waiting_;
      if (routines_.empty()) {
        // Watches for the next routine a moment before it sleeps: the requests of a step come
        // one right after another, and a thread that watches takes one without being woken.
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kWatch;
        while (queued_.load(std::memory_order_acquire) == 0 &&
               std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        }
        lock.lock();
      }
      handed_.wait(lock, [this] { return !routines_.empty(); });
      --waiting_;
      routine = std::move(routines_.front());
      routines_.pop_front();
      queued_.store(routines_.size(), std::memory_order_release);
    }
  }

  std::mutex mutex_;
  std::condition_variable handed_;
  std::deque<std::function<void()>> routines_;
  std::size_t waiting_ = 0;
  std::atomic<std::size_t> queued_{0};  // routines_.size(), for the watching threads
};

SpareThreads& Spares() {
  static auto* const spares = new SpareThreads;
  return *spares;
}

}  // namespace

bool ThreadHandle::Ended() const {
  if (!control_) return false;
  std::lock_guard lock(control_->mutex);
  return control_->ended;
}

bool ThreadHandle::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  if (!control_) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  std::unique_lock lock(control_->mutex);
  return control_->endedSignal.wait_until(lock, deadline, [this] { return control_->ended; });
}

void RefuseThreadsForTesting(bool refuse) { refuseThreads.store(refuse); }

ThreadHandle StartThread(std::function<void()> routine) {
  ThreadHandle handle;
  if (refuseThreads.load()) return handle;
  auto control = std::make_shared<ThreadControl>();
  std::function<void()> run = [control, routine = std::move(routine)] {
    currentControl = control.get();
    routine();
    currentControl = nullptr;
    {
      std::lock_guard lock(control->mutex);
      control->ended = true;
    }
    control->endedSignal.notify_all();
  };
  if (!Spares().Run(run)) return handle;
  handle.control_ = std::move(control);
  return handle;
}

ThreadHandle StartThread(ThreadRoutine routine, int parameter) {
  return StartThread([routine, parameter] { routine(parameter); });
}

bool KillThread(const ThreadHandle& thread) {
  ThreadControl* control = thread.control_.get();
  if (control == nullptr) return false;
  std::lock_guard lock(control->mutex);
  control->cancelRequested.store(true, std::memory_order_release);
  if (control->wake != nullptr) (*control->wake)();
  return true;
}

bool CancelRequested() noexcept {
  return currentControl != nullptr &&
         currentControl->cancelRequested.load(std::memory_order_acquire);
}

CancelWaker::CancelWaker(std::function<void()> wake)
    : control_(currentControl), wake_(std::move(wake)) {
  if (control_ == nullptr) return;
  std::lock_guard lock(control_->mutex);
  previous_ = control_->wake;
  control_->wake = &wake_;
}

CancelWaker::~CancelWaker() {
  if (control_ == nullptr) return;
  std::lock_guard lock(control_->mutex);
  control_->wake = previous_;
}

}  // namespace vantorel
