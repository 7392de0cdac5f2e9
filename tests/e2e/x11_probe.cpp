// What a test needs of an X11 window beyond xdotool and xprop (scripts/close-window.py asks one
// to close):
//   x11_probe colours WINDOW X Y W H  prints how many colours the rectangle shows
//   x11_probe pixel WINDOW X Y        prints the colour of one pixel, as #rrggbb
//   x11_probe shot WINDOW FILE.png [X Y W H]
//                                     saves what it shows, or a rectangle of it (WINDOW "root"
//                                     for the screen)
//   x11_probe outer WINDOW            prints "MAP X Y W H": the map state (viewable, unviewable
//                                     or unmapped) and the outer rectangle on the screen, the
//                                     frame the window manager reports included (or, where it
//                                     reports none, the frame window it put the window in)
//   x11_probe state WINDOW add|remove STATE [STATE]
//                                     asks the window manager, as a pager or a key binding does,
//                                     to add or remove _NET_WM_STATE_<STATE> (FULLSCREEN,
//                                     MAXIMIZED_VERT, MAXIMIZED_HORZ...)
//   x11_probe icon WINDOW FILE.png    prints the sizes in _NET_WM_ICON, largest first; succeeds
//                                     when the largest holds FILE's pixels exactly
//   x11_probe allow-user USER         lets USER's programs on this machine use the display too
//                                     (host access for "localuser", as xhost +si:localuser:USER)
//   x11_probe watch-class SECONDS     watches for the next top-level window that is created and
//                                     mapped, and prints its WM_CLASS class half each time it is
//                                     read: "created CLASS" as soon as the window is seen,
//                                     "changed CLASS" on every change before it is mapped, and
//                                     "mapped CLASS" once it is; "none" for a window without one
//   x11_probe slow-manager EXTENTS_MS CONFIGURE_MS
//                                     a window manager of the simplest kind that answers late:
//                                     it puts each window in a frame (3, 3, 24, 3) where the
//                                     window asked to be (the frame's corner there, or the
//                                     window's with the static gravity), and grants every
//                                     request at once, but says what frame it drew
//                                     (_NET_FRAME_EXTENTS) EXTENTS_MS and where the window went
//                                     (the configure event ICCCM asks for) CONFIGURE_MS after
//                                     the window was mapped; runs until it is ended
#include <QImage>
#include <QSet>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  const auto reply = Own(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property's 32-bit items (CARDINAL, ATOM, WINDOW); empty when it is not set.
std::vector<std::uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property, std::uint32_t maxItems) {
  const auto reply = Own(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxItems),
      nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

// The class half of WM_CLASS: the second of its two zero-terminated strings.
std::string WindowClass(xcb_connection_t* connection, xcb_window_t window) {
  const auto reply = Own(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
      nullptr));
  if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) == 0) {
    return "none";
  }
  const std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  const std::size_t end = value.find('\0');
  if (end == std::string::npos) return "none";
  const std::string windowClass = value.substr(end + 1);
  return windowClass.substr(0, windowClass.find('\0'));
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window's ancestor that is a child of the root (the window itself when it is one).
xcb_window_t TopLevel(xcb_connection_t* connection, xcb_window_t window) {
  for (;;) {
    const auto tree =
        Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
}

// The rectangle as the screen shows it; a null image when it cannot be read.
QImage Grab(xcb_connection_t* connection, xcb_window_t window, int x, int y, int width,
            int height) {
  if (width <= 0 || height <= 0) {
    const auto geometry =
        Own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) return {};
    width = geometry->width;
    height = geometry->height;
  }
  const auto reply = Own(xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  // A depth-24 screen gives 32 bits a pixel, blue first on this byte order: Qt's RGB32.
  if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < width * height * 4) {
    return {};
  }
  return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32)
      .copy();
}

