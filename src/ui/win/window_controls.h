// The control operations on the Win32 window. Called on the window's own thread they act at once;
// called on any other thread they are carried to the window's thread with SendMessageW, which
// returns when the window has carried them out, so a step waits while the window is busy.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "workflow/controls.h"

struct HWND__;

namespace vantorel::ui {

class MainWindow;

class WindowControls : public ControlOperations {
 public:
  // The message that carries an operation to the window's thread, registered with the system
  // under a name of this program's own; 0 when it could not be registered. Its lParam is only
  // the number of an operation this object has outstanding, never an address: any program may
  // send any message to a window.
  static unsigned CarryOutMessage();
  // Runs the outstanding operation numbered `lParam`, once, when it was sent from another thread
  // and is still waiting; anything else (a posted message, a number never given out or already
  // carried out) is ignored.
  void CarryOut(std::intptr_t lParam);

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
  // The operations waiting in OnWindowThread, by number.
  std::mutex outstandingLock_;
  std::map<std::intptr_t, const std::function<void()>*> outstanding_;
  std::intptr_t lastNumber_ = 0;
};

}  // namespace vantorel::ui
