// The control operations on the real window. Called on the window's own thread they act at once;
// called on a step thread they are carried to the window's thread and return when the control
// shows the change, so a step waits while the window is busy.
#pragma once

#include "ui/qt/form.h"
#include "workflow/controls.h"

class QObject;

namespace vantorel::ui {

class WindowControls : public ControlOperations {
 public:
  // `form` belongs to `window`, which must outlive every call.
  WindowControls(QObject* window, const Form& form) : window_(window), form_(form) {}

  Text GetControlText(Control control) override;
  void SetControlText(Control control, const Text& text) override;
  void SetControlPicture(Control control, const Bytes& picture) override;
  void SetControlDisabled(Control control, bool disabled) override;

 private:
  QObject* window_;
  const Form& form_;
};

}  // namespace vantorel::ui
