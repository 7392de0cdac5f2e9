#include "step_harness.h"

#include <algorithm>
#include <thread>

#include "stand_in_service.h"

namespace vantorel::testing {

using Clock = std::chrono::steady_clock;

const char* StepName(Step step) { return step == Step::kCaptcha ? "captcha step" : "address step"; }

bool IsJpeg(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

void ObservedControls::SetControlText(Control control, const Text& text) {
  Record({Write::kText, control, text.str()});
  window_.SetControlText(control, text);
}

void ObservedControls::SetControlPicture(Control control, const Bytes& picture) {
  // The picture is kept as a string of its bytes, so IsJpeg can check it later.
  Record({Write::kPicture, control, std::string(picture.view())});
  window_.SetControlPicture(control, picture);
}

void ObservedControls::SetControlDisabled(Control control, bool disabled) {
  Record({Write::kDisabled, control, disabled ? "1" : "0"});
  window_.SetControlDisabled(control, disabled);
}

std::vector<Write> ObservedControls::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t ObservedControls::WriteCount() const {
  std::lock_guard lock(mutex_);
  return writes_.size();
}

void ObservedControls::Clear() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}

void ObservedControls::Record(Write write) {
  std::lock_guard lock(mutex_);
  writes_.push_back(std::move(write));
}

StepDriver::StepDriver(StepHarness harness)
    : harness_(std::move(harness)), observed_(*harness_.controls) {
  if (!harness_.startStep) {
    // With no starter given, steps run on threads from StartThread.
    harness_.startStep = [](std::function<void()> routine) {
      return StartThread(std::move(routine));
    };
  }
}

// A step that overran still uses the state, the window and the observer: it is given the
// longest any step was allowed before they go.
StepDriver::~StepDriver() {
  // All threads share one deadline: with limits of 2 s and 10 s used so far, three overrunning
  // threads get 10 s together, not 10 s each.
  const Clock::time_point deadline = Clock::now() + longestLimit_;
  for (const ThreadHandle& thread : running_)
    thread.WaitUntil(deadline);
}

void StepDriver::Wait() {
  ++hookRuns_;
  if (harness_.whileWaiting) harness_.whileWaiting();
}

// done is checked before the deadline, so a condition that already holds returns true even with a
// zero limit.
bool StepDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    Wait();
    std::this_thread::sleep_until(std::min(deadline, Clock::now() + harness_.waitSlice));
  }
}

bool StepDriver::Run(Step step, const ServiceSettings& settings, std::chrono::milliseconds limit,
                     int copies) {
  if (broken_) return false;
  longestLimit_ = std::max(longestLimit_, limit);
  // Dropping threads already seen to end keeps running_ from growing across runs; the destructor
  // waits only for the rest.
  std::erase_if(running_, [](const ThreadHandle& thread) { return thread.Ended(); });
  // Shared with the step threads, which may outlive this call when they overrun.
  const auto steps = std::make_shared<RetrievalSteps>(*harness_.state, observed_, settings);
  std::vector<ThreadHandle> threads;
  for (int i = 0; i < copies; ++i) {
    ThreadHandle thread = harness_.startStep([steps, step] {
      if (step == Step::kCaptcha) {
        steps->FetchCaptcha();
      } else {
        steps->FetchAddresses();
      }
    });
    // A thread that fails to start marks the driver broken, but the loop still starts the rest,
    // and Run waits for those before returning false.
    if (!thread) {
      broken_ = true;
      continue;
    }
    threads.push_back(thread);
    running_.push_back(thread);
  }
  // Each wait ends as soon as its thread does; the hook runs between slices.
  const Clock::time_point deadline = Clock::now() + limit;
  // The threads are waited for in turn against one deadline: with a 1000 ms limit, if the first
  // takes 800 ms, the second has only the remaining 200 ms.
  for (const ThreadHandle& thread : threads) {
    while (!thread.WaitUntil(std::min(deadline, Clock::now() + harness_.waitSlice))) {
      if (Clock::now() >= deadline) {
        broken_ = true;
        return false;
      }
      Wait();
    }
  }
  // Runs the hook at least once per finished Run, even when every thread ended within its first
  // slice.
  Wait();
  return !broken_;
}

ServiceSettings ProgramSettings(const std::string& host) {
  ServiceSettings settings;
  settings.host = Text(host);
  return settings;
}

void NormalRetrieval(StepDriver& driver, const std::string& shareUrl, const std::string& host,
                     std::vector<std::string>& failures, int overlap) {
  const ServiceSettings settings = ProgramSettings(host);
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
      settings.pageTimeout * 2 + std::chrono::seconds(settings.captchaTimeoutSeconds));
  const auto fail = [&failures](const std::string& what) {
    failures.push_back("normal retrieval: " + what);
  };

  driver.window().SetControlText(Control::编辑框_文件下载页面地址, Text(shareUrl));
  driver.window().SetControlText(Control::编辑框_验证码, Text(StandInService::kCode));
  // Typing goes to the window directly rather than through the observer; the clear drops writes
  // left by earlier runs.
  driver.observed().Clear();
  if (!driver.Run(Step::kCaptcha, settings, limit, overlap)) {
    fail("the captcha step did not end");
    return;
  }
  std::vector<Write> writes = driver.observed().Writes();
  int labels = 0;
  int pictures = 0;
  // Each write must be either the description on the info label or a JPEG in the picture box; with
  // overlap 2, exactly two of each are expected.
  for (const Write& write : writes) {
    if (write.kind == Write::kText && write.control == Control::标签_文件信息显示 &&
        write.value == StandInService::Description().str()) {
      ++labels;
    } else if (write.kind == Write::kPicture && write.control == Control::图片框1 &&
               IsJpeg(write.value)) {
      ++pictures;
    } else {
      fail("the captcha step made an unexpected write to control " +
           std::to_string(static_cast<int>(write.control)));
    }
  }
  if (labels != overlap || pictures != overlap) {
    fail("the captcha step showed " + std::to_string(labels) + " descriptions and " +
         std::to_string(pictures) + " pictures for " + std::to_string(overlap) + " steps");
  }

  driver.observed().Clear();
  if (!driver.Run(Step::kAddress, settings, limit)) {
    fail("the address step did not end");
    return;
  }
  writes = driver.observed().Writes();
  const std::vector<Write> expected = {
      TextWrite(Control::编辑框_普通下载地址, Text(StandInService::kPlainAddress)),
      TextWrite(Control::编辑框_迅雷下载地址, Text(StandInService::kThunder)),
      TextWrite(Control::编辑框_快车下载地址, Text(StandInService::kFlashget))};
  if (writes != expected) {
    std::string shown;
    for (const Write& write : writes)
      shown += " [" + std::to_string(static_cast<int>(write.control)) + "] " + write.value;
    fail("the address step wrote" + shown);
  }
}

}  // namespace vantorel::testing
