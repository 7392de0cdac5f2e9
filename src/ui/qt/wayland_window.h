// Natively on Wayland: the window keeps its fixed size whatever the compositor asks of it.
#pragma once

#include <QSize>
#include <functional>

namespace vantorel::ui {

// From now on the program's top-level windows on Wayland are of the fixed size `geometry`, the
// window geometry the compositor sees (Qt's own title bar and borders included):
// - their minimum and maximum size hints are `geometry`; Qt before 6.5 sends the size inside
//   its title bar and borders instead, smaller than the window it commits;
// - a configure that would maximise one or make it full screen is declined, not acknowledged,
//   and the state taken back: xdg-shell requires a maximised window to take the size the
//   compositor gives it, and a strict compositor ends a client that commits another, which is
//   what Qt does with a window of fixed size. Full screen would only put the window on black,
//   and Qt 6.4, taking its title bar off for it, leaves the controls that fill their own
//   background (the picture box) black after it;
// - `configured` runs after each configure Qt has taken in, before the window's next frame is
//   drawn, so that the window can fit itself to the title bar Qt has just put on it.
// It acts only in a program whose executable carries this file's hook into libwayland-client
// (the vantorel_ui library's link options export it), and does nothing on other platforms.
void HoldWaylandWindows(QSize geometry, std::function<void()> configured);

}  // namespace vantorel::ui
