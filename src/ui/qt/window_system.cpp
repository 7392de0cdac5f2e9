/*
 * Picks the Qt platform before Qt starts by trying the X and Wayland displays the environment
 * names, and turns a failed platform start into a one-line exit. ChooseWindowSystem sees the
 * environment only through DisplayEnvironment, so the probes run lazily, in its order.
 * PlatformStartGuard and HoldOrFail share the process-wide `watch`: the constructor creates it and
 * installs HoldOrFail, the destructor restores the previous handler, replays the held messages and
 * deletes it. The guard must therefore live around Qt's platform start, and HoldOrFail runs only
 * while `watch` exists.
 */
#include "ui/qt/window_system.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace vantorel::ui {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// xcb_connect returns a connection object even when it fails, so its error flag decides and it is
// always disconnected.
bool XAccepts(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool accepted = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return accepted;
}

// Where libwayland-client looks for the compositor: WAYLAND_DISPLAY itself when it is a path,
// else a socket of that name in XDG_RUNTIME_DIR.
bool WaylandAccepts(const std::string& display) {
  std::string path = display;
  // `display` must be non-empty; ChooseWindowSystem calls this only after checking that.
  if (path.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address keeps the terminating zero only for a path shorter than sun_path, which is
  // 108 bytes on Linux.
  if (path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  // A successful connect only proves that something listens; the socket is closed at once.
  const bool accepted =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(socket);
  return accepted;
}

// Qt looks for platform plugins in QT_QPA_PLATFORM_PLUGIN_PATH, in the "platforms" folder of
// every plugin folder (QT_PLUGIN_PATH's, its own, the program's) and nowhere else.
bool WaylandPluginInstalled() {
  QStringList folders;
  const QString platformPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!platformPath.isEmpty()) folders << platformPath;
  QStringList pluginFolders =
      qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
  pluginFolders << QLibraryInfo::path(QLibraryInfo::PluginsPath)
                << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  for (const QString& folder : pluginFolders)
    folders << folder + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    // Any file of that prefix counts, such as libqwayland-egl.so.
    if (!QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

// ---- Starting Qt's platform -------------------------------------------------------------------

struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

// Qt's message handler is a plain function, so what it needs is process-wide; only the guard's
// lifetime sets it.
struct StartWatch {
  std::mutex mutex;
  std::string platform;
  QtMessageHandler previous = nullptr;
  std::vector<HeldMessage> held;
};
StartWatch* watch = nullptr;

// The context's strings are copied into QByteArrays because its pointers are good only during this
// call.
void HoldOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::lock_guard lock(watch->mutex);
  if (type == QtFatalMsg) {
    std::fprintf(stderr,
                 "vantorel: no display to show the window on: Qt could not start its platform "
                 "\"%s\"\n",
                 watch->platform.c_str());
    std::fflush(stderr);
    // The process holds nothing yet that needs an orderly end.
    std::_Exit(1);
  }
  watch->held.push_back(
      {type, context.file, context.function, context.category, context.line, text});
}

}  // namespace

WindowSystemChoice ChooseWindowSystem(const DisplayEnvironment& environment) {
  // Empty platform and empty failure: Qt takes QT_QPA_PLATFORM itself.
  if (!environment.userPlatform.empty()) return {};
  std::vector<std::string> refusals;
  if (!environment.xDisplay.empty()) {
    // Wayland is not probed at all once X accepts.
    if (environment.xAccepts()) return {"xcb", ""};
    refusals.push_back("the X display " + Quoted(environment.xDisplay) + " refused the connection");
  }
  if (!environment.waylandDisplay.empty()) {
    const std::string display = "the Wayland display " + Quoted(environment.waylandDisplay);
    if (!environment.waylandAccepts()) {
      refusals.push_back(display + " refused the connection");
    } else if (!environment.waylandPluginInstalled()) {
      refusals.push_back(display +
                         " needs Qt's Wayland platform plugin (package qt6-wayland), which is "
                         "not installed");
    } else {
      return {"wayland", ""};
    }
  }
  // Example: DISPLAY ":0" refused and WAYLAND_DISPLAY "wayland-0" accepted without the plugin
  // gives "no display to show the window on: the X display ":0" refused the connection; the
  // Wayland display "wayland-0" needs …".
  if (refusals.empty()) {
    return {"", "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
  }
  std::string failure = "no display to show the window on: " + refusals.front();
  for (std::size_t i = 1; i < refusals.size(); ++i)
    failure += "; " + refusals[i];
  return {"", failure};
}

DisplayEnvironment ThisEnvironment() {
  DisplayEnvironment environment;
  environment.userPlatform = Environment("QT_QPA_PLATFORM");
  environment.xDisplay = Environment("DISPLAY");
  environment.waylandDisplay = Environment("WAYLAND_DISPLAY");
  const std::string handedOver = Environment("WAYLAND_SOCKET");
  environment.xAccepts = [display = environment.xDisplay] { return XAccepts(display); };
  if (!handedOver.empty()) {
    // A compositor that started the program handed it a connected socket; trying it would
    // spend it.
    environment.waylandDisplay = "WAYLAND_SOCKET=" + handedOver;
    // The handed-over socket is counted as accepting without being touched.
    environment.waylandAccepts = [] { return true; };
  } else {
    environment.waylandAccepts = [display = environment.waylandDisplay] {
      return WaylandAccepts(display);
    };
  }
  environment.waylandPluginInstalled = WaylandPluginInstalled;
  return environment;
}

PlatformStartGuard::PlatformStartGuard(std::string platform) {
  watch = new StartWatch;
  watch->platform = std::move(platform);
  // The handler Qt had before is kept to restore and to replay through.
  watch->previous = qInstallMessageHandler(HoldOrFail);
}

PlatformStartGuard::~PlatformStartGuard() {
  // Restored before the replay, so a message arriving meanwhile goes to the previous handler, not
  // into `held` while it is walked.
  qInstallMessageHandler(watch->previous);
  for (const HeldMessage& message : watch->held) {
    const QMessageLogContext context(message.file.constData(), message.line,
                                     message.function.constData(), message.category.constData());
    watch->previous(message.type, context, message.text);
  }
  // Nulled so the next guard starts from a fresh `watch`.
  delete std::exchange(watch, nullptr);
}

}  // namespace vantorel::ui
