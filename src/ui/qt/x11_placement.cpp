#include "ui/qt/x11_placement.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace vantorel::ui {

namespace {

// How often the manager is asked for the same frame and state before the placement leaves the
// window where the manager keeps it. A request and the configure events it brings may cross,
// which asks again for the same; a manager that grants requests needs two or three.
constexpr int kMaxRequests = 8;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A reply; its error, should the window be gone meanwhile, is dropped here rather than reported
// as an event.
template <class T>
Reply<T> Take(T* reply, xcb_generic_error_t* error) {
  std::free(error);
  return {reply, &std::free};
}

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_generic_error_t* error = nullptr;
  const auto reply =
      Take(xcb_intern_atom_reply(
               connection,
               xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
               &error),
           error);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property's 32-bit items; empty when it is not set.
std::vector<std::uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property, std::uint32_t maxItems) {
  xcb_generic_error_t* error = nullptr;
  const auto reply = Take(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxItems),
          &error),
      error);
  if (!reply || reply->format != 32) return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

// The window's ancestor that is a child of the root: the manager's frame, or the window itself
// when no manager has reparented it. None when the window is gone.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window) {
  for (;;) {
    xcb_generic_error_t* error = nullptr;
    const auto tree =
        Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error), error);
    if (!tree) return XCB_WINDOW_NONE;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
}

struct Rectangle {
  QPoint origin;  // on the root window
  QSize size;     // border included
};

std::optional<Rectangle> OnRoot(xcb_connection_t* connection, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  const auto geometry =
      Take(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error), error);
  if (!geometry) return std::nullopt;
  error = nullptr;
  const auto position = Take(
      xcb_translate_coordinates_reply(
          connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), &error),
      error);
  if (!position) return std::nullopt;
  // Coordinates inside a window start inside its border.
  const int border = geometry->border_width;
  return Rectangle{QPoint(position->dst_x - border, position->dst_y - border),
                   QSize(geometry->width + 2 * border, geometry->height + 2 * border)};
}

bool IsMapped(xcb_connection_t* connection, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  const auto attributes =
      Take(xcb_get_window_attributes_reply(connection,
                                           xcb_get_window_attributes(connection, window), &error),
           error);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): eighteen CARD32, the flags first and win_gravity last.
bool HasStaticGravity(xcb_connection_t* connection, xcb_window_t window) {
  constexpr std::uint32_t kWinGravityFlag = 1u << 9;
  const std::vector<std::uint32_t> hints =
      Property32(connection, window, XCB_ATOM_WM_NORMAL_HINTS, 18);
  return hints.size() == 18 && (hints[0] & kWinGravityFlag) != 0 && hints[17] == XCB_GRAVITY_STATIC;
}

int Round(qreal value) { return static_cast<int>(std::lround(value)); }

}  // namespace

std::unique_ptr<X11Placement> X11Placement::ForWindow(QWidget& window, QSize outer, QPoint origin,
                                                      FrameFits frameFits) {
  if (X11Connection() == nullptr) return nullptr;
  return std::unique_ptr<X11Placement>(
      new X11Placement(window, outer, origin, std::move(frameFits)));
}

X11Placement::X11Placement(QWidget& window, QSize outer, QPoint origin, FrameFits frameFits)
    : window_(window), outer_(outer), origin_(origin), frameFits_(std::move(frameFits)) {
  settling_.setSingleShot(true);
  settling_.setInterval(0);
  connect(&settling_, &QTimer::timeout, this, &X11Placement::Settle);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Placement::~X11Placement() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

// Observes and passes on: Qt handles every event as before.
bool X11Placement::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  (void)result;
  if (eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
  const WId id = window_.internalWinId();
  if (id == 0) return false;
  const auto window = static_cast<xcb_window_t>(id);
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  xcb_window_t about = XCB_WINDOW_NONE;
  switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
      about = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
      break;
    case XCB_CONFIGURE_NOTIFY:
      about = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
      break;
    case XCB_REPARENT_NOTIFY:
      about = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
      break;
    case XCB_PROPERTY_NOTIFY:
      // _NET_FRAME_EXTENTS, _NET_WM_STATE, WM_STATE: any of the window's properties may say
      // something of its frame or state, and they change seldom.
      about = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
      break;
    default:
      break;
  }
  if (about == window || (about != XCB_WINDOW_NONE && about == frameWindow_)) {
    settling_.start();
  }
  return false;
}