int Outer(xcb_connection_t* connection, xcb_window_t window) {
  const auto attributes = Own(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  const auto geometry =
      Own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  const auto position = Own(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, Root(connection), 0, 0), nullptr));
  if (!attributes || !geometry || !position) return 1;
  // _NET_FRAME_EXTENTS: left, right, top, bottom (EWMH). A manager that reports none may still
  // have reparented the window into a frame of its own: the window's ancestor that is a child
  // of the root. Without a manager the window is that child itself.
  std::vector<std::uint32_t> frame =
      Property32(connection, window, Atom(connection, "_NET_FRAME_EXTENTS"), 4);
  if (frame.size() != 4) {
    frame = {0, 0, 0, 0};
    const xcb_window_t frameWindow = TopLevel(connection, window);
    const auto topGeometry =
        Own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frameWindow), nullptr));
    if (frameWindow != window && topGeometry) {
      // Its outer corner, border included, is at its x and y on the root.
      const int left = position->dst_x - topGeometry->x;
      const int top = position->dst_y - topGeometry->y;
      const int outerWidth = topGeometry->width + 2 * topGeometry->border_width;
      const int outerHeight = topGeometry->height + 2 * topGeometry->border_width;
      frame = {static_cast<std::uint32_t>(left),
               static_cast<std::uint32_t>(outerWidth - left - geometry->width),
               static_cast<std::uint32_t>(top),
               static_cast<std::uint32_t>(outerHeight - top - geometry->height)};
    }
  }
  const char* map = attributes->map_state == XCB_MAP_STATE_VIEWABLE     ? "viewable"
                    : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE ? "unviewable"
                                                                        : "unmapped";
  std::printf("%s %d %d %u %u\n", map, position->dst_x - static_cast<int>(frame[0]),
              position->dst_y - static_cast<int>(frame[2]), geometry->width + frame[0] + frame[1],
              geometry->height + frame[2] + frame[3]);
  return 0;
}

// EWMH _NET_WM_STATE client message: data is action (0 remove, 1 add), the first and second
// property, and the source (2: a pager or the user's own request).
int RequestState(xcb_connection_t* connection, xcb_window_t window, const std::string& action,
                 const std::vector<std::string>& states) {
  if ((action != "add" && action != "remove") || states.empty() || states.size() > 2) return 2;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom(connection, "_NET_WM_STATE");
  message.data.data32[0] = action == "add" ? 1 : 0;
  for (std::size_t i = 0; i < states.size(); ++i)
    message.data.data32[1 + i] = Atom(connection, "_NET_WM_STATE_" + states[i]);
  message.data.data32[3] = 2;
  const xcb_void_cookie_t sent = xcb_send_event_checked(
      connection, 0, Root(connection),
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
      reinterpret_cast<const char*>(&message));
  return Own(xcb_request_check(connection, sent)) ? 1 : 0;
}

// _NET_WM_ICON is a list of images, each its width, its height and then its ARGB pixels.
int Icon(xcb_connection_t* connection, xcb_window_t window, const char* file) {
  const std::vector<std::uint32_t> data =
      Property32(connection, window, Atom(connection, "_NET_WM_ICON"), 16u << 20);
  std::size_t largest = data.size();
  std::uint64_t largestArea = 0;
  std::vector<std::uint32_t> sizes;
  for (std::size_t at = 0; at + 2 <= data.size();) {
    const std::uint64_t pixels = std::uint64_t{data[at]} * data[at + 1];
    if (at + 2 + pixels > data.size()) break;
    sizes.push_back(data[at]);
    if (pixels > largestArea) {
      largest = at;
      largestArea = pixels;
    }
    at += 2 + pixels;
  }
  if (largest == data.size()) {
    std::puts("no icon");
    return 1;
  }
  for (const std::uint32_t size : sizes)
    std::printf("%u ", size);
  std::puts("");
  const QImage expected =
      QImage(QString::fromLocal8Bit(file)).convertToFormat(QImage::Format_ARGB32);
  const std::uint32_t width = data[largest], height = data[largest + 1];
  if (expected.width() != static_cast<int>(width) ||
      expected.height() != static_cast<int>(height)) {
    std::printf("largest %ux%u, the file is %dx%d\n", width, height, expected.width(),
                expected.height());
    return 1;
  }
  // Qt keeps icons premultiplied and writes them back unpremultiplied, so a translucent pixel's
  // colour may come back a little off: the pictures are the same when they are the same
  // premultiplied.
  std::uint32_t differ = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const QRgb want = qPremultiply(expected.pixel(static_cast<int>(x), static_cast<int>(y)));
      const QRgb got = qPremultiply(data[largest + 2 + y * width + x]);
      if (got != want) ++differ;
    }
  }
  std::printf("largest %ux%u: %u pixels differ\n", width, height, differ);
  return differ == 0 ? 0 : 1;
}

