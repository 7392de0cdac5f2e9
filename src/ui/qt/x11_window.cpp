#include "ui/qt/x11_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace vantorel::ui {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's X connection; none on another platform. The offscreen platform offers the X11
// interface too, without a connection behind it.
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type,
                                         std::uint32_t length) {
  return {
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, property, type, 0, length), nullptr),
      &std::free};
}

// WM_CLASS as written: two strings, each ending in a zero byte (ICCCM 4.1.2.5).
std::string WindowClassProperty(xcb_connection_t* connection, xcb_window_t window) {
  const auto reply = Property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
  if (!reply || reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

}  // namespace

void CreateWithWindowClass(QWidget& window, std::string_view windowClass) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // Qt's X11 platform writes WM_CLASS when it creates a native window, its class half taken
  // from the application's name at the first window and kept from then on. So the name is the
  // class while the window is made, and the application's own again at once.
  const QString applicationName = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(
      QString::fromUtf8(windowClass.data(), static_cast<qsizetype>(windowClass.size())));
  const auto window_id = static_cast<xcb_window_t>(window.winId());
  QCoreApplication::setApplicationName(applicationName);

  // Should a Qt take the class afresh for each window, write it here, still before the window is
  // mapped. The type is STRING, which Xlib's XGetClassHint, the call window managers use,
  // accepts; the bytes are UTF-8, as Qt writes them.
  std::string value = WindowClassProperty(connection, window_id);
  const std::size_t instanceEnd = value.find('\0');
  std::string wanted = value.substr(0, instanceEnd == std::string::npos ? 0 : instanceEnd);
  wanted.push_back('\0');
  wanted.append(windowClass).push_back('\0');
  if (value == wanted) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_id, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(wanted.size()), wanted.data());
  xcb_flush(connection);
}

void OfferFixedSizeOnly(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // Motif's MwmUtil.h: the hints are flags, functions, decorations, input mode and status.
  enum : std::uint32_t { kFunctions = 1, kDecorations = 2 };
  enum : std::uint32_t { kFunctionMove = 4, kFunctionMinimize = 8, kFunctionClose = 32 };
  enum : std::uint32_t {
    kDecorBorder = 2,
    kDecorTitle = 8,
    kDecorMenu = 16,
    kDecorMinimize = 32,
  };
  const std::array<std::uint32_t, 5> hints{
      kFunctions | kDecorations, kFunctionMove | kFunctionMinimize | kFunctionClose,
      kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize, 0, 0};
  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      motif, motif, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

}  // namespace vantorel::ui
