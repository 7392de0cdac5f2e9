// Which window system the program takes, over what the environment offers; and Qt's messages
// held while its platform starts. The real program under each case is tests/e2e/displays.sh.
#include "ui/qt/window_system.h"

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

// One row of the table: what the environment offers (variables, what each display answers when
// asked, whether Qt's Wayland plugin is installed), then the platform and failure text the choice
// must give and which displays it may ask.
struct Case {
  const char* name;
  std::string userPlatform, xDisplay, waylandDisplay;
  bool xAccepts, waylandAccepts, pluginInstalled;
  std::string platform, failure;
  // The checks the choice may make: a display it does not need is never tried.
  bool xTried, waylandTried;
};

const std::string kNoDisplay = "no display to show the window on";

// Traced for "XWayland refusing, Wayland then": DISPLAY ":1" is asked first and refuses, so
// Wayland is asked, accepts with the plugin present, and the choice is "wayland" with both
// displays tried.
const std::vector<Case> kCases = {
    {"user's platform, nothing tried", "offscreen", ":0", "wayland-0", true, true, true, "", "",
     false, false},
    {"X display", "", ":0", "", true, false, false, "xcb", "", true, false},
    {"X display first, Wayland untried", "", ":0", "wayland-0", true, true, true, "xcb", "", true,
     false},
    {"XWayland refusing, Wayland then", "", ":1", "wayland-0", false, true, true, "wayland", "",
     true, true},
    {"Wayland alone", "", "", "wayland-0", false, true, true, "wayland", "", false, true},
    {"nothing set", "", "", "", false, false, false, "",
     kNoDisplay + " (neither DISPLAY nor WAYLAND_DISPLAY is set)", false, false},
    {"X refusing", "", ":9", "", false, false, false, "",
     kNoDisplay + ": the X display \":9\" refused the connection", true, false},
    {"Wayland refusing", "", "", "w", false, false, true, "",
     kNoDisplay + ": the Wayland display \"w\" refused the connection", false, true},
    {"Wayland without Qt's plugin", "", "", "w", false, true, false, "",
     kNoDisplay + ": the Wayland display \"w\" needs Qt's Wayland platform plugin (package "
                  "qt6-wayland), which is not installed",
     false, true},
    {"both refusing", "", ":9", "w", false, false, true, "",
     kNoDisplay + ": the X display \":9\" refused the connection; the Wayland display \"w\" "
                  "refused the connection",
     true, true},
};

TEST(WindowSystem, ChoiceOverWhatTheEnvironmentOffers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case starts with neither display recorded as tried.
    bool xTried = false, waylandTried = false;
    DisplayEnvironment environment;
    environment.userPlatform = c.userPlatform;
    environment.xDisplay = c.xDisplay;
    environment.waylandDisplay = c.waylandDisplay;
    // The lambdas capture the case and the flags by reference, so a call records that the choice
    // asked that display; the checks on which displays were tried rest on this.
    environment.xAccepts = [&] {
      xTried = true;
      return c.xAccepts;
    };
    environment.waylandAccepts = [&] {
      waylandTried = true;
      return c.waylandAccepts;
    };
    // The plugin check is not recorded: only the two displays are expected tried or not.
    environment.waylandPluginInstalled = [&] { return c.pluginInstalled; };
    const WindowSystemChoice choice = ChooseWindowSystem(environment);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.failure, c.failure);
    EXPECT_EQ(xTried, c.xTried);
    EXPECT_EQ(waylandTried, c.waylandTried);
  }
}

// What reached the handler installed before the guard; Qt's handlers are plain functions.
std::vector<std::string> passedOn;
// A null category is written as nothing before the colon.
void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  passedOn.push_back(std::string(context.category ? context.category : "") + ": " +
                     message.toStdString());
}

TEST(WindowSystem, MessagesWhileThePlatformStartsArePassedOnAfterwards) {
  // Installed before the guard, so the guard sits in front of Capture; the earlier handler is put
  // back at the end.
  const QtMessageHandler before = qInstallMessageHandler(Capture);
  {
    const PlatformStartGuard guard("xcb");
    qWarning("first");
    qInfo("second");
    // While the guard lives its messages are held, not yet passed on.
    EXPECT_TRUE(passedOn.empty());
  }
  // Ending the guard passes the held messages on in the order they were sent.
  EXPECT_EQ(passedOn, (std::vector<std::string>{"default: first", "default: second"}));
  // Once the guard is gone, messages go straight through again.
  qWarning("after");
  EXPECT_EQ(passedOn.back(), "default: after");
  qInstallMessageHandler(before);
}

}  // namespace
}  // namespace vantorel::ui
