#include "ui/win/window_controls.h"

#include <string>
#include <utility>

#include <windows.h>

#include "image/pixels.h"
#include "text/codepage.h"
#include "ui/win/main_window.h"

namespace vantorel::ui {

unsigned WindowControls::CarryOutMessage() {
  static const unsigned message = RegisterWindowMessageW(L"Vantorel.WindowControls.CarryOut");
  return message;
}

void WindowControls::CarryOut(std::intptr_t lParam) {
  // Sent from another thread and waiting for the answer: what OnWindowThread does. A message
  // posted, or sent from this thread, is none of its.
  if ((InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) != ISMEX_SEND) return;
  const std::function<void()>* work = nullptr;
  {
    const std::lock_guard lock(outstandingLock_);
    const auto found = outstanding_.find(lParam);
    if (found == outstanding_.end()) return;
    work = found->second;
    outstanding_.erase(found);
  }
  // The sending thread waits in SendMessageW until this returns: `work` lives until then.
  (*work)();
}

void WindowControls::OnWindowThread(const std::function<void()>& work) {
  const HWND window = window_.handle();
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    work();
    return;
  }
  std::intptr_t number = 0;
  {
    const std::lock_guard lock(outstandingLock_);
    number = ++lastNumber_;
    outstanding_.emplace(number, &work);
  }
  // A window that is gone answers nothing and runs nothing.
  SendMessageW(window, CarryOutMessage(), 0, number);
  const std::lock_guard lock(outstandingLock_);
  outstanding_.erase(number);
}

Text WindowControls::GetControlText(Control control) {
  Text text;
  OnWindowThread([&] {
    const HWND box = window_.Handle(control);
    if (box == nullptr || window_.KindOf(control) != ControlKind::kEditBox) return;
    std::u16string wide(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, u'\0');
    wide.resize(static_cast<std::size_t>(GetWindowTextW(
        box, reinterpret_cast<wchar_t*>(wide.data()), static_cast<int>(wide.size()))));
    text = Utf16ToGbk(wide);
  });
  return text;
}

void WindowControls::SetControlText(Control control, const Text& text) {
  OnWindowThread([&] {
    const HWND box = window_.Handle(control);
    const ControlKind kind = window_.KindOf(control);
    if (box == nullptr || (kind != ControlKind::kEditBox && kind != ControlKind::kLabel &&
                           kind != ControlKind::kWrappingLabel)) {
      return;
    }
    // A label breaks its lines at "\r\n" itself; an edit box starts showing a new text from its
    // beginning.
    const std::u16string wide = GbkToUtf16(text);
    SetWindowTextW(box, reinterpret_cast<const wchar_t*>(wide.c_str()));
    UpdateWindow(box);
  });
}

void WindowControls::SetControlPicture(Control control, const Bytes& picture) {
  // Decoded here, on the calling thread, so that a step does not hold the window up with it.
  const Pixels pixels = DecodePixels(picture);
  OnWindowThread([&] { window_.ShowPicture(control, pixels); });
}

void WindowControls::SetControlDisabled(Control control, bool disabled) {
  OnWindowThread([&] {
    const HWND box = window_.Handle(control);
    if (box == nullptr) return;
    // The focus goes on to the next control, as it does when a dialog's control is disabled,
    // rather than nowhere: a button that started a step takes its own turn off.
    if (disabled && GetFocus() == box) {
      SetFocus(GetNextDlgTabItem(window_.handle(), box, FALSE));
    }
    EnableWindow(box, disabled ? FALSE : TRUE);
    UpdateWindow(box);
  });
}

}  // namespace vantorel::ui
