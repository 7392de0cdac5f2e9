#include "web/threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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

ThreadHandle StartThread(std::function<void()> routine) {
  ThreadHandle handle;
  auto control = std::make_shared<ThreadControl>();
  try {
    std::thread([control, routine = std::move(routine)] {
      currentControl = control.get();
      routine();
      currentControl = nullptr;
      {
        std::lock_guard lock(control->mutex);
        control->ended = true;
      }
      control->endedSignal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return handle;
  }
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