// Events reach this process in the server's order, so every change of WM_CLASS made before the
// window was mapped arrives before the MapNotify that says it was.
int WatchClass(xcb_connection_t* connection, int seconds) {
  const xcb_window_t root = Root(connection);
  const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootMask);
  xcb_flush(connection);
  std::puts("watching");
  std::fflush(stdout);

  std::vector<xcb_window_t> watched;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = Own(xcb_poll_for_event(connection));
    if (!event) {
      if (xcb_connection_has_error(connection) != 0) return 1;
      poll(&descriptor, 1, 100);
      continue;
    }
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
      if (created->parent != root || created->override_redirect != 0) continue;
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, &mask);
      watched.push_back(created->window);
      // Read after the mask is in place: any later change comes as an event.
      const std::string windowClass = WindowClass(connection, created->window);
      if (windowClass != "none") std::printf("created %s\n", windowClass.c_str());
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (changed->atom == XCB_ATOM_WM_CLASS) {
        std::printf("changed %s\n", WindowClass(connection, changed->window).c_str());
      }
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
      bool ours = false;
      for (const xcb_window_t window : watched)
        ours = ours || window == mapped->window;
      const std::string windowClass = ours ? WindowClass(connection, mapped->window) : "none";
      // A window manager's frame has no class; the client inside it is mapped too.
      if (ours && windowClass != "none") {
        std::printf("mapped %s\n", windowClass.c_str());
        return 0;
      }
    }
    std::fflush(stdout);
  }
  std::puts("no window was mapped");
  return 1;
}

// ---- slow-manager ----

struct Pending {
  std::chrono::steady_clock::time_point due;
  xcb_window_t client;
  bool extents;  // else the configure event
};

struct Managed {
  xcb_window_t client;
  xcb_window_t frame;
};

class SlowManager {
 public:
  SlowManager(xcb_connection_t* connection, int extentsMs, int configureMs)
      : connection_(connection),
        root_(Root(connection)),
        extentsDelay_(extentsMs),
        configureDelay_(configureMs),
        extentsAtom_(Atom(connection, "_NET_FRAME_EXTENTS")) {}

