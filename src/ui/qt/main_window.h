// The one window: the share-page address, the captcha and its code, and the three addresses.
// Its handlers start the steps on threads of their own and copy addresses to the clipboard; the
// steps reach the controls only through the control operations.
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// The control names are Chinese identifiers, which moc cannot read; it needs none of these.
#ifndef Q_MOC_RUN
#include "ui/qt/form.h"
#include "ui/qt/window_controls.h"
#include "ui/qt/x11_placement.h"
#include "ui/window_handlers.h"
#include "workflow/retrieval_state.h"
#include "workflow/steps.h"
#endif

namespace vantorel::ui {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The outer size, frame and title bar included where a window manager draws them.
  static constexpr QSize kOuterSize{kOuterWidth, kOuterHeight};

  // `state` must outlive every step the window starts.
  explicit MainWindow(RetrievalState& state, ServiceSettings settings = {});

  const Form& form() const { return form_; }
  ControlOperations& controls() { return controls_; }

  void StartCaptchaStep() { handlers_.StartCaptchaStep(); }
  void StartAddressStep() { handlers_.StartAddressStep(); }

  // Runs when the user closes the window, in place of closing it; the program ends the process
  // there. Without one the window just closes.
  void SetShutdown(std::function<void()> shutdown) { shutdown_ = std::move(shutdown); }

  // Steps started so far, and those still running.
  int StepsStarted() const { return handlers_.StepsStarted(); }
  int StepsRunning() const { return handlers_.StepsRunning(); }

  // Where the window's outer top-left corner goes: centred on the primary screen, each half
  // truncated toward zero.
  static QPoint CentredOrigin();

  // Keeps the outer size at kOuterSize, the frame included, once the window system has said what
  // frame it draws around the window as the user left it. The window fits itself when it is
  // shown, moved, resized or changes state; the program calls it too when the window system
  // has just given the window its frame. On X11 the window's placement does all this, driven by
  // the window manager's events, and this does nothing.
  void FitToFrame();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Whether a frame can be the window's: no side negative, and room for the controls inside.
  bool FrameLeavesRoom(const QMargins& frame) const;

  const Form form_;
  WindowControls controls_;
  WindowHandlers handlers_;
  std::function<void()> shutdown_;
  // A window manager changes the window's state, frame, place and size in a burst of events that
  // arrive one at a time; the fitting waits for the burst to end.
  QTimer fitting_;
  std::optional<QMargins> fittedFrame_;
  // Size and place under an X11 window manager; none elsewhere.
  std::unique_ptr<X11Placement> x11Placement_;
};

}  // namespace vantorel::ui
