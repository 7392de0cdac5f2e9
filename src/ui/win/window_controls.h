// The control operations on the Win32 window. Called on the window's own thread they act at once;
// called on any other thread they are carried to the window's thread with SendMessageW, which
// returns when the window has carried them out, so a step waits while the window is busy.
#pragma once

#include <cstdint>
#include <functional>

#include "workflow/controls.h"

struct HWND__;

namespace vantorel::ui {

class MainWindow;

class WindowControls : public ControlOperations {
 public:
  // The message that carries an operation to the window's thread: WM_APP + 1. Its lParam points
  // to a std::function<void()> that the window's procedure calls (CarryOut).
  static constexpr unsigned kCarryOutMessage = 0x8000 + 1;
  static void CarryOut(std::intptr_t lParam);

  // `window` must outlive every call.
  explicit WindowControls(MainWindow& window) : window_(window) {}

  Text GetControlText(Control control) override;
  void SetControlText(Control control, const Text& text) override;
  void SetControlPicture(Control control, const Bytes& picture) override;
  void SetControlDisabled(Control control, bool disabled) override;

 private:
  // Runs `work` on the window's thread and returns when it is done; does nothing once the window
  // is gone.
  void OnWindowThread(const std::function<void()>& work);

  MainWindow& window_;
};

}  // namespace vantorel::ui
