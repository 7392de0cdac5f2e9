#include "ui/window_class.h"

#include <QGuiApplication>
#include <QWidget>
#include <string>

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vantorel::ui {

void SetWindowClass(QWidget& window, std::string_view instance, std::string_view windowClass) {
#ifdef VANTOREL_HAVE_XCB
  // The offscreen platform offers the X11 interface too, without a connection behind it.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || x11 == nullptr ||
      x11->connection() == nullptr) {
    return;
  }
  // WM_CLASS is two strings, each ending in a zero byte (ICCCM 4.1.2.5). Its type is STRING, so
  // that Xlib's XGetClassHint, which window managers use, accepts it; the bytes are UTF-8, as
  // Qt writes them for the application's class.
  std::string value;
  value.append(instance).push_back('\0');
  value.append(windowClass).push_back('\0');
  xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      8, static_cast<std::uint32_t>(value.size()), value.data());
  xcb_flush(x11->connection());
#else
  (void)window;
  (void)instance;
  (void)windowClass;
#endif
}

}  // namespace vantorel::ui