void X11Placement::Settle() {
  xcb_connection_t* connection = X11Connection();
  const WId id = window_.internalWinId();
  const QWindow* handle = window_.windowHandle();
  if (connection == nullptr || id == 0 || handle == nullptr) return;
  const auto window = static_cast<xcb_window_t>(id);
  if (!IsMapped(connection, window)) return;

  // Maximised, full screen, hidden or shaded, the manager decides the window's size and its
  // frame; resizing the window would end that state. Once it is undone, the window is settled
  // again.
  static constexpr std::array<std::string_view, 5> kManagedStates{
      "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
      "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SHADED"};
  if (atoms_[0] == XCB_ATOM_NONE) {
    atoms_[0] = Atom(connection, "_NET_WM_STATE");
    atoms_[1] = Atom(connection, "_NET_FRAME_EXTENTS");
    for (std::size_t i = 0; i < kManagedStates.size(); ++i) {
      atoms_[2 + i] = Atom(connection, kManagedStates[i]);
    }
  }
  std::uint32_t state = 0;
  for (const std::uint32_t atom : Property32(connection, window, atoms_[0], 64)) {
    for (std::size_t i = 0; i < kManagedStates.size(); ++i) {
      if (atom == atoms_[2 + i]) state |= 1u << i;
    }
  }
  if (state != 0) {
    askedForFrame_.reset();
    return;
  }

  // Without a frame the manager draws nothing around the window (or there is no manager), and
  // the place Qt asked for when the window was shown stands.
  const xcb_window_t frameWindow = TopLevelOf(connection, window);
  if (frameWindow == XCB_WINDOW_NONE || frameWindow == window) return;
  if (frameWindow != frameWindow_) {
    // The frame's own moves and resizes come as events too: a manager may change the frame
    // after the window inside it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, frameWindow, XCB_CW_EVENT_MASK, &mask)));
    frameWindow_ = frameWindow;
  }
  const std::optional<Rectangle> client = OnRoot(connection, window);
  if (!client) return;
  // The frame as the manager reports it (EWMH: left, right, top, bottom), or else as its frame
  // window draws it.
  QMargins sides;
  const std::vector<std::uint32_t> extents = Property32(connection, window, atoms_[1], 4);
  if (extents.size() == 4) {
    sides = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                     static_cast<int>(extents[1]), static_cast<int>(extents[3]));
  } else {
    const std::optional<Rectangle> frame = OnRoot(connection, frameWindow);
    if (!frame) return;
    const QPoint topLeft = client->origin - frame->origin;
    const QPoint bottomRight =
        (frame->origin + QPoint(frame->size.width(), frame->size.height())) -
        (client->origin + QPoint(client->size.width(), client->size.height()));
    sides = QMargins(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y());
  }
  if (sides.left() < 0 || sides.top() < 0 || sides.right() < 0 || sides.bottom() < 0) return;

  // Qt's logical pixels for the sizes it keeps; the screen's pixels for the X server.
  const qreal ratio = handle->devicePixelRatio();
  const QMargins frame(Round(sides.left() / ratio), Round(sides.top() / ratio),
                       Round(sides.right() / ratio), Round(sides.bottom() / ratio));
  if (!frameFits_(frame)) return;
  const QSize clientSize = outer_.shrunkBy(frame);
  const QSize wantedSize(Round(clientSize.width() * ratio), Round(clientSize.height() * ratio));
  const QPoint outerOrigin = client->origin - QPoint(sides.left(), sides.top());

  // Someone moved the window (the user, through the manager) since it was at its place with
  // this frame: it stays where it was put.
  if (!placed_ && atPlace_ && atPlace_->first == sides && atPlace_->second != outerOrigin) {
    placed_ = true;
  }
  const QPoint wantedOrigin =
      placed_ ? outerOrigin : QPoint(Round(origin_.x() * ratio), Round(origin_.y() * ratio));
  if (outerOrigin == wantedOrigin && client->size == wantedSize) {
    atPlace_.emplace(sides, outerOrigin);
    return;
  }
  atPlace_.reset();

  if (askedForFrame_ != sides) {
    askedForFrame_ = sides;
    requests_ = 0;
  }
  if (requests_ >= kMaxRequests) {
    placed_ = true;
    return;
  }
  ++requests_;
  // The size hints first: a manager grants no size outside them. Qt asks for its own idea of
  // the place on the way, which the request below replaces.
  if (window_.minimumSize() != clientSize || window_.maximumSize() != clientSize) {
    window_.setFixedSize(clientSize);
  }
  // With the static gravity the place asked for is the window's own; with any other Qt sets
  // (north-west) it is the frame's top-left corner (ICCCM 4.1.5).
  const QPoint at = HasStaticGravity(connection, window)
                        ? wantedOrigin + QPoint(sides.left(), sides.top())
                        : wantedOrigin;
  const std::array<std::uint32_t, 4> values{static_cast<std::uint32_t>(at.x()),
                                            static_cast<std::uint32_t>(at.y()),
                                            static_cast<std::uint32_t>(wantedSize.width()),
                                            static_cast<std::uint32_t>(wantedSize.height())};
  xcb_configure_window(connection, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values.data());
  xcb_flush(connection);
}

}  // namespace vantorel::ui