  int Run() {
    const std::uint32_t mask =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Own(xcb_request_check(connection_, xcb_change_window_attributes_checked(
                                               connection_, root_, XCB_CW_EVENT_MASK, &mask)))) {
      std::fputs("x11_probe: another window manager runs\n", stderr);
      return 1;
    }
    Announce();
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    for (;;) {
      SendDue();
      auto event = Own(xcb_poll_for_event(connection_));
      if (!event) {
        if (xcb_connection_has_error(connection_) != 0) return 0;
        poll(&descriptor, 1, 5);
        continue;
      }
      Handle(event.get());
      xcb_flush(connection_);
    }
  }

 private:
  static constexpr std::uint32_t kLeft = 3, kRight = 3, kTop = 24, kBottom = 3;

  // EWMH: a check window naming itself, and the frame extents among what is supported, so that
  // clients read them.
  void Announce() {
    const xcb_window_t check = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t checkAtom = Atom(connection_, "_NET_SUPPORTING_WM_CHECK");
    for (const xcb_window_t window : {root_, check}) {
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, checkAtom, XCB_ATOM_WINDOW,
                          32, 1, &check);
    }
    const std::string name = "slow-manager";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, check,
                        Atom(connection_, "_NET_WM_NAME"), Atom(connection_, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    const std::array<xcb_atom_t, 3> supported{extentsAtom_, Atom(connection_, "_NET_WM_STATE"),
                                              Atom(connection_, "_NET_SUPPORTING_WM_CHECK")};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_,
                        Atom(connection_, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(supported.size()), supported.data());
    xcb_flush(connection_);
  }

  Managed* Find(xcb_window_t client) {
    for (Managed& managed : managed_) {
      if (managed.client == client) return &managed;
    }
    return nullptr;
  }

  // WM_NORMAL_HINTS (ICCCM 4.1.2.3): the flags first, win_gravity last of eighteen.
  bool StaticGravity(xcb_window_t client) {
    const std::vector<std::uint32_t> hints =
        Property32(connection_, client, XCB_ATOM_WM_NORMAL_HINTS, 18);
    return hints.size() == 18 && (hints[0] & (1u << 9)) != 0 && hints[17] == XCB_GRAVITY_STATIC;
  }

  // Where the frame goes for a window that asks to be at (x, y) (ICCCM 4.1.5).
  std::pair<int, int> FrameAt(xcb_window_t client, int x, int y) {
    if (StaticGravity(client)) return {x - static_cast<int>(kLeft), y - static_cast<int>(kTop)};
    return {x, y};
  }

  void Handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_MAP_REQUEST:
        Manage(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
        break;
      case XCB_CONFIGURE_REQUEST:
        Configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
        break;
      case XCB_UNMAP_NOTIFY:
        if (const Managed* managed =
                Find(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window)) {
          xcb_unmap_window(connection_, managed->frame);
        }
        break;
      case XCB_DESTROY_NOTIFY: {
        const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        for (std::size_t i = 0; i < managed_.size(); ++i) {
          if (managed_[i].client == gone) {
            xcb_destroy_window(connection_, managed_[i].frame);
            managed_.erase(managed_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
        // What was still due for it would go to the next window of its id.
        std::erase_if(pending_, [gone](const Pending& due) { return due.client == gone; });
        break;
      }
      default:
        break;
    }
  }

  void Manage(xcb_window_t client) {
    if (const Managed* managed = Find(client)) {
      xcb_map_window(connection_, client);
      xcb_map_window(connection_, managed->frame);
      return;
    }
    const auto geometry =
        Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr));
    if (!geometry) return;
    const auto [x, y] = FrameAt(client, geometry->x, geometry->y);
    const xcb_window_t frame = xcb_generate_id(connection_);
    // The client's unmapping and destruction come through its frame. A manager that missed
    // them would take a later window of the same id (the X server hands a closed connection's
    // ids to the next one) for the one it framed before, and leave it unframed.
    const std::uint32_t frameMask =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_create_window(
        connection_, XCB_COPY_FROM_PARENT, frame, root_, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(geometry->width + kLeft + kRight),
        static_cast<std::uint16_t>(geometry->height + kTop + kBottom), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &frameMask);
    xcb_change_save_set(connection_, XCB_SET_MODE_INSERT, client);
    xcb_reparent_window(connection_, client, frame, kLeft, kTop);
    // ICCCM 4.1.3.1: WM_STATE NormalState, no icon window.
    const xcb_atom_t wmState = Atom(connection_, "WM_STATE");
    const std::array<std::uint32_t, 2> normal{1, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2,
                        normal.data());
    xcb_map_window(connection_, client);
    xcb_map_window(connection_, frame);
    managed_.push_back({client, frame});
    const auto now = std::chrono::steady_clock::now();
    pending_.push_back({now + extentsDelay_, client, true});
    pending_.push_back({now + configureDelay_, client, false});
  }

  void Configure(const xcb_configure_request_event_t& request) {
    const Managed* managed = Find(request.window);
    if (managed == nullptr) {
      // Not mapped yet: granted as asked.
      std::vector<std::uint32_t> values;
      const std::uint16_t mask =
          request.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
      if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<std::uint32_t>(request.x));
      if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<std::uint32_t>(request.y));
      if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request.width);
      if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request.height);
      xcb_configure_window(connection_, request.window, mask, values.data());
      return;
    }
    const auto client = Own(xcb_get_geometry_reply(
        connection_, xcb_get_geometry(connection_, request.window), nullptr));
    const auto frame = Own(xcb_get_geometry_reply(
        connection_, xcb_get_geometry(connection_, managed->frame), nullptr));
    if (!client || !frame) return;
    int x = frame->x, y = frame->y;
    if (request.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y)) {
      const int askedX =
          request.value_mask & XCB_CONFIG_WINDOW_X
              ? request.x
              : (StaticGravity(request.window) ? frame->x + static_cast<int>(kLeft) : frame->x);
      const int askedY =
          request.value_mask & XCB_CONFIG_WINDOW_Y
              ? request.y
              : (StaticGravity(request.window) ? frame->y + static_cast<int>(kTop) : frame->y);
      std::tie(x, y) = FrameAt(request.window, askedX, askedY);
    }
    const std::uint32_t width =
        request.value_mask & XCB_CONFIG_WINDOW_WIDTH ? request.width : client->width;
    const std::uint32_t height =
        request.value_mask & XCB_CONFIG_WINDOW_HEIGHT ? request.height : client->height;
    const std::array<std::uint32_t, 4> frameValues{static_cast<std::uint32_t>(x),
                                                   static_cast<std::uint32_t>(y),
                                                   width + kLeft + kRight, height + kTop + kBottom};
    xcb_configure_window(connection_, managed->frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         frameValues.data());
    const std::array<std::uint32_t, 2> clientValues{width, height};
    xcb_configure_window(connection_, request.window,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, clientValues.data());
    pending_.push_back({std::chrono::steady_clock::now() + configureDelay_, request.window, false});
  }

  void SendDue() {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pending_.size();) {
      if (pending_[i].due > now) {
        ++i;
        continue;
      }
      const Pending due = pending_[i];
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      if (Find(due.client) == nullptr) continue;
      if (due.extents) {
        const std::array<std::uint32_t, 4> extents{kLeft, kRight, kTop, kBottom};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, due.client, extentsAtom_,
                            XCB_ATOM_CARDINAL, 32, 4, extents.data());
      } else {
        SendConfigureNotify(due.client);
      }
      xcb_flush(connection_);
    }
  }

  // ICCCM 4.1.5: a synthetic ConfigureNotify in root coordinates tells the client where it is.
  void SendConfigureNotify(xcb_window_t client) {
    const auto geometry =
        Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr));
    const auto position = Own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, client, root_, 0, 0), nullptr));
    if (!geometry || !position) return;
    xcb_configure_notify_event_t notify{};
    notify.response_type = XCB_CONFIGURE_NOTIFY;
    notify.event = client;
    notify.window = client;
    notify.x = position->dst_x;
    notify.y = position->dst_y;
    notify.width = geometry->width;
    notify.height = geometry->height;
    xcb_send_event(connection_, 0, client, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&notify));
  }

  xcb_connection_t* connection_;
  const xcb_window_t root_;
  const std::chrono::milliseconds extentsDelay_;
  const std::chrono::milliseconds configureDelay_;
  const xcb_atom_t extentsAtom_;
  std::vector<Managed> managed_;
  std::vector<Pending> pending_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: x11_probe colours WINDOW X Y W H | pixel WINDOW X Y | shot WINDOW FILE [X Y W H] |"
        " outer WINDOW | allow-user USER |"
        " state WINDOW add|remove STATE [STATE] | icon WINDOW FILE | watch-class SECONDS |"
        " slow-manager EXTENTS_MS CONFIGURE_MS\n",
        stderr);
    return 2;
  }
  const std::string command = argv[1];
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fputs("x11_probe: no display\n", stderr);
    return 1;
  }
  const xcb_window_t window = std::strcmp(argv[2], "root") == 0
                                  ? Root(connection)
                                  : static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
  int status = 2;
  if (command == "colours" && argc == 7) {
    const QImage image = Grab(connection, window, std::atoi(argv[3]), std::atoi(argv[4]),
                              std::atoi(argv[5]), std::atoi(argv[6]));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        colours.insert(image.pixel(x, y));
    }
    std::printf("%lld\n", static_cast<long long>(colours.size()));
    status = image.isNull() ? 1 : 0;
  } else if (command == "pixel" && argc == 5) {
    const QImage image = Grab(connection, window, std::atoi(argv[3]), std::atoi(argv[4]), 1, 1);
    if (!image.isNull()) std::printf("%s\n", qPrintable(image.pixelColor(0, 0).name()));
    status = image.isNull() ? 1 : 0;
  } else if (command == "shot" && (argc == 4 || argc == 8)) {
    const bool part = argc == 8;
    const QImage image =
        Grab(connection, window, part ? std::atoi(argv[4]) : 0, part ? std::atoi(argv[5]) : 0,
             part ? std::atoi(argv[6]) : 0, part ? std::atoi(argv[7]) : 0);
    status = !image.isNull() && image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
  } else if (command == "outer" && argc == 3) {
    status = Outer(connection, window);
  } else if (command == "state" && argc >= 5) {
    status = RequestState(connection, window, argv[3], {argv + 4, argv + argc});
  } else if (command == "icon" && argc == 4) {
    status = Icon(connection, window, argv[3]);
  } else if (command == "allow-user" && argc == 3) {
    // The X protocol's server-interpreted host address: the type, a zero byte, the value.
    const std::string address = std::string("localuser") + '\0' + argv[2];
    const xcb_void_cookie_t changed =
        xcb_change_hosts_checked(connection, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                 static_cast<std::uint16_t>(address.size()),
                                 reinterpret_cast<const std::uint8_t*>(address.data()));
    status = Own(xcb_request_check(connection, changed)) ? 1 : 0;
  } else if (command == "watch-class" && argc == 3) {
    status = WatchClass(connection, std::atoi(argv[2]));
  } else if (command == "slow-manager" && argc == 4) {
    status = SlowManager(connection, std::atoi(argv[2]), std::atoi(argv[3])).Run();
  } else {
    std::fputs("x11_probe: unknown command or wrong arguments\n", stderr);
  }
  xcb_disconnect(connection);
  return status;
}
