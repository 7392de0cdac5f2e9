// The one window on Windows, of its own class (kWindowClass): the sixteen controls of the form,
// the handlers of their events, and the control operations the steps use. What the handlers
// start, and everything below the window, is shared with the other platforms.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/form_layout.h"
#include "workflow/controls.h"
#include "workflow/retrieval_state.h"
#include "workflow/steps.h"

struct HWND__;
struct tagMSG;

namespace vantorel {
struct Pixels;
}

namespace vantorel::ui {

class MainWindow {
 public:
  // Creates the window with its controls, centred on the primary screen and not yet shown, on the
  // calling thread, which must run its messages. `state` must outlive every step it starts.
  // When something cannot be made, StartFailure says what.
  explicit MainWindow(RetrievalState& state, ServiceSettings settings = {});
  // Destroys the window if it still exists; nothing of the shutdown runs.
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Empty when the window, its class, its controls and its message were all made; otherwise
  // what could not be, with the system's error code, for the user.
  const std::u16string& StartFailure() const;

  void Show();

  HWND__* handle() const;
  // The control at `index` in kForm, and the one the steps call `control`.
  HWND__* HandleAt(int index) const;
  HWND__* Handle(Control control) const;
  ControlKind KindOf(Control control) const;
  // The DPI the window is laid out for.
  int dpi() const;

  ControlOperations& controls();

  void StartCaptchaStep();
  void StartAddressStep();
  // Steps started so far, and those still running.
  int StepsStarted() const;
  int StepsRunning() const;

  // Runs when the window is about to be destroyed; the program ends the process there.
  void SetShutdown(std::function<void()> shutdown);

  // Takes the keyboard messages that move between the controls, as a dialog does (Tab and
  // Shift+Tab among them); the message loop dispatches only what this leaves.
  bool TakeDialogMessage(tagMSG& message);

  // The picture box's picture; on the window's thread. An empty one clears the box.
  void ShowPicture(Control control, const Pixels& picture);
  // The size of the picture the box shows, 0 x 0 for none.
  int PictureWidth() const;
  int PictureHeight() const;

  // The window's own data, known only to its file.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vantorel::ui
