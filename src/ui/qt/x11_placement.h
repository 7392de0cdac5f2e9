// The window's outer size and place under an X11 window manager, the frame included.
//
// A manager reparents the window into its frame, says what frame it draws (_NET_FRAME_EXTENTS,
// or only through the frame window it made), places the frame and answers the window's
// requests, each in an event of its own, in an order and with delays of its own choosing. The
// placement follows those events rather than a clock: after every burst it reads the window's
// state back from the X server and, while the window is in its plain state, asks for what is
// still missing. The place is the centred one until the window, once there, is moved away (by
// the user, through the manager) or the manager will not put it there; from then on it is
// wherever the frame's top-left corner is, and only the size follows a new frame.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace vantorel::ui {

class X11Placement : public QObject, public QAbstractNativeEventFilter {
 public:
  // Whether a frame (in logical pixels) leaves room for the window's content.
  using FrameFits = std::function<bool(const QMargins& frame)>;

  // Keeps `window`'s outer size at `outer` logical pixels, its frame included, and its outer
  // top-left corner at `origin` until it is moved away from there. None off X11. The window
  // must outlive the placement.
  static std::unique_ptr<X11Placement> ForWindow(QWidget& window, QSize outer, QPoint origin,
                                                 FrameFits frameFits);
  ~X11Placement() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  X11Placement(QWidget& window, QSize outer, QPoint origin, FrameFits frameFits);

  // Reads the window's state from the server and asks for what is missing.
  void Settle();

  QWidget& window_;
  const QSize outer_;
  const QPoint origin_;
  const FrameFits frameFits_;
  // Settling runs once the events in hand have been handled, one run for a whole burst.
  QTimer settling_;
  // The manager's frame window, once it has reparented the window into one.
  std::uint32_t frameWindow_ = 0;
  // The atoms the placement reads: _NET_WM_STATE, _NET_FRAME_EXTENTS and five states.
  std::array<std::uint32_t, 7> atoms_{};
  // The frame (in the screen's pixels) and the outer top-left corner the window last had when
  // it was at its place.
  std::optional<std::pair<QMargins, QPoint>> atPlace_;
  // The window was moved away from its centred place, or the manager would not put it there:
  // from then on it stays where it is.
  bool placed_ = false;
  // Requests made for the window's present frame: a manager that will not grant them (a tiling
  // one, say) is not asked forever.
  int requests_ = 0;
  std::optional<QMargins> askedForFrame_;
};

}  // namespace vantorel::ui
