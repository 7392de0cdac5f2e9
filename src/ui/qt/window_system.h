// Which window system the window goes to, chosen before Qt starts, and what the program says
// when there is none it can use.
#pragma once

#include <functional>
#include <string>

namespace vantorel::ui {

// What the environment offers, as far as the choice needs it. The checks run only when the
// choice gets to them; each stands for a connection tried or a file looked for.
struct DisplayEnvironment {
  std::string userPlatform;    // QT_QPA_PLATFORM
  std::string xDisplay;        // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY, or a note that WAYLAND_SOCKET hands one over
  std::function<bool()> xAccepts;
  std::function<bool()> waylandAccepts;
  std::function<bool()> waylandPluginInstalled;
};

struct WindowSystemChoice {
  // The Qt platform to start ("xcb" or "wayland"); empty to leave it to Qt, which takes the
  // user's QT_QPA_PLATFORM.
  std::string platform;
  // When no display can be used: what to say, in one line.
  std::string failure;
};

// An X display wins, XWayland inside a Wayland session included: there the window manager draws
// the frame the window was made for, and the window is placed where it was asked to be. A
// Wayland display serves only when there is no X display to use. A platform the user named
// always wins.
WindowSystemChoice ChooseWindowSystem(const DisplayEnvironment& environment);

// The environment of this process, with real connections tried.
DisplayEnvironment ThisEnvironment();

// Starting Qt's platform can still fail where the checks could not see it (a platform the user
// named, a plugin that will not load). While an object of this class lives, such a failure ends
// the process with one line naming `platform` and exit code 1, instead of Qt's abort with a page
// of advice; Qt's other messages wait, and are passed on when the object goes.
class PlatformStartGuard {
 public:
  explicit PlatformStartGuard(std::string platform);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace vantorel::ui
