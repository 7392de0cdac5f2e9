// Running the two steps as the window runs them, for tests that drive whole retrievals: each step
// on a step thread of its own, with the test's thread waiting for it the way the window's thread
// does, running the caller's hook all the while (a window passes its event loop and a heartbeat).
// No test framework is needed: failures come back as text.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control_write.h"
#include "web/threads.h"
#include "workflow/controls.h"
#include "workflow/retrieval_state.h"
#include "workflow/steps.h"

namespace vantorel::testing {

enum class Step { kCaptcha, kAddress };

const char* StepName(Step step);

// What the caller provides: its window, its retrieval state, and how its thread waits.
struct StepHarness {
  StepHarness(ControlOperations& window, RetrievalState& retrieval, std::function<void()> hook = {})
      : controls(&window), state(&retrieval), whileWaiting(std::move(hook)) {}

  // The window the steps talk to. The runners type the share-page address and the code into it
  // with SetControlText, as a user would, and read nothing else from it: every write the steps
  // make is observed on its way to the window.
  ControlOperations* controls = nullptr;
  RetrievalState* state = nullptr;
  // Run again and again on the waiting thread while steps run, at least every `waitSlice`; it
  // must return promptly. May be empty.
  std::function<void()> whileWaiting;
  std::chrono::milliseconds waitSlice{5};
  // Starts a step thread that runs `routine`; StartThread when empty.
  std::function<ThreadHandle(std::function<void()> routine)> startStep;
};

// Passes every call on to the caller's window and keeps a copy of each write, in order.
class ObservedControls : public ControlOperations {
 public:
  explicit ObservedControls(ControlOperations& window) : window_(window) {}

  Text GetControlText(Control control) override { return window_.GetControlText(control); }
  void SetControlText(Control control, const Text& text) override;
  void SetControlPicture(Control control, const Bytes& picture) override;
  void SetControlDisabled(Control control, bool disabled) override;

  std::vector<Write> Writes() const;
  std::size_t WriteCount() const;
  void Clear();

 private:
  void Record(Write write);

  ControlOperations& window_;
  mutable std::mutex mutex_;
  std::vector<Write> writes_;
};

// Runs steps through a harness. Steps that outlive their limit are not waited for any longer; the
// driver then calls itself broken, since a step that still runs may write to the state and the
// window at any time, and refuses to start more.
class StepDriver {
 public:
  explicit StepDriver(StepHarness harness);
  ~StepDriver();
  StepDriver(const StepDriver&) = delete;
  StepDriver& operator=(const StepDriver&) = delete;

  ControlOperations& window() { return *harness_.controls; }
  RetrievalState& state() { return *harness_.state; }
  ObservedControls& observed() { return observed_; }

  // Runs `copies` instances of `step` at once with `settings` (a double-click starts two) and
  // waits up to `limit` for all of them; true when all ended in time.
  bool Run(Step step, const ServiceSettings& settings, std::chrono::milliseconds limit,
           int copies = 1);
  // Waits, running the hook, until `done` says so or `limit` has passed; true when done.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
  bool broken() const { return broken_; }
  // How many times the hook has run so far.
  long hookRuns() const { return hookRuns_; }

 private:
  void Wait();

  StepHarness harness_;
  ObservedControls observed_;
  std::vector<ThreadHandle> running_;  // steps started, until seen ended
  bool broken_ = false;
  long hookRuns_ = 0;
  std::chrono::milliseconds longestLimit_{0};
};

// A normal retrieval on a stand-in: the address and the code typed, the captcha step, then the
// address step, both with the program's own timeouts. Checks that the label shows the
// description, the picture box a JPEG, and the three boxes the addresses; adds what was wrong to
// `failures`. `overlap` runs that many captcha steps at once, as a double-click does.
void NormalRetrieval(StepDriver& driver, const std::string& shareUrl, const std::string& host,
                     std::vector<std::string>& failures, int overlap = 1);

// The program's timeouts with the service at `host`.
ServiceSettings ProgramSettings(const std::string& host);

bool IsJpeg(const std::string& bytes);

}  // namespace vantorel::testing
