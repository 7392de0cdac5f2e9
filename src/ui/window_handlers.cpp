/*
 * Starts the two retrieval steps on threads of their own and copies a stored address to the
 * clipboard when an address box is double-clicked. Each step thread gets its own RetrievalSteps
 * built from the shared state, controls and settings, and a share of the census, so the counts
 * stay valid even if the handlers go first. CopyFor links each address box to the RetrievalState
 * field it copies and the message reported after it.
 */
#include "ui/window_handlers.h"

#include <utility>

#include "text/codepage.h"
#include "ui/window_texts.h"
#include "web/threads.h"

namespace vantorel::ui {

namespace {

struct Copy {
  Control box;
  SharedValue<Text> RetrievalState::* field;
  Text message;
};

// A linear search over three entries; any other control gives nullptr, and CopyAddress then does
// nothing.
const Copy* CopyFor(Control box) {
  static const Copy copies[] = {
      {Control::编辑框_普通下载地址, &RetrievalState::plainAddress,
       GbkLiteral(u8"已经成功复制普通地址\r\n")},
      {Control::编辑框_迅雷下载地址, &RetrievalState::thunderAddress,
       GbkLiteral(u8"已经成功复制迅雷地址\r\n")},
      {Control::编辑框_快车下载地址, &RetrievalState::flashgetAddress,
       GbkLiteral(u8"已经成功复制快车地址\r\n")},
  };
  for (const Copy& copy : copies) {
    if (copy.box == box) return &copy;
  }
  return nullptr;
}

}  // namespace

WindowHandlers::WindowHandlers(RetrievalState& state, ControlOperations& controls,
                               ServiceSettings settings, PutOnClipboard clipboard)
    : state_(state),
      controls_(controls),
      settings_(std::move(settings)),
      clipboard_(std::move(clipboard)) {}

void WindowHandlers::StartCaptchaStep() {
  StartStep(&RetrievalSteps::FetchCaptcha);
  controls_.SetControlDisabled(Control::按钮_获取地址, false);
  controls_.SetControlDisabled(Control::按钮_获取验证码, true);
}

void WindowHandlers::StartAddressStep() {
  StartStep(&RetrievalSteps::FetchAddresses);
  controls_.SetControlDisabled(Control::按钮_获取验证码, false);
  controls_.SetControlDisabled(Control::按钮_获取地址, true);
}

void WindowHandlers::StartStep(void (RetrievalSteps::*step)() const) {
  // A copy of the pointer goes into the thread, so the census lives as long as the last step.
  std::shared_ptr<StepCensus> census = census_;
  ++census->started;
  ++census->running;
  ThreadHandle thread =
      StartThread([steps = RetrievalSteps(state_, controls_, settings_), step, census] {
        (steps.*step)();
        --census->running;
      });
  // A thread that never started undoes its running count; it still counts as started.
  if (!thread) --census->running;
  state_.workerThread.Set(std::move(thread));
}

void WindowHandlers::CopyAddress(Control box) {
  const Copy* copy = CopyFor(box);
  if (copy == nullptr) return;
  // Reads the box's field through the member pointer, not the box's shown text.
  const Text address = (state_.*(copy->field)).Get();
  controls_.SetControlText(Control::标签_文件信息显示,
                           clipboard_(address) ? ConcatText(copy->message, address) : CopyFailed());
}

}  // namespace vantorel::ui
