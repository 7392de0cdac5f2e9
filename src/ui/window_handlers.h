// What the window's events start, the same whatever draws the window: a step on a thread of its
// own with the two buttons switched, or an address put on the clipboard and reported in the
// information label. The window calls these on its own thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "workflow/controls.h"
#include "workflow/retrieval_state.h"
#include "workflow/steps.h"

namespace vantorel::ui {

class WindowHandlers {
 public:
  // Puts a text on the clipboard, replacing what it held, and gives true; or leaves the clipboard
  // as it was when it cannot be had, and gives false.
  using PutOnClipboard = std::function<bool(const Text&)>;

  // `state` must outlive every step started here, and `controls` every call of them.
  WindowHandlers(RetrievalState& state, ControlOperations& controls, ServiceSettings settings,
                 PutOnClipboard clipboard);

  // Neither waits for the step nor looks at steps already running: any number may run at once.
  void StartCaptchaStep();
  void StartAddressStep();

  // A double-click on one of the three address boxes: the field the last address step left for
  // that box (never what the box shows) goes on the clipboard, and the label says so; or, when
  // the clipboard cannot be had, that the copy failed. Any other control copies nothing.
  void CopyAddress(Control box);

  // Steps started so far, and those still running.
  int StepsStarted() const { return census_->started.load(); }
  int StepsRunning() const { return census_->running.load(); }

 private:
  struct StepCensus {
    std::atomic<int> started{0};
    std::atomic<int> running{0};
  };

  void StartStep(void (RetrievalSteps::*step)() const);

  RetrievalState& state_;
  ControlOperations& controls_;
  const ServiceSettings settings_;
  PutOnClipboard clipboard_;
  // Shared with the step threads, which may outlive the window.
  std::shared_ptr<StepCensus> census_ = std::make_shared<StepCensus>();
};

}  // namespace vantorel::ui
